// SPDX-License-Identifier: Zlib
#include "platform/net/session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

#include "platform/front_end.h"
#include "platform/net/session_backend.h"
#include "platform/net/sync.h"
#include "platform/net/time_sync.h"
#include "platform/net/transport.h"
#include "platform/overlay.h"

namespace nr::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitLineMs = 500;       // waiting this long for the peer is said on screen
constexpr int kEndLineMs = 5000;       // how long the line of an ended session stays on screen
constexpr int kJoinedLineMs = 3000;    // and the line that says the peer arrived
constexpr int kDesyncReplyMs = 2000;   // waiting for the peer's fields after a desync
constexpr int kRetryMs = 2000;         // a joiner whose host did not answer tries again
constexpr int kRejoinMs = 60000;       // and one whose host fell silent, for this long
constexpr float kOverlayY = 456;  // below the title's credits
constexpr float kReadoutY = 4;    // the round trip: top right, clear of the score
constexpr int kReadoutMs = 500;   // how often it changes
constexpr int kSampleMs = 100;    // how often the round trip is sampled for --stats

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

enum class Phase {
  kListening,  // host, no peer
  kConnecting, // joiner, no answer yet
  kHandshake,  // connected, Hellos crossing
  kReady,      // agreed; waiting for the title screen (host) or the state (joiner)
  kLive,
  kEnding,     // out of sync: waiting for the peer's fields
  kOver,       // joiner: the session ended, playing alone
};

class Session final : public FlipHook {
 public:
  explicit Session(SessionOptions o) : o_(std::move(o)) {}

  bool start(std::string& error);
  void end();
  void flip() override;
  void setHooks(GameHooks hooks) { hooks_ = std::move(hooks); }
  bool continueAfterExit();
  bool isLive() const { return live(); }
  uint16_t port() const { return transport_ ? transport_->port() : 0; }
  SessionStats stats() const {
    SessionStats s = stats_;
    if (transport_) {
      s.bytesSent = bytesSentBefore_ + transport_->bytesSent();
      s.bytesReceived = bytesReceivedBefore_ + transport_->bytesReceived();
    }
    if (live()) s.liveMs += NowMs() - liveSince_;
    if (!roundTrips_.empty()) {
      std::vector<int> sorted = roundTrips_;
      std::sort(sorted.begin(), sorted.end());
      s.roundTripP50 = sorted[(sorted.size() - 1) / 2];
      s.roundTripP99 = sorted[(sorted.size() - 1) * 99 / 100];
    }
    return s;
  }

 private:
  // What a frame left, kept until the frame is final.
  struct FrameRecord {
    uint64_t hash = 0;
    StateWriter pairs;
    std::vector<std::pair<int, bool>> keys;  // the key events the frame began with
  };

  bool isHost() const { return o_.role == SessionOptions::kHost; }
  bool live() const { return phase_ == Phase::kLive || phase_ == Phase::kEnding; }
  const char* peerName() const { return isHost() ? "player 2" : "player 1"; }
  std::string capitalPeer() const { return isHost() ? "Player 2" : "Player 1"; }
  std::string version() const { return o_.version.empty() ? std::string(NR_VERSION) : o_.version; }
  void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
  // A line to show for `forMs` of its time on screen (-1: until replaced).
  // Its time begins when it is first drawn: a line set while nothing can
  // show it (the logo intro) waits for the screen that can.
  void setLine(std::string line, int64_t forMs = -1) {
    line_ = std::move(line);
    lineFor_ = forMs;
    lineShownAt_ = -1;
  }

