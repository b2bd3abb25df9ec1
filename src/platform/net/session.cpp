// SPDX-License-Identifier: Zlib
#include "platform/net/session.h"

#include <algorithm>
#include <array>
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
#include "platform/net/transport.h"
#include "platform/overlay.h"
#include "harness/replay.h"
#include "platform/schedule.h"
#include "platform/sound.h"

namespace nr::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxPredicted = 8;       // frames run ahead of the peer's last known input
constexpr int kRing = 128;             // frames of saved states, hashes and sounds kept
constexpr int kWaitLineMs = 500;       // waiting this long for the peer is said on screen
constexpr int kEndLineMs = 5000;       // how long the line of an ended session stays
constexpr int kDesyncReplyMs = 2000;   // waiting for the peer's fields after a desync
constexpr int kRetryMs = 2000;         // a joiner whose host did not answer tries again
constexpr int kSyncCooldown = 20;      // frames between two time-sync waits
constexpr float kOverlayY = 456;  // below the title's credits

int64_t Ms(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
int64_t NowMs() { return Ms(Clock::now()); }

// Keeps one T per frame for the last kRing frames.
template <class T>
class FrameRing {
 public:
  T& at(long frame) {
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    if (s.frame != frame) {
      s.frame = frame;
      s.value = T{};
    }
    return s.value;
  }
  // The slot of `frame`, keeping the old value's storage for reuse.
  T& reuse(long frame) {
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    s.frame = frame;
    return s.value;
  }
  T* find(long frame) {
    if (frame < 0) return nullptr;
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    return s.frame == frame ? &s.value : nullptr;
  }
  void clear() {
    for (Slot& s : slots_) s.frame = -1;
  }

 private:
  struct Slot {
    long frame = -1;
    T value{};
  };
  std::array<Slot, kRing> slots_{};
};

// Every event into two sinks: the game's and the session's own record of
// the local player.
class TeeSink final : public InputSink {
 public:
  TeeSink(InputSink& a, InputSink& b) : a_(a), b_(b) {}
  void key(int code, bool down) override { a_.key(code, down), b_.key(code, down); }
  void joyAttached(int port, bool attached) override {
    a_.joyAttached(port, attached), b_.joyAttached(port, attached);
  }
  void joyAxis(int port, int axis, int raw) override { a_.joyAxis(port, axis, raw), b_.joyAxis(port, axis, raw); }
  void joyButton(int port, int button, bool down) override {
    a_.joyButton(port, button, down), b_.joyButton(port, button, down);
  }

 private:
  InputSink& a_;
  InputSink& b_;
};

// A sound the session started for real, for a correction to compare with.
struct PlayedSound {
  const Sound* sound = nullptr;
  int channel = -1;      // the channel's voice; -1: a fresh voice
  int innerVoice = -1;   // the backend's voice it plays on
  uint64_t serial = 0;
  bool seen = false;     // produced again by the correction running now
};

class Session;

// The installed backend, wrapped. Before and after a session it passes
// everything through (the clock with the offset a session left); while one
// runs it keeps the game's clock and channels on the frame count and decides
// which sounds really play.
class NetBackend final : public Backend {
 public:
  NetBackend(std::unique_ptr<Backend> inner, Session& session) : inner_(std::move(inner)), session_(&session) {}
  Backend& inner() { return *inner_; }

  int openJoysticks(InputSink& input) override {
    TeeSink tee(input, local_);
    return inner_->openJoysticks(tee);
  }
  void openDisplay(int w, int h, bool fullscreen) override { inner_->openDisplay(w, h, fullscreen); }
  void closeDisplay() override { inner_->closeDisplay(); }
  void hideMouse() override { inner_->hideMouse(); }

  void present(const std::vector<DrawCmd>& frame, InputSink& input) override {
    if (!live_) {
      TeeSink tee(input, local_);
      inner_->present(frame, tee);
      return;
    }
    // The game's input is the session's to set; the player's goes to its record.
    inner_->renumber(presented_, false);
    inner_->present(frame, local_);
    advance();
  }
  // Shows `frame` again while the game waits: no frame passes.
  void presentHeld(const std::vector<DrawCmd>& frame) {
    inner_->renumber(presented_ - 1, false);
    inner_->present(frame, local_);
  }

  int millis() override {
    if (!live_) return static_cast<int>(inner_->millis() + offset_);
    // A wait on the clock with no frame in between still ends, as on the
    // harness's clock.
    if (++spin_ > 1000) {
      spin_ = 0;
      ++now_;
    }
    return static_cast<int>(now_);
  }
  int clockNow() override { return live_ ? static_cast<int>(now_) : static_cast<int>(inner_->clockNow() + offset_); }

  void prepareSound(Sound& sound) override { inner_->prepareSound(sound); }
  int play(const Sound& sound, int voice) override;
  int reserveVoice() override { return inner_->reserveVoice(); }
  void stop(int voice) override;
  bool playing(int voice) override;

  // While a session runs the clock is saved as the harness's is, so that the
  // recorded input replayed offline computes the same state.
  void saveState(ByteWriter& w) const override {
    if (!live_) return inner_->saveState(w);
    w.i64(now_);
    w.i32(spin_);
    w.i64(presented_);
    w.u8(1);  // joysticks opened; none attached: the session's input is keys
    for (int i = 0; i < 16; ++i) w.i32(0);
  }
  void restoreState(ByteReader& r) override {
    if (!live_) return inner_->restoreState(r);
    now_ = r.i64();
    spin_ = r.i32();
    presented_ = static_cast<long>(r.i64());
    r.u8();
    for (int i = 0; i < 16; ++i) r.i32();
  }
  void restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) override {
    if (!live_) return inner_->restoreVoice(voice, sound, startMs, active);
    virtual_.restore(voice, sound, startMs, active);
  }
  void renumber(long frame, bool dropEarlier) override { inner_->renumber(frame, dropEarlier); }

  // ---- the session's side ----
  void goLive(long frame) {
    now_ = inner_->clockNow() + offset_;
    spin_ = 0;
    presented_ = frame;
    live_ = true;
    virtual_.clear();
  }
  // Back to the backend's clock, going on from where the session's stood,
  // and the game's input back to this machine's player as they hold it now
  // (a key the peer held must not stay down).
  void endLive() {
    if (!live_) return;
    live_ = false;
    offset_ = now_ - inner_->clockNow();
    InputState& game = S().input;
    for (size_t k = 0; k < game.keys.size(); ++k) {
      game.keys[k] = KeyState{};
      game.keys[k].down = local_.keys[k].down;
    }
    game.joys = local_.joys;
    for (JoyState& j : game.joys) {
      j.hits = {};
    }
  }
  // The session is over for good (the wrapper stays: the clock goes on).
  void detach() {
    endLive();
    session_ = nullptr;
  }
  // Back to the backend's clock as it stood before goLive.
  void abandonLive() { live_ = false; }
  bool live() const { return live_; }
  void advance() {
    now_ = schedule_.nextAfter(now_);
    spin_ = 0;
    ++presented_;
  }
  InputState& local() { return local_; }

  // Corrections: the sounds of frames [from, to) are compared with what the
  // new run plays; those it no longer plays are stopped.
  void beginCorrection(long from, long to);
  void endCorrection(long from, long to);

 private:
  std::unique_ptr<Backend> inner_;
  Session* session_;  // null once the session is over: the wrapper only passes through
  InputState local_;
  bool live_ = false;
  int64_t now_ = 0;
  int spin_ = 0;
  long presented_ = 0;
  int64_t offset_ = 0;
  FrameSchedule schedule_{HeadlessBackend::kStartMs, 1000};
  VoiceClock virtual_;
  static constexpr int kFirstFresh = 1 << 24;  // above any backend's own voices
  int nextFresh_ = kFirstFresh;
  std::map<int, uint64_t> lastOnVoice_;
  uint64_t serial_ = 0;
};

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
  ~Session() override;

  bool start(std::string& error);
  void end();
  void flip() override;
  void setHooks(GameHooks hooks) { hooks_ = std::move(hooks); }
  void setFault(std::function<void(long)> fault) { fault_ = std::move(fault); }
  bool continueAfterExit();
  uint16_t port() const { return transport_ ? transport_->port() : 0; }
  SessionStats stats() const {
    SessionStats s = stats_;
    if (transport_) {
      s.bytesSent = bytesSentBefore_ + transport_->bytesSent();
      s.bytesReceived = bytesReceivedBefore_ + transport_->bytesReceived();
    }
    return s;
  }
  bool resimulating() const { return silent_; }
  long frameNow() const { return S().frames; }
  void logSound(PlayedSound p) { sounds_.at(S().frames).push_back(p); }
  std::vector<PlayedSound>* soundsOf(long frame) { return sounds_.find(frame); }
  void traceSound(const Sound& sound, int voice) {
    if (!heldTrace_) return;
    int channel = -1;
    const auto& records = S().channelRecords;
    for (size_t i = 0; voice >= 0 && i < records.size(); ++i)
      if (records[i].voice == voice) channel = static_cast<int>(i) + 1;
    heldTrace_->sound(S().frames, sound.name, channel);
  }

 private:
  struct FrameRecord {
    bool simulated = false;
    PadInput usedRemote;
    uint64_t hash = 0;
    StateWriter pairs;
    std::vector<std::pair<int, bool>> keys;  // the key events the frame began with
  };

  bool isHost() const { return o_.role == SessionOptions::kHost; }
  const char* peerName() const { return isHost() ? "player 2" : "player 1"; }
  std::string capitalPeer() const { return isHost() ? "Player 2" : "Player 1"; }
  void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
  void setLine(std::string line, int64_t untilMs = -1) {
    line_ = std::move(line);
    lineUntil_ = untilMs;
  }

  void liveFlip();
  void plainFlip();
  void silentFlip();
  void recordFrame();
  void step();
  void service(int timeoutMs);
  void retryConnect();
  void dropTransport();
  void onEvent(Transport::Event& e);
  void onHello(const Hello& h);
  void onStart(const Start& s);
  void onInputs(const Inputs& in);
  void onDesync(const Desync& d);
  void maybeStart();
  // `backendToo`: the host's clock becomes the session's; a joiner's came with the state.
  void goLive(long frame, bool backendToo);
  void sendInputs();
  PadInput capture();
  PadInput localFor(long frame) const;
  PadInput remoteFor(long frame, bool& known) const;
  void inject(long frame);
  void correct();
  void confirm();
  bool canAdvance() const;
  void stall(bool timeSync);
  void compareHash(long frame);
  std::vector<uint64_t> fieldHashes(long frame);
  void reportDesync(long frame, const std::vector<uint64_t>& theirs);
  void finish(const std::string& line, bool tellPeer);
  void appendOverlay(std::vector<DrawCmd>& commands);
  void recordEvents(long frame, const std::vector<std::pair<int, bool>>& keys);
  void writeRecord();

  SessionOptions o_;
  GameHooks hooks_;
  std::function<void(long)> fault_;
  NetBackend* backend_ = nullptr;
  std::unique_ptr<Transport> transport_;
  Phase phase_ = Phase::kListening;
  std::string line_;
  int64_t lineUntil_ = -1;
  int64_t retryAt_ = 0;
  bool silent_ = false;
  SessionStats stats_;
  uint64_t bytesSentBefore_ = 0, bytesReceivedBefore_ = 0;

  // The timeline of the session running now.
  long startFrame_ = 0;          // the host's frame the state was taken at
  long neutralEnd_ = 0;          // frames up to here have no input from either side
  std::map<long, PadInput> local_, remote_;
  long localLatest_ = 0;         // the last frame with a local input
  long remoteContig_ = 0;        // every remote input up to here is known
  long peerAck_ = 0;             // the peer holds our inputs below this
  long remoteFrame_ = 0;         // the peer's frame, from its last packet
  long correctFrom_ = -1;        // the earliest frame a late input contradicts
  long confirmed_ = 0;           // frames up to here are final
  FrameRing<std::vector<uint8_t>> states_;  // the state each frame began with
  FrameRing<FrameRecord> frames_;
  FrameRing<std::vector<PlayedSound>> sounds_;
  std::map<long, uint64_t> theirHashes_;
  std::vector<DrawCmd> shown_;   // the last picture, shown again while waiting
  int64_t waitingSince_ = -1;
  float advantage_ = 0;          // frames we run ahead of the peer, averaged
  long syncAfter_ = 0;
  long desyncFrame_ = -1;
  std::vector<uint64_t> desyncMine_;
  int64_t desyncUntil_ = 0;
  std::string record_;
  bool recording_ = false;
  uint8_t lastStick_ = 0;
  std::optional<Start> pendingStart_;
  bool refused_ = false;  // a peer came and was turned away (or turned us away)
  Trace* heldTrace_ = nullptr;  // the trace, away while a correction runs
};