  // Frames.
  void liveFlip();
  void plainFlip();
  void silentFlip();
  void waitAtTitle();
  void recordFrame();
  void step();
  void stall(bool timeSync);
  void inject(long frame);
  void correct();
  void confirm();
  PadInput capture();
  void appendOverlay(std::vector<DrawCmd>& commands, bool readout = true);
  void appendLine(std::vector<DrawCmd>& commands);
  void appendReadout(std::vector<DrawCmd>& commands);
  // The network.
  void service(int timeoutMs);
  void retryConnect();
  // A joiner's transport: to the host given, or looking for one on the local network.
  std::unique_ptr<Transport> connect(std::string& error) {
    return o_.address.empty() ? Transport::Find(o_.port, error) : Transport::Connect(o_.address, o_.port, error);
  }
  void rejoin();
  bool rejoining() const { return !isHost() && rejoinUntil_ > 0; }
  void dropTransport();
  void onEvent(Transport::Event& e);
  void onHello(const Hello& h);
  void onStart(const Start& s);
  void onInputs(const Inputs& in);
  void onDesync(const Desync& d);
  void sendInputs();
  // A session's life.
  void maybeStart();
  // `backendToo`: the host's clock becomes the session's; a joiner's came with the state.
  void goLive(long frame, bool backendToo);
  void compareHash(long frame);
  std::vector<uint64_t> fieldHashes(long frame);
  void reportDesync(long frame, const std::vector<uint64_t>& theirs);
  void finish(const std::string& line, bool tellPeer);
  void endLog();

  SessionOptions o_;
  GameHooks hooks_;
  SessionBackend* backend_ = nullptr;
  std::unique_ptr<Transport> transport_;
  Phase phase_ = Phase::kListening;
  std::string line_;
  int64_t lineFor_ = -1;
  int64_t lineShownAt_ = -1;  // when the line was first drawn; -1: not yet
  bool announced_ = false;    // "Player 2 joined" said for this peer
  std::string readout_;       // the round trip as shown
  int64_t readoutAt_ = 0;     // when it was last changed
  std::vector<int> roundTrips_;  // ms, a sample every kSampleMs while live
  int64_t sampledAt_ = 0;
  int64_t liveSince_ = 0;
  int64_t retryAt_ = 0;
  int64_t rejoinUntil_ = 0;  // a joiner reaching for its host again after a drop, until then
  bool silent_ = false;
  SessionStats stats_;
  uint64_t bytesSentBefore_ = 0, bytesReceivedBefore_ = 0;

  // The timeline of the session running now.
  InputSync sync_;
  TimeSync time_;
  FrameRing<std::vector<uint8_t>> states_;  // the state each frame began with
  FrameRing<FrameRecord> frames_;
  std::map<long, uint64_t> theirHashes_;
  std::vector<DrawCmd> shown_;   // the last picture, shown again while waiting
  long desyncFrame_ = -1;
  std::vector<uint64_t> desyncMine_;
  int64_t desyncUntil_ = 0;
  bool logging_ = false;
  uint8_t stick_ = 0;            // the stick's directions at the last capture
  std::optional<Start> pendingStart_;
  bool refused_ = false;  // a peer came and was turned away (or turned us away)
};

std::unique_ptr<Session> gSession;
SessionStats gLastStats;

bool Session::start(std::string& error) {
  if (isHost()) {
    transport_ = Transport::Listen(o_.port, error);
    if (!transport_) return false;
    phase_ = Phase::kListening;
    setLine("Waiting for player 2 on port " + std::to_string(transport_->port()));
  } else {
    transport_ = connect(error);
    if (!transport_) return false;
    phase_ = Phase::kConnecting;
    setLine(o_.address.empty() ? std::string("Looking for a game on this network\xE2\x80\xA6")
                               : "Connecting to " + o_.address + "\xE2\x80\xA6");
  }
  WrapBackend([this](std::unique_ptr<Backend> inner) {
    auto wrapped = std::make_unique<SessionBackend>(std::move(inner));
    backend_ = wrapped.get();
    return wrapped;
  });
  SetFlipHook(this);
  return true;
}

void Session::end() {
  if (live()) {
    stats_.liveMs += NowMs() - liveSince_;
    if (transport_) transport_->send(Bye{kByeLeft});
    endLog();
  }
  phase_ = Phase::kOver;
  if (transport_) {
    transport_->disconnect();
    dropTransport();
  }
  // Before the backend is let go: a program ended by a signal may end
  // there, at its next clock read.
  if (o_.stats) std::fputs(FormatNetworkStats(stats()).c_str(), stderr);
  if (backend_) backend_->detach();
  if (FlipHooked(this)) SetFlipHook(nullptr);
  // The wrapper stays: the clock goes on from where the session left it.
}

// ---- Frames -----------------------------------------------------------------

void Session::flip() {
  if (phase_ != Phase::kLive) plainFlip();
  else if (silent_) silentFlip();
  else liveFlip();
}

// Not in a session yet (or any more): a frame as always, with the line.
void Session::plainFlip() {
  TraceFrameRecords();
  appendOverlay(FrameCommands());
  PresentFrame();
  service(0);
  retryConnect();
  maybeStart();
  if (o_.waitAtTitle && hooks_.canStart && hooks_.canStart() && phase_ != Phase::kLive && phase_ != Phase::kOver)
    waitAtTitle();
}

void Session::waitAtTitle() {
  const int64_t until = NowMs() + o_.waitLimitMs;
  while (phase_ != Phase::kLive && phase_ != Phase::kOver && !refused_ && NowMs() < until) {
    retryConnect();
    if (transport_) service(5);
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    maybeStart();
  }
  if (phase_ != Phase::kLive && !refused_)
    say("neonrally: no session after " + std::to_string(o_.waitLimitMs / 1000) + " s; going on alone");
  o_.waitAtTitle = false;
}

// The frame now ending, kept for when it is final: its hash and state record.
void Session::recordFrame() {
  FrameRecord& r = frames_.at(FramesPresented());
  r.hash = hooks_.state->hash();
  if (TraceWantsState()) FrameStateRecord(r.pairs);
}

void Session::liveFlip() {
  recordFrame();
  appendOverlay(FrameCommands());
  shown_ = FrameCommands();
  ++stats_.liveFrames;
  PresentFrame();
  hooks_.state->save(states_.reuse(FramesPresented()));
  step();
}

void Session::silentFlip() {
  recordFrame();
  backend_->advance();
  SkipFrame();
  hooks_.state->save(states_.reuse(FramesPresented()));
}

// Between two frames of a session: this side's input, the peer's, a
// correction if one is due, a wait if the peer is too far behind, and the
// next frame's input.
void Session::step() {
  const long now = FramesPresented();
  sync_.addLocal(now + o_.delay, capture());
  sendInputs();
  service(0);
  if (phase_ != Phase::kLive) return;
  correct();
  confirm();
  // Time sync: the side that runs ahead waits a frame now and then, so that
  // neither keeps waiting for the other.
  const bool ahead = time_.waitNow(now);
  if (ahead || !sync_.canAdvance(now)) stall(ahead && sync_.canAdvance(now));
  if (phase_ != Phase::kLive) return;
  inject(now);
}

void Session::stall(bool timeSync) {
  const long now = FramesPresented();
  if (timeSync) time_.waited(now);
  const int64_t waitingSince = NowMs();
  bool once = timeSync;
  while (phase_ == Phase::kLive && (once || !sync_.canAdvance(now))) {
    once = false;
    ++stats_.stalls;
    std::vector<DrawCmd> picture = shown_;
    if (NowMs() - waitingSince >= kWaitLineMs) {
      setLine("Waiting for " + std::string(peerName()) + "\xE2\x80\xA6", 100);
      appendOverlay(picture, false);
    }
    backend_->presentHeld(picture);
    sendInputs();
    service(1);
    if (phase_ != Phase::kLive) break;
    correct();
    confirm();
  }
  stats_.stallMs += NowMs() - waitingSince;
  if (line_.rfind("Waiting for", 0) == 0) line_.clear();
}

// This side's pad: the game reads it from the player's controls.
PadInput Session::capture() { return hooks_.capture(backend_->takeControls(), stick_); }