std::unique_ptr<Session> gSession;
std::function<void(long)> gFault;
SessionStats gLastStats;

// ---- NetBackend's sounds --------------------------------------------------

int NetBackend::play(const Sound& sound, int voice) {
  if (!live_ || !session_) return inner_->play(sound, voice);
  if (voice < 0) virtual_.forgetEnded(kFirstFresh, now_);
  const int v = voice >= 0 ? voice : nextFresh_++;
  virtual_.start(v, sound, now_);
  // A correction plays only the sounds the first run of its frames did not.
  if (session_->resimulating()) {
    if (auto* list = session_->soundsOf(session_->frameNow()))
      for (PlayedSound& p : *list)
        if (!p.seen && p.sound == &sound && p.channel == voice) {
          p.seen = true;
          return v;
        }
  }
  // A sound a correction brings is heard now, and the trace has it at its frame.
  if (session_->resimulating()) session_->traceSound(sound, voice);
  PlayedSound p{&sound, voice, inner_->play(sound, voice), ++serial_, true};
  if (p.innerVoice >= 0) {
    // Fresh voices are numbered anew each time: forget the ended ones.
    if (lastOnVoice_.size() > 256)
      std::erase_if(lastOnVoice_, [&](const auto& kv) { return !inner_->playing(kv.first); });
    lastOnVoice_[p.innerVoice] = p.serial;
  }
  session_->logSound(p);
  return v;
}

void NetBackend::beginCorrection(long from, long to) {
  for (long f = from; f < to; ++f)
    if (auto* list = session_->soundsOf(f))
      for (PlayedSound& p : *list) p.seen = false;
}

void NetBackend::endCorrection(long from, long to) {
  for (long f = from; f < to; ++f)
    if (auto* list = session_->soundsOf(f))
      for (PlayedSound& p : *list)
        // Still playing on its voice, and nothing started there since.
        if (!p.seen && p.innerVoice >= 0 && lastOnVoice_[p.innerVoice] == p.serial && inner_->playing(p.innerVoice))
          inner_->stop(p.innerVoice);
}

void NetBackend::stop(int voice) {
  if (!live_ || !session_) return inner_->stop(voice);
  virtual_.stop(voice);
  if (!session_->resimulating()) inner_->stop(voice);
}

bool NetBackend::playing(int voice) {
  if (!live_) return inner_->playing(voice);
  return virtual_.playing(voice, now_);
}

// ---- Session ----------------------------------------------------------------

Session::~Session() = default;

bool Session::start(std::string& error) {
  if (o_.role == SessionOptions::kHost) {
    transport_ = Transport::Listen(o_.port, error);
    if (!transport_) return false;
    phase_ = Phase::kListening;
    setLine("Waiting for player 2 on port " + std::to_string(transport_->port()));
  } else {
    transport_ = Transport::Connect(o_.address, o_.port, error);
    if (!transport_) return false;
    phase_ = Phase::kConnecting;
    setLine("Connecting to " + o_.address + "\xE2\x80\xA6");
  }
  State& s = S();
  auto wrapped = std::make_unique<NetBackend>(std::move(s.backend), *this);
  backend_ = wrapped.get();
  s.backend = std::move(wrapped);
  s.flipHook = this;
  return true;
}