// The keys frame `frame` begins with, from both sides' pads (the peer's
// perhaps predicted).
void Session::inject(long frame) {
  bool known = false;
  const PadInput theirs = sync_.remote(frame, known);
  const PadInput mine = sync_.local(frame);
  sync_.running(frame, theirs);
  FrameRecord& r = frames_.at(frame);
  r.keys.clear();
  std::array<SimKey, 16> keys{};
  const int n = hooks_.merge(isHost() ? mine : theirs, isHost() ? theirs : mine, keys.data(), 16);
  for (int i = 0; i < n; ++i) {
    const SimKey& k = keys[static_cast<size_t>(i)];
    if (k.code < 0 || k.code >= 256) continue;
    auto event = [&](bool d) {
      Input().key(k.code, d);
      r.keys.emplace_back(k.code, d);
    };
    if (k.pressed) {
      if (KeyHeldNow(k.code)) event(false);
      event(true);
      if (!k.held) event(false);
    } else if (k.held != KeyHeldNow(k.code)) {
      event(k.held);
    }
  }
  if (o_.log) o_.log->frameBegins(frame);
}

// Runs again, silently, from the earliest frame a late input contradicts.
void Session::correct() {
  const long from = sync_.takeCorrection(), to = FramesPresented();
  if (from < 0) return;
  const std::vector<uint8_t>* saved = states_.find(from);
  if (from >= to || !saved) return;
  HoldTrace();
  silent_ = true;
  backend_->beginCorrection(from, to);
  hooks_.state->restore(*saved);
  for (long f = from; f < to; ++f) {
    inject(f);
    hooks_.frame();
  }
  backend_->endCorrection(from, to);
  silent_ = false;
  ReleaseTrace();
  ++stats_.rollbacks;
  stats_.resimulated += to - from;
  stats_.deepest = std::max(stats_.deepest, static_cast<int>(to - from));
}

// Frames whose inputs are all known and that were run with them are final:
// their records go to the trace and the log, their hashes to the peer.
void Session::confirm() {
  const long upTo = sync_.confirmableUpTo(FramesPresented());
  for (long f = sync_.lastConfirmed() + 1; f <= upTo; ++f) {
    FrameRecord* r = frames_.find(f);
    if (!r) continue;
    TraceLate(f, r->pairs, r->hash);
    if (logging_)
      for (const auto& [code, down] : r->keys) o_.log->key(f, code, down);
    sync_.confirmed(f);
    ++stats_.confirmed;
    stats_.lastConfirmed = f;
    compareHash(f);
    if (phase_ != Phase::kLive) return;
  }
}

void Session::appendOverlay(std::vector<DrawCmd>& commands, bool readout) {
  appendLine(commands);
  if (readout) appendReadout(commands);
}

void Session::appendLine(std::vector<DrawCmd>& commands) {
  if (line_.empty() || !hooks_.font) return;
  const int64_t now = NowMs();
  if (lineShownAt_ < 0) lineShownAt_ = now;
  if (lineFor_ >= 0 && now - lineShownAt_ > lineFor_) {
    line_.clear();
    // A host whose session ended waits for the next player again.
    if (isHost() && phase_ == Phase::kListening && transport_)
      setLine("Waiting for player 2 on port " + std::to_string(transport_->port()));
    if (line_.empty()) return;
  }
  AppendOverlayLine(commands, *hooks_.font, line_, kOverlayY);
}

// While a session runs: the round trip to the peer, small, in the top right
// corner in the line's style; sampled for --stats as well.
void Session::appendReadout(std::vector<DrawCmd>& commands) {
  if (!live() || !transport_ || !hooks_.font) return;
  const int64_t now = NowMs();
  const int rtt = transport_->roundTripMs();
  if (now - sampledAt_ >= kSampleMs) {
    sampledAt_ = now;
    roundTrips_.push_back(rtt);
  }
  if (readout_.empty() || now - readoutAt_ >= kReadoutMs) {
    readout_ = std::to_string(rtt) + " ms";
    readoutAt_ = now;
  }
  // Drawn as a centred line, then moved to the right edge.
  const size_t first = commands.size();
  AppendOverlayLine(commands, *hooks_.font, readout_, kReadoutY);
  if (first == commands.size()) return;
  const DrawCmd& band = commands[first];
  const float right = band.x + band.scaleX * static_cast<float>(hooks_.font->cellWidth);
  const float shift = 640 - 4 - right;
  for (size_t i = first; i < commands.size(); ++i) commands[i].x += shift;
}

// ---- The network --------------------------------------------------------------