void Session::end() {
  if (phase_ == Phase::kLive || phase_ == Phase::kEnding) {
    if (transport_) transport_->send(Bye{kByeLeft});
    writeRecord();
  }
  if (transport_) {
    transport_->disconnect();
    dropTransport();
  }
  if (backend_) backend_->detach();
  phase_ = Phase::kOver;
  State& s = S();
  if (s.flipHook == this) s.flipHook = nullptr;
  // The wrapper stays: the clock goes on from where the session left it.
}

void Session::flip() {
  if (phase_ == Phase::kLive) {
    if (silent_) silentFlip();
    else liveFlip();
    return;
  }
  plainFlip();
}

// Not in a session yet (or any more): a frame as always, with the line.
void Session::plainFlip() {
  TraceFrameRecords();
  appendOverlay(S().commands);
  PresentFrame();
  service(0);
  retryConnect();
  maybeStart();
  if (o_.waitAtTitle && hooks_.canStart && hooks_.canStart() && phase_ != Phase::kLive && phase_ != Phase::kOver) {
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
}

// A joiner whose host did not answer tries again now and then.
void Session::retryConnect() {
  if (phase_ != Phase::kConnecting || transport_ || NowMs() < retryAt_) return;
  std::string error;
  transport_ = Transport::Connect(o_.address, o_.port, error);
  if (!transport_) retryAt_ = NowMs() + kRetryMs;
}

// The frame now ending, kept for when it is confirmed: its hash and state record.
void Session::recordFrame() {
  State& s = S();
  FrameRecord& r = frames_.at(s.frames);
  r.hash = hooks_.state->hash();
  if (s.trace && s.trace->wants(kTraceState)) FrameStateRecord(r.pairs);
  r.simulated = true;
}

void Session::liveFlip() {
  State& s = S();
  recordFrame();
  appendOverlay(s.commands);
  shown_ = s.commands;
  ++stats_.liveFrames;
  PresentFrame();
  hooks_.state->save(states_.reuse(s.frames));
  step();
}

void Session::silentFlip() {
  State& s = S();
  recordFrame();
  s.input.beginFrame();
  s.commands.clear();
  backend_->advance();
  ++s.frames;
  hooks_.state->save(states_.reuse(s.frames));
}

// Between two frames of a session: this side's input, the peer's, a
// correction if one is due, a wait if the peer is too far behind, and the
// next frame's input.
void Session::step() {
  State& s = S();
  const PadInput mine = capture();
  localLatest_ = s.frames + o_.delay;
  local_[localLatest_] = mine;
  sendInputs();
  service(0);
  if (phase_ != Phase::kLive) return;
  correct();
  confirm();
  // Time sync: the side that runs ahead waits a frame now and then, so that
  // neither keeps waiting for the other.
  const bool ahead = advantage_ > 1.5f && s.frames >= syncAfter_;
  if (ahead || !canAdvance()) stall(ahead && canAdvance());
  if (phase_ != Phase::kLive) return;
  inject(s.frames);
}

void Session::stall(bool timeSync) {
  State& s = S();
  if (timeSync) syncAfter_ = s.frames + kSyncCooldown;
  waitingSince_ = NowMs();
  bool once = timeSync;
  while (phase_ == Phase::kLive && (once || !canAdvance())) {
    once = false;
    ++stats_.stalls;
    std::vector<DrawCmd> picture = shown_;
    if (NowMs() - waitingSince_ >= kWaitLineMs) {
      line_ = "Waiting for " + std::string(peerName()) + "\xE2\x80\xA6";
      lineUntil_ = NowMs() + 100;
      appendOverlay(picture);
    }
    backend_->presentHeld(picture);
    sendInputs();
    service(1);
    if (phase_ != Phase::kLive) break;
    correct();
    confirm();
  }
  waitingSince_ = -1;
  if (line_.rfind("Waiting for", 0) == 0) line_.clear();
}

bool Session::canAdvance() const { return S().frames - remoteContig_ <= kMaxPredicted; }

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

void Session::onEvent(Transport::Event& e) {
  switch (e.kind) {
    case Transport::Event::kConnected:
      phase_ = Phase::kHandshake;
      transport_->send(Hello{kProtocolVersion, o_.version.empty() ? std::string(NR_VERSION) : o_.version,
                             CatalogueHash(), static_cast<uint8_t>(o_.delay)});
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
      std::string why = e.why;
      if (phase_ == Phase::kLive || phase_ == Phase::kEnding)
        finish(why == "left" ? capitalPeer() + " left" : capitalPeer() + ": " + why, false);
      else if (phase_ == Phase::kHandshake || phase_ == Phase::kReady)
        finish(why == "left" ? capitalPeer() + " left" : "refused: " + why, false);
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
              else if (phase_ == Phase::kLive || phase_ == Phase::kEnding || phase_ == Phase::kReady)
                finish(capitalPeer() + " left", false);
            } else if constexpr (std::is_same_v<T, Refuse>) {
              finish("refused: " + m.reason, false);
            }
          },
          e.message);
      break;
  }
}

void Session::onHello(const Hello& h) {
  if (phase_ != Phase::kHandshake) return;
  const std::string mine = o_.version.empty() ? std::string(NR_VERSION) : o_.version;
  std::string why;
  if (h.protocol != kProtocolVersion)
    why = "another network protocol (" + std::to_string(kProtocolVersion) + " here, " +
          std::to_string(h.protocol) + " there)";
  else if (h.version != mine)
    why = "another version of Neon Rally (" + mine + " here, " + h.version + " there)";
  else if (h.catalogue != CatalogueHash())
    why = "other pictures or sounds (a different build of " + mine + ")";
  else if (h.delay != o_.delay)
    why = "another input delay (" + std::to_string(o_.delay) + " here, " + std::to_string(h.delay) + " there)";
  if (!why.empty()) {
    transport_->send(Refuse{why});
    finish("refused: " + why, false);
    return;
  }
  phase_ = Phase::kReady;
  if (isHost()) {
    say(std::string("neonrally: player 2 joined"));
    setLine("Player 2 joined", NowMs() + kEndLineMs);
  } else {
    say(std::string("neonrally: connected; waiting for player 1"));
    setLine("Waiting for player 1\xE2\x80\xA6");
  }
}

// The host begins the session at the title screen, between two frames.
void Session::maybeStart() {
  if (!isHost() && pendingStart_ && hooks_.canStart && hooks_.canStart()) {
    const Start st = std::move(*pendingStart_);
    pendingStart_.reset();
    onStart(st);
    return;
  }
  if (!isHost() || phase_ != Phase::kReady || !hooks_.frame || !hooks_.canStart || !hooks_.canStart()) return;
  State& s = S();
  // The session's input is keys only: a joystick stays the player's own.
  for (int p = 0; p < kMaxJoysticks; ++p)
    if (s.input.joys[static_cast<size_t>(p)].attached) s.input.joyAttached(p, false);
  goLive(s.frames, true);
  Start st;
  st.frame = static_cast<uint32_t>(s.frames);
  st.state = *states_.find(s.frames);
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
  State& s = S();
  const std::vector<uint8_t> mine = hooks_.state->save();
  backend_->goLive(st.frame);
  if (!hooks_.state->restore(st.state) || s.frames != static_cast<long>(st.frame)) {
    // Not a state of this build: this side's own game goes on as it was.
    backend_->abandonLive();
    hooks_.state->restore(mine);
    transport_->send(Refuse{"the state sent did not fit this build"});
    finish("refused: the host's state does not fit this build", false);
    return;
  }
  backend_->renumber(static_cast<long>(st.frame), true);
  goLive(s.frames, false);
}