void Session::service(int timeoutMs) {
  if (!transport_) return;
  Transport::Event e;
  bool first = true;
  while (transport_ && transport_->poll(e, first ? timeoutMs : 0)) {
    first = false;
    onEvent(e);
  }
  if (phase_ == Phase::kEnding && NowMs() >= desyncUntil_)
    finish("out of sync at frame " + std::to_string(desyncFrame_), true);
}

// A joiner whose host did not answer tries again now and then.
void Session::retryConnect() {
  if (phase_ != Phase::kConnecting || transport_ || NowMs() < retryAt_) return;
  if (rejoining() && NowMs() > rejoinUntil_) {
    rejoinUntil_ = 0;
    phase_ = Phase::kOver;
    say("neonrally: player 1 did not come back; playing alone");
    setLine("Player 1 did not come back", kEndLineMs);
    return;
  }
  std::string error;
  transport_ = connect(error);
  if (!transport_) retryAt_ = NowMs() + kRetryMs;
}

// A joiner whose session ended because its host fell silent connects again
// for a while: the host is back on its title, waiting, once it hears the
// same silence (or once it is running again).
void Session::rejoin() {
  phase_ = Phase::kConnecting;
  retryAt_ = NowMs() + kRetryMs;
  rejoinUntil_ = NowMs() + kRejoinMs;
  say("neonrally: trying to reach player 1 again for " + std::to_string(kRejoinMs / 1000) + " s");
}

// Lets what is queued out (a goodbye), then closes, keeping the figures.
void Session::dropTransport() {
  if (!transport_) return;
  Transport::Event e;
  for (int i = 0; i < 20 && transport_->connected(); ++i) transport_->poll(e, 5);
  bytesSentBefore_ += transport_->bytesSent();
  bytesReceivedBefore_ += transport_->bytesReceived();
  stats_.bytesSent = bytesSentBefore_;
  stats_.bytesReceived = bytesReceivedBefore_;
  transport_.reset();
}

void Session::onEvent(Transport::Event& e) {
  switch (e.kind) {
    case Transport::Event::kFound: {
      // From now on, and for any retry, that host.
      const size_t colon = e.why.rfind(':');
      o_.address = e.why.substr(0, colon);
      ParsePort(e.why.substr(colon + 1), o_.port, false);
      say("neonrally: found a game at " + e.why);
      setLine("Found a game at " + e.why);
      break;
    }
    case Transport::Event::kConnected:
      phase_ = Phase::kHandshake;
      announced_ = false;
      transport_->send(Hello{kProtocolVersion, version(), CatalogueHash(), static_cast<uint8_t>(o_.delay)});
      break;
    case Transport::Event::kDisconnected: {
      if (phase_ == Phase::kOver) {
        dropTransport();
        break;
      }
      if (phase_ == Phase::kConnecting) {
        // No host yet: try again shortly, still saying so.
        transport_.reset();
        retryAt_ = NowMs() + kRetryMs;
        break;
      }
      const std::string left = capitalPeer() + " left";
      if (live()) {
        finish(e.why == "left" ? left : capitalPeer() + ": " + e.why, false);
        if (!isHost() && e.why != "left") rejoin();
      } else if (rejoining() && e.why == kBusy) {
        // The host has not noticed the drop yet: it will, within seconds.
        transport_.reset();
        phase_ = Phase::kConnecting;
        retryAt_ = NowMs() + kRetryMs;
      }
      else if (phase_ == Phase::kHandshake || phase_ == Phase::kReady)
        finish(e.why == "left" ? left : "refused: " + e.why, false);
      break;
    }
    case Transport::Event::kMessage:
      std::visit(
          [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Hello>) onHello(m);
            else if constexpr (std::is_same_v<T, Start>) onStart(m);
            else if constexpr (std::is_same_v<T, Inputs>) onInputs(m);
            else if constexpr (std::is_same_v<T, Desync>) onDesync(m);
            else if constexpr (std::is_same_v<T, Bye>) {
              if (phase_ == Phase::kOver) dropTransport();
              else if (live() || phase_ == Phase::kReady) finish(capitalPeer() + " left", false);
            } else if constexpr (std::is_same_v<T, Refuse>) {
              // Rejoining, "busy" only means the host is yet to hear the silence.
              if (!(rejoining() && m.reason == kBusy)) finish("refused: " + m.reason, false);
            }
          },
          e.message);
      break;
  }
}

void Session::onHello(const Hello& h) {
  if (phase_ != Phase::kHandshake) return;
  const std::string mine = version();
  std::string why;
  if (h.protocol != kProtocolVersion)
    why = "another network protocol (" + std::to_string(kProtocolVersion) + " here, " +
          std::to_string(h.protocol) + " there)";
  else if (h.version != mine)
    why = "another version of Neon Rally (" + mine + " here, " + h.version + " there)";
  else if (h.catalogue != CatalogueHash())
    why = "other pictures or sounds (a different build of " + mine + ")";
  if (!why.empty()) {
    transport_->send(Refuse{why});
    finish("refused: " + why, false);
    return;
  }
  phase_ = Phase::kReady;
  // Both sides must wait the same frames for their input: the joiner takes the host's.
  if (!isHost() && h.delay != o_.delay) {
    say("neonrally: using player 1's input delay of " + std::to_string(h.delay) + " frames (" +
        std::to_string(o_.delay) + " asked)");
    o_.delay = h.delay;
  }
  if (isHost()) {
    say("neonrally: player 2 joined");
    setLine("Player 2 joined", kJoinedLineMs);
  } else {
    say("neonrally: connected; waiting for player 1");
    setLine("Waiting for player 1\xE2\x80\xA6");
  }
}

void Session::sendInputs() {
  if (!transport_ || phase_ != Phase::kLive) return;
  Inputs in;
  sync_.fill(in);
  in.frame = static_cast<uint32_t>(FramesPresented());
  const long confirmed = sync_.lastConfirmed();
  if (confirmed > sync_.start())
    if (FrameRecord* r = frames_.find(confirmed)) in.hashes.emplace_back(static_cast<uint32_t>(confirmed), r->hash);
  transport_->send(in);
}

void Session::onInputs(const Inputs& in) {
  if (!live()) return;
  const long now = FramesPresented();
  sync_.receive(in.ack, in.first, in.inputs, now);
  time_.peerAt(in.frame, now, transport_ ? transport_->roundTripMs() : 0);
  for (const auto& [f, h] : in.hashes) {
    if (static_cast<long>(f) <= sync_.start() || static_cast<long>(f) > now) continue;
    theirHashes_[f] = h;
    compareHash(f);
  }
  theirHashes_.erase(theirHashes_.begin(), theirHashes_.lower_bound(sync_.lastConfirmed() - kRing));
}

// ---- A session's life ---------------------------------------------------------

// The host begins the session at the title screen, between two frames.
void Session::maybeStart() {
  if (!isHost() && pendingStart_ && hooks_.canStart && hooks_.canStart()) {
    const Start st = std::move(*pendingStart_);
    pendingStart_.reset();
    onStart(st);
    return;
  }
  if (!isHost() || phase_ != Phase::kReady || !hooks_.frame || !hooks_.canStart || !hooks_.canStart()) return;
  // The session's input is keys only: a joystick stays the player's own.
  DetachJoysticks();
  const long frame = FramesPresented();
  goLive(frame, true);
  Start st;
  st.frame = static_cast<uint32_t>(frame);
  st.state = *states_.find(frame);
  transport_->send(st);
}

void Session::onStart(const Start& st) {
  if (isHost() || phase_ != Phase::kReady) return;
  // Still in the intro: the state waits for the main loop.
  if (!hooks_.frame || !hooks_.canStart || !hooks_.canStart()) {
    pendingStart_ = st;
    return;
  }
  pendingStart_.reset();
  const std::vector<uint8_t> mine = hooks_.state->save();
  backend_->goLive(st.frame);
  if (!hooks_.state->restore(st.state) || FramesPresented() != static_cast<long>(st.frame)) {
    // Not a state of this build: this side's own game goes on as it was.
    backend_->abandonLive();
    hooks_.state->restore(mine);
    transport_->send(Refuse{"the state sent did not fit this build"});
    finish("refused: the host's state does not fit this build", false);
    return;
  }
  backend_->renumber(static_cast<long>(st.frame), true);
  goLive(FramesPresented(), false);
}