void Session::goLive(long frame, bool backendToo) {
  if (backendToo) backend_->goLive(frame);
  phase_ = Phase::kLive;
  o_.waitAtTitle = false;  // only ever for the first session
  startFrame_ = frame;
  neutralEnd_ = frame + o_.delay;
  local_.clear();
  remote_.clear();
  localLatest_ = neutralEnd_;
  remoteContig_ = neutralEnd_;
  peerAck_ = neutralEnd_ + 1;
  remoteFrame_ = frame;
  correctFrom_ = -1;
  confirmed_ = frame - 1;
  states_.clear();
  frames_.clear();
  sounds_.clear();
  theirHashes_.clear();
  advantage_ = 0;
  syncAfter_ = frame;
  line_.clear();
  hooks_.state->save(states_.at(frame));
  // Keys held when the session began do not count as pressed in it.
  for (KeyState& k : backend_->local().keys) k.hits = 0;
  if (!o_.record.empty()) {
    recording_ = true;
    record_ = "# Neon Rally online session: the host's frame " + std::to_string(frame) + " began it\n";
    // The joiner's game began from the host's state: what led there is on
    // the host's record, not on this side's script.
    if (!isHost()) record_ += "# a joiner's record: the session's input alone\n";
    for (const InputEvent& e : o_.prelude)
      if (e.frame <= frame && isHost()) record_ += FormatInputEvent(e);
  }
  say(std::string("neonrally: online match with ") + peerName() + " from frame " + std::to_string(frame));
}

PadInput Session::capture() {
  InputState& in = backend_->local();
  auto held = [&](int k) { return in.keys[static_cast<size_t>(k)].down; };
  auto hit = [&](int k) {
    int& h = in.keys[static_cast<size_t>(k)].hits;
    const bool any = h > 0;
    h = 0;
    return any;
  };
  PadInput p;
  auto put = [&](uint8_t bit, bool isHeld, bool wasPressed) {
    if (isHeld) p.held |= bit;
    if (wasPressed) p.pressed |= bit;
  };
  // The player's first joystick, at full deflection as the game reads it.
  JoyState* joy = nullptr;
  for (JoyState& j : in.joys)
    if (j.attached) {
      joy = &j;
      break;
    }
  const int jx = joy ? joy->raw[0] : 0, jy = joy ? joy->raw[1] : 0;
  auto button = [&](int b, bool& pressed) {
    if (!joy) return false;
    int& hits = joy->hits[static_cast<size_t>(b)];
    pressed = hits > 0;
    hits = 0;
    return joy->down[static_cast<size_t>(b)];
  };
  bool b0 = false, b1 = false;
  const bool fire = button(0, b0), pause = button(1, b1);
  // Both keys' counts are read (and spent), whichever was pressed.
  const bool upHit = hit(KEY_UP), qHit = hit(KEY_Q), downHit = hit(KEY_DOWN), aHit = hit(KEY_A);
  put(kUp, held(KEY_UP) || held(KEY_Q) || jy <= -32767, upHit || qHit);
  put(kDown, held(KEY_DOWN) || held(KEY_A) || jy >= 32767, downHit || aHit);
  put(kLeft, held(KEY_LEFT) || jx <= -32767, hit(KEY_LEFT));
  put(kRight, held(KEY_RIGHT) || jx >= 32767, hit(KEY_RIGHT));
  put(kFire, held(KEY_SPACE) || fire, hit(KEY_SPACE) || b0);
  put(kPause, held(KEY_ESCAPE) || pause, hit(KEY_ESCAPE) || b1);
  // A stick pushed home counts as a press the frame it gets there.
  const uint8_t stick = static_cast<uint8_t>((jy <= -32767 ? kUp : 0) | (jy >= 32767 ? kDown : 0) |
                                             (jx <= -32767 ? kLeft : 0) | (jx >= 32767 ? kRight : 0));
  p.pressed |= static_cast<uint8_t>(stick & ~lastStick_);
  lastStick_ = stick;
  return p;
}

PadInput Session::localFor(long frame) const {
  auto it = local_.find(frame);
  return it != local_.end() ? it->second : PadInput{};
}

// The peer's input for `frame`, or its prediction: the last known one held
// on, with nothing newly pressed.
PadInput Session::remoteFor(long frame, bool& known) const {
  known = true;
  if (frame <= neutralEnd_) return {};
  auto it = remote_.find(frame);
  if (it != remote_.end()) return it->second;
  known = false;
  auto last = remote_.find(remoteContig_);
  return last != remote_.end() ? PadInput{last->second.held, 0} : PadInput{};
}