void Session::goLive(long frame, bool backendToo) {
  if (backendToo) backend_->goLive(frame);
  phase_ = Phase::kLive;
  rejoinUntil_ = 0;
  liveSince_ = NowMs();
  readout_.clear();
  o_.waitAtTitle = false;  // only ever for the first session
  sync_.begin(frame, o_.delay);
  time_.begin(frame);
  states_.clear();
  frames_.clear();
  backend_->clearSounds();
  theirHashes_.clear();
  // Both screens say that player 2 is here, once for each peer.
  if (!announced_) setLine("Player 2 joined", kJoinedLineMs);
  else line_.clear();
  announced_ = true;
  hooks_.state->save(states_.at(frame));
  // Keys held when the session began do not count as pressed in it.
  backend_->forgetKeyPresses();
  logging_ = o_.log != nullptr;
  if (logging_) o_.log->begin(frame, isHost());
  say(std::string("neonrally: online match with ") + peerName() + " from frame " + std::to_string(frame));
}

void Session::compareHash(long frame) {
  if (frame > sync_.lastConfirmed() || phase_ != Phase::kLive) return;
  auto it = theirHashes_.find(frame);
  FrameRecord* r = frames_.find(frame);
  if (it == theirHashes_.end() || !r) return;
  if (it->second == r->hash) return;
  // The states part: find which field first, with the peer's help.
  desyncFrame_ = frame;
  desyncMine_ = fieldHashes(frame);
  transport_->send(Desync{static_cast<uint32_t>(frame), desyncMine_});
  phase_ = Phase::kEnding;
  desyncUntil_ = NowMs() + kDesyncReplyMs;
  say("neonrally: frame " + std::to_string(frame) + " differs from " + peerName() + "'s; comparing the states");
}

// A hash of each state field as frame `frame` ended.
std::vector<uint64_t> Session::fieldHashes(long frame) {
  std::vector<uint64_t> out;
  const std::vector<uint8_t>* after = states_.find(frame + 1);
  if (!after) return out;
  const std::vector<uint8_t> now = hooks_.state->save();
  hooks_.state->restore(*after);
  std::vector<uint32_t> offsets;
  hooks_.state->offsets(offsets);
  for (size_t i = 0; i + 1 < offsets.size(); ++i)
    out.push_back(HashBytes(after->data() + offsets[i], offsets[i + 1] - offsets[i]));
  hooks_.state->restore(now);
  if (out.size() > static_cast<size_t>(kMaxDesyncFields)) out.resize(static_cast<size_t>(kMaxDesyncFields));
  return out;
}

void Session::onDesync(const Desync& d) {
  if (!live()) return;
  const long frame = d.frame;
  if (phase_ == Phase::kLive) {
    // The peer found it first: answer with ours.
    desyncFrame_ = frame;
    desyncMine_ = fieldHashes(frame);
    transport_->send(Desync{d.frame, desyncMine_});
  }
  reportDesync(frame, d.fields);
}

void Session::reportDesync(long frame, const std::vector<uint64_t>& theirs) {
  std::string line = "out of sync at frame " + std::to_string(frame);
  const auto& fields = hooks_.state->fields();
  const std::vector<uint64_t>& mine = desyncMine_;
  for (size_t i = 0; i < mine.size() && i < theirs.size() && i < fields.size(); ++i)
    if (mine[i] != theirs[i]) {
      line += ": " + fields[i].name;
      break;
    }
  finish(line, true);
}

// The session is over: the line says why, and the game goes back to its title.
void Session::finish(const std::string& line, bool tellPeer) {
  const bool wasLive = live();
  if (wasLive) stats_.liveMs += NowMs() - liveSince_;
  if (!wasLive) refused_ = true;
  say("neonrally: " + line);
  if (wasLive) endLog();
  if (transport_) {
    if (tellPeer) transport_->send(Bye{kByeOutOfSync});
    transport_->disconnect();
    // The host keeps its port and takes a new joiner.
    if (!isHost()) dropTransport();
  }
  backend_->endLive();
  phase_ = isHost() ? Phase::kListening : Phase::kOver;
  std::string shown = line;
  if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
  setLine(shown, kEndLineMs);
  if (wasLive && hooks_.backToTitle) hooks_.backToTitle();
}