void Session::inject(long frame) {
  State& s = S();
  bool known = false;
  const PadInput theirs = remoteFor(frame, known);
  const PadInput mine = frame <= neutralEnd_ ? PadInput{} : localFor(frame);
  FrameRecord& r = frames_.at(frame);
  r.usedRemote = theirs;
  r.keys.clear();
  std::array<SimKey, 16> keys{};
  const int n = hooks_.merge(isHost() ? mine : theirs, isHost() ? theirs : mine, keys.data(), 16);
  for (int i = 0; i < n; ++i) {
    const SimKey& k = keys[static_cast<size_t>(i)];
    if (k.code < 0 || k.code >= 256) continue;
    const bool down = s.input.keys[static_cast<size_t>(k.code)].down;
    auto event = [&](bool d) {
      s.input.key(k.code, d);
      r.keys.emplace_back(k.code, d);
    };
    if (k.pressed) {
      if (down) event(false);
      event(true);
      if (!k.held) event(false);
    } else if (k.held != down) {
      event(k.held);
    }
  }
  if (fault_) fault_(frame);
}

void Session::sendInputs() {
  if (!transport_ || phase_ != Phase::kLive) return;
  Inputs in;
  in.ack = static_cast<uint32_t>(remoteContig_ + 1);
  const long first = std::max(peerAck_, neutralEnd_ + 1);
  in.first = static_cast<uint32_t>(first);
  for (long f = first; f <= localLatest_ && static_cast<int>(in.inputs.size()) < kMaxInputsPerPacket; ++f)
    in.inputs.push_back(localFor(f));
  in.frame = static_cast<uint32_t>(S().frames);
  if (confirmed_ > startFrame_)
    if (FrameRecord* r = frames_.find(confirmed_)) in.hashes.emplace_back(static_cast<uint32_t>(confirmed_), r->hash);
  transport_->send(in);
}

void Session::onInputs(const Inputs& in) {
  if (phase_ != Phase::kLive && phase_ != Phase::kEnding) return;
  const long now = S().frames;
  peerAck_ = std::max<long>(peerAck_, in.ack);
  for (size_t i = 0; i < in.inputs.size(); ++i) {
    const long f = static_cast<long>(in.first) + static_cast<long>(i);
    if (f <= neutralEnd_ || f <= remoteContig_ || remote_.count(f)) continue;
    // Inputs from beyond what the peer could have reached are not believed.
    if (f > now + kRing) break;
    remote_[f] = in.inputs[i];
    if (f < now) {
      FrameRecord* r = frames_.find(f);
      if (r && r->simulated && !(r->usedRemote == in.inputs[i]))
        correctFrom_ = correctFrom_ < 0 ? f : std::min(correctFrom_, f);
    }
  }
  while (remote_.count(remoteContig_ + 1)) ++remoteContig_;
  if (static_cast<long>(in.frame) > remoteFrame_) {
    remoteFrame_ = in.frame;
    const float rttFrames = static_cast<float>(transport_ ? transport_->roundTripMs() : 0) * 60.0f / 1000.0f;
    const float estimate = static_cast<float>(remoteFrame_) + rttFrames / 2;
    advantage_ = advantage_ * 0.9f + (static_cast<float>(now) - estimate) * 0.1f;
  }
  for (const auto& [f, h] : in.hashes) {
    if (static_cast<long>(f) <= startFrame_ || static_cast<long>(f) > now) continue;
    theirHashes_[f] = h;
    compareHash(f);
  }
  // Forget what no correction can reach any more.
  const long keep = std::min(confirmed_, remoteContig_) - kRing;
  remote_.erase(remote_.begin(), remote_.lower_bound(keep));
  local_.erase(local_.begin(), local_.lower_bound(std::min(keep, peerAck_ - 1)));
  theirHashes_.erase(theirHashes_.begin(), theirHashes_.lower_bound(confirmed_ - kRing));
}

// Runs again, silently, from the earliest frame a late input contradicts.
void Session::correct() {
  if (correctFrom_ < 0) return;
  State& s = S();
  const long from = correctFrom_, to = s.frames;
  correctFrom_ = -1;
  const std::vector<uint8_t>* saved = states_.find(from);
  if (from >= to || !saved) return;
  Trace* trace = s.trace;
  heldTrace_ = trace;
  s.trace = nullptr;
  silent_ = true;
  backend_->beginCorrection(from, to);
  hooks_.state->restore(*saved);
  for (long f = from; f < to; ++f) {
    inject(f);
    hooks_.frame();
  }
  backend_->endCorrection(from, to);
  silent_ = false;
  s.trace = trace;
  heldTrace_ = nullptr;
  ++stats_.rollbacks;
  stats_.resimulated += to - from;
  stats_.deepest = std::max(stats_.deepest, static_cast<int>(to - from));
}

// Frames whose inputs are all known and that were run with them are final:
// their records go to the trace and the record, their hashes to the peer.
void Session::confirm() {
  State& s = S();
  const long upTo = std::min(remoteContig_, s.frames - 1);
  for (long f = confirmed_ + 1; f <= upTo; ++f) {
    FrameRecord* r = frames_.find(f);
    if (!r) continue;
    if (s.trace && s.trace->wants(kTraceState)) s.trace->state(f, r->pairs);
    if (s.trace && s.trace->wants(kTraceHash)) s.trace->hash(f, r->hash);
    recordEvents(f, r->keys);
    confirmed_ = f;
    ++stats_.confirmed;
    stats_.lastConfirmed = f;
    compareHash(f);
    if (phase_ != Phase::kLive) return;
  }
}

void Session::compareHash(long frame) {
  if (frame > confirmed_ || phase_ != Phase::kLive) return;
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
  if (phase_ != Phase::kLive && phase_ != Phase::kEnding) return;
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
  const bool wasLive = phase_ == Phase::kLive || phase_ == Phase::kEnding;
  if (!wasLive) refused_ = true;
  say("neonrally: " + line);
  if (wasLive) writeRecord();
  if (transport_) {
    if (tellPeer) transport_->send(Bye{kByeOutOfSync});
    if (isHost()) {
      // The host keeps its port and takes a new joiner.
      transport_->disconnect();
    } else {
      transport_->disconnect();
      dropTransport();
    }
  }
  backend_->endLive();
  phase_ = isHost() ? Phase::kListening : Phase::kOver;
  std::string shown = line;
  if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
  setLine(shown, NowMs() + kEndLineMs);
  if (wasLive && hooks_.backToTitle) hooks_.backToTitle();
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

bool Session::continueAfterExit() {
  if (phase_ != Phase::kLive || isHost()) return false;
  // The host's frames reach the same choice; hanging up now could reach it
  // first and take the choice away. Its goodbye (or its silence) closes
  // the connection later.
  say("neonrally: player 1 left");
  writeRecord();
  backend_->endLive();
  phase_ = Phase::kOver;
  setLine("Player 1 left", NowMs() + kEndLineMs);
  return true;
}

void Session::appendOverlay(std::vector<DrawCmd>& commands) {
  if (line_.empty()) return;
  if (lineUntil_ >= 0 && NowMs() > lineUntil_) {
    line_.clear();
    // A host whose session ended waits for the next player again.
    if (isHost() && phase_ == Phase::kListening && transport_)
      setLine("Waiting for player 2 on port " + std::to_string(transport_->port()));
    if (line_.empty()) return;
  }
  if (hooks_.font) AppendOverlayLine(commands, *hooks_.font, line_, kOverlayY);
}

void Session::recordEvents(long frame, const std::vector<std::pair<int, bool>>& keys) {
  if (!recording_) return;
  for (const auto& [code, down] : keys) {
    InputEvent e;
    e.frame = frame;
    e.kind = down ? InputEvent::kPress : InputEvent::kRelease;
    e.key = code;
    record_ += FormatInputEvent(e);
  }
}

void Session::writeRecord() {
  if (!recording_) return;
  recording_ = false;
  FILE* f = std::fopen(o_.record.c_str(), "wb");
  if (!f || std::fwrite(record_.data(), 1, record_.size(), f) != record_.size() || std::fclose(f) != 0)
    say("neonrally: cannot write the record " + o_.record);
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
    if (close == std::string_view::npos) return error = "a '[' without ']' in " + std::string(text), false;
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
  gSession->setFault(gFault);
  gLastStats = {};
  // A window closed or the program ended any other way still says goodbye.
  static bool atExit = false;
  if (!atExit) atExit = std::atexit([] { RunEndHook(); }) == 0;
  SetEndHook([] { EndSession(); });
  return true;
}

void EndSession() {
  if (!gSession) return;
  gSession->end();
  gLastStats = gSession->stats();
  // The wrapper stays, passing through; it asks nothing of a session that
  // is not live.
  gSession.reset();
}

bool SessionRunning() { return gSession && S().flipHook != nullptr; }
uint16_t SessionPort() { return gSession ? gSession->port() : 0; }

void SetGameHooks(GameHooks hooks) {
  if (gSession) gSession->setHooks(std::move(hooks));
}

bool ContinueAfterExit() { return gSession && gSession->continueAfterExit(); }

SessionStats Stats() { return gSession ? gSession->stats() : gLastStats; }

void SetFrameFault(std::function<void(long)> fault) {
  gFault = fault;
  if (gSession) gSession->setFault(std::move(fault));
}

}  // namespace nr::net