bool Session::continueAfterExit() {
  if (phase_ != Phase::kLive || isHost()) return false;
  // The host's frames reach the same choice; hanging up now could reach it
  // first and take the choice away. Its goodbye (or its silence) closes
  // the connection later.
  say("neonrally: player 1 left");
  endLog();
  backend_->endLive();
  phase_ = Phase::kOver;
  setLine("Player 1 left", kEndLineMs);
  stats_.liveMs += NowMs() - liveSince_;
  return true;
}

void Session::endLog() {
  if (!logging_) return;
  logging_ = false;
  o_.log->end();
}

}  // namespace

bool ParsePort(std::string_view text, uint16_t& port, bool allowZero) {
  if (text.empty() || text.size() > 5) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 65535 || (v == 0 && !allowZero)) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool ParseAddress(std::string_view text, std::string& address, uint16_t& port, std::string& error) {
  port = kDefaultPort;
  std::string_view host = text;
  // One colon: HOST:PORT. More: an IPv6 address, [ADDR]:PORT to give a port.
  const size_t colon = text.rfind(':');
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return error = "a '[' without ']'", false;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || !ParsePort(rest.substr(1), port, false)))
      return error = "the port must be 1 to 65535", false;
  } else if (colon != std::string_view::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    if (!ParsePort(text.substr(colon + 1), port, false)) return error = "the port must be 1 to 65535", false;
  }
  if (host.empty() || host.size() > 253) return error = "no host name or address", false;
  for (char c : host)
    if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127)
      return error = "the host name has a character that cannot be in one", false;
  address = std::string(host);
  return true;
}

bool ParseDelay(std::string_view text, int& delay) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '4') return false;
  delay = text[0] - '0';
  return true;
}

bool StartSession(const SessionOptions& options, std::string& error) {
  if (gSession) return error = "a session is already running", false;
  auto session = std::make_unique<Session>(options);
  if (!session->start(error)) return false;
  gSession = std::move(session);
  gLastStats = {};
  // A window closed or the program ended any other way still says goodbye.
  static bool atExit = false;
  if (!atExit) atExit = std::atexit([] { RunEndHook(); }) == 0;
  SetEndHook([] { EndSession(); });
  return true;
}

std::string FormatNetworkStats(const SessionStats& s) {
  const double seconds = static_cast<double>(s.liveMs) / 1000.0;
  auto perSecond = [&](uint64_t bytes) {
    return seconds > 0 ? std::to_string(static_cast<long long>(static_cast<double>(bytes) / seconds)) : std::string("0");
  };
  return "neonrally: network: round trip p50 " + std::to_string(s.roundTripP50) + " ms, p99 " +
         std::to_string(s.roundTripP99) + " ms; " + std::to_string(s.rollbacks) + " corrections, " +
         std::to_string(s.resimulated) + " frames run again, deepest " + std::to_string(s.deepest) + "; " +
         std::to_string(s.stalls) + " stalls, " + std::to_string(s.stallMs) + " ms in all; " +
         perSecond(s.bytesSent) + " bytes/s sent, " + perSecond(s.bytesReceived) + " bytes/s received over " +
         std::to_string(s.liveMs / 1000) + " s of play\n";
}

void EndSession() {
  if (!gSession) return;
  gSession->end();
  gLastStats = gSession->stats();
  // The wrapper stays, passing through; it asks nothing of a session that
  // is not live.
  gSession.reset();
}

uint16_t SessionPort() { return gSession ? gSession->port() : 0; }

void SetGameHooks(GameHooks hooks) {
  if (gSession) gSession->setHooks(std::move(hooks));
}

bool ContinueAfterExit() { return gSession && gSession->continueAfterExit(); }

bool SessionLive() { return gSession && gSession->isLive(); }

SessionStats Stats() { return gSession ? gSession->stats() : gLastStats; }

}  // namespace nr::net
