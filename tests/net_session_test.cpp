// SPDX-License-Identifier: Zlib
// Online play, proved with two harness processes on this machine: the same
// frames on both sides and in the offline replay of the recorded input,
// over a clean link and a bad one, and the ways a session ends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/net/transport.h"
#include "shell_replay.h"
#include "udp_relay.h"
#include "xvfb.h"

namespace {

const std::string kReplay = NR_BINARY_DIR "/neonrally-replay";
using Clock = std::chrono::steady_clock;

std::string TempFile(const std::string& name) {
  return testing::TempDir() + "net_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteScript(const std::string& name, const std::string& text) {
  const std::string path = TempFile(name);
  std::ofstream(path) << "# SPDX-License-Identifier: Zlib\n" << text;
  return path;
}

// Random presses of `keys` from `from` to `to`, seeded: a player who moves
// their paddle up and down now and then.
std::string Moves(unsigned seed, const std::vector<std::string>& keys, long from, long to) {
  std::mt19937 rng(seed);
  std::ostringstream out;
  for (long f = from; f < to;) {
    const std::string& k = keys[rng() % keys.size()];
    const long held = 5 + static_cast<long>(rng() % 36);
    out << f << " press " << k << "\n" << f + held << " release " << k << "\n";
    f += held + 1 + static_cast<long>(rng() % 30);
  }
  return out.str();
}

// The host takes 2 Players (the title's only match in a session) and 7
// points; both then play.
std::string HostScript(long until) {
  return "0 tap SPACE\n130 tap SPACE\n170 tap SPACE\n" +
         Moves(1, {"UP", "DOWN"}, 200, until);
}
std::string JoinScript(long until) { return "0 tap SPACE\n" + Moves(2, {"UP", "DOWN", "Q", "A"}, 200, until); }

// A trace, read by the tests' one reader (records arrive out of order in a
// session: a frame's hash when the frame is confirmed).
shelltest::GameRun Read(const std::string& trace) {
  nr::ReplayResult r;
  r.trace = trace;
  return shelltest::ReadRun(r);
}

std::map<long, std::string> Hashes(const shelltest::GameRun& run) {
  std::map<long, std::string> out;
  for (long f = 0; f < run.size(); ++f)
    if (!run[f].hash.empty()) out[f] = run[f].hash;
  return out;
}

// Whether some frame's state record has every one of `pairs`.
bool SomeState(const shelltest::GameRun& run, const std::map<std::string, std::string>& pairs) {
  for (const tracetest::Frame& frame : run.frames) {
    bool all = !frame.state.empty();
    for (const auto& [key, value] : pairs) {
      auto it = frame.state.find(key);
      all = all && it != frame.state.end() && it->second == value;
    }
    if (all) return true;
  }
  return false;
}

// The last frame with a state record.
const tracetest::Frame& LastState(const shelltest::GameRun& run, long& frame) {
  for (frame = run.size() - 1; frame > 0 && run[frame].state.empty(); --frame) {
  }
  return run[frame];
}

// The frames of `hashes` up to `last`: a session's, not those one side
// played alone after its peer stopped.
std::map<long, std::string> Upto(std::map<long, std::string> hashes, long last) {
  hashes.erase(hashes.upper_bound(last), hashes.end());
  return hashes;
}

// (frame, sound) of every sound record from `from` to `to`, counted.
std::map<std::pair<long, std::string>, int> Sounds(const shelltest::GameRun& run, long from, long to) {
  std::map<std::pair<long, std::string>, int> out;
  for (long f = std::max(0L, from); f <= to && f < run.size(); ++f)
    for (const tracetest::SoundRecord& sound : run[f].sounds) ++out[{f, sound.nombre}];
  return out;
}

struct Peer {
  xvfb::Child child;
  std::string trace;
  int status = -1;
  std::string err() const { return xvfb::ReadFile(child.errPath); }
};

// Starts a host and waits for its port.
Peer StartHost(const std::string& script, long frames, std::vector<std::string> extra, uint16_t& port) {
  Peer p;
  p.trace = TempFile("host.trace");
  std::vector<std::string> argv = {kReplay, "--host", "0", "--input", script, "--frames", std::to_string(frames),
                                   "--trace", p.trace};
  argv.insert(argv.end(), extra.begin(), extra.end());
  p.child = xvfb::Spawn(argv, {});
  port = 0;
  const auto until = Clock::now() + std::chrono::seconds(20);
  static const std::regex listening("listening on ([0-9]+)");
  while (Clock::now() < until && port == 0) {
    std::smatch m;
    const std::string err = p.err();
    if (std::regex_search(err, m, listening)) port = static_cast<uint16_t>(std::stoi(m[1]));
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return p;
}

Peer StartJoiner(const std::string& script, long frames, uint16_t port, std::vector<std::string> extra,
                 const std::string& name = "join") {
  Peer p;
  p.trace = TempFile(name + ".trace");
  std::vector<std::string> argv = {kReplay, "--join", "127.0.0.1:" + std::to_string(port), "--input", script,
                                   "--frames", std::to_string(frames), "--trace", p.trace};
  argv.insert(argv.end(), extra.begin(), extra.end());
  p.child = xvfb::Spawn(argv, {});
  return p;
}

void Finish(Peer& p, int timeoutMs) {
  const std::optional<int> st = xvfb::Wait(p.child, timeoutMs);
  p.status = st ? *st : -1;
}

shelltest::GameRun ReadTrace(const Peer& p) { return Read(xvfb::ReadFile(p.trace)); }

// Every frame both traces confirmed has the same hash; returns how many.
size_t ExpectSameFrames(const std::map<long, std::string>& a, const std::map<long, std::string>& b,
                        const char* what) {
  size_t common = 0;
  for (const auto& [frame, hash] : a) {
    auto it = b.find(frame);
    if (it == b.end()) continue;
    ++common;
    if (it->second != hash) {
      ADD_FAILURE() << what << ": frame " << frame << " differs (" << hash << " against " << it->second << ")";
      break;
    }
  }
  return common;
}

struct SessionFigures {
  long live = 0, last = -1, rollbacks = 0, again = 0, deepest = 0, stalls = 0;
  long long sent = 0, received = 0;
};
SessionFigures Figures(const std::string& err) {
  SessionFigures f;
  std::smatch m;
  static const std::regex line(
      "session: ([0-9]+) frames live, [0-9]+ confirmed \\(the last (-?[0-9]+)\\), ([0-9]+) rollbacks, ([0-9]+) frames run again, deepest "
      "([0-9]+), ([0-9]+) stalls, ([0-9]+) bytes sent, ([0-9]+) received");
  if (std::regex_search(err, m, line)) {
    f.live = std::stol(m[1]);
    f.last = std::stol(m[2]);
    f.rollbacks = std::stol(m[3]);
    f.again = std::stol(m[4]);
    f.deepest = std::stol(m[5]);
    f.stalls = std::stol(m[6]);
    f.sent = std::stoll(m[7]);
    f.received = std::stoll(m[8]);
  }
  return f;
}

// A match to 7 between two processes; both traces agree frame by frame, and
// the host's record replayed offline from the program's start agrees too.
// With `link`, the joiner reaches the host through a relay that makes each
// direction of the link so bad.
void PlayMatchToSeven(std::vector<std::string> hostExtra, std::vector<std::string> joinExtra,
                      const nrtest::RelayLink* link, SessionFigures& host, SessionFigures& join) {
  constexpr long kFrames = 3200;
  const std::string record = TempFile("record.txt");
  hostExtra.insert(hostExtra.end(), {"--record", record});
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(kFrames)), kFrames, hostExtra, port);
  ASSERT_NE(port, 0) << h.err();
  std::unique_ptr<nrtest::UdpRelay> relay;
  if (link) relay = std::make_unique<nrtest::UdpRelay>(port, *link, *link, 20261212);
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(kFrames)), kFrames, relay ? relay->port() : port,
                       joinExtra);
  Finish(j, 110000);
  Finish(h, 20000);
  const std::string he = h.err(), je = j.err();
  ASSERT_TRUE(WIFEXITED(h.status) && WEXITSTATUS(h.status) == 0) << he;
  ASSERT_TRUE(WIFEXITED(j.status) && WEXITSTATUS(j.status) == 0) << je;
  EXPECT_NE(he.find("online match with player 2"), std::string::npos) << he;
  EXPECT_NE(je.find("online match with player 1"), std::string::npos) << je;
  EXPECT_EQ(he.find("out of sync"), std::string::npos) << he;

  host = Figures(he);
  join = Figures(je);
  const shelltest::GameRun ht = ReadTrace(h), jt = ReadTrace(j);
  // The match was played to its end: 7 points to one side, the winner shown.
  for (const shelltest::GameRun* t : {&ht, &jt})
    EXPECT_TRUE(SomeState(*t, {{"seleccion", "4"}, {"ScorePlayer1", "7"}}) ||
                SomeState(*t, {{"seleccion", "4"}, {"ScorePlayer2", "7"}}));

  // Whichever side stopped first, the other played its last frames alone.
  const long last = std::min(host.last, join.last);
  const auto hh = Upto(Hashes(ht), last), jh = Upto(Hashes(jt), last);
  EXPECT_GT(ExpectSameFrames(hh, jh, "host against joiner"), static_cast<size_t>(kFrames - 300));

  const std::string offline = TempFile("offline.trace");
  const xvfb::Run r = xvfb::RunProgram(
      {kReplay, "--input", record, "--frames", std::to_string(kFrames), "--trace", offline, "--trace-only", "hash,sound"},
      {}, 60000);
  ASSERT_EQ(r.status, 0) << r.err;
  const shelltest::GameRun ot = Read(xvfb::ReadFile(offline));
  EXPECT_EQ(ExpectSameFrames(hh, Hashes(ot), "host against the offline replay"), hh.size());

  // Each sound of the match played once on each side, at its frame, whether
  // first run or brought by a correction; a sound a correction took away
  // shows once where the offline replay has none.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(he, m, std::regex("from frame ([0-9]+)")));
  const long first = std::stol(m[1]);
  const auto truth = Sounds(ot, first, last);
  ASSERT_GT(truth.size(), 20u);
  for (const shelltest::GameRun* t : {&ht, &jt}) {
    const auto heard = Sounds(*t, first, last);
    int removed = 0;
    for (const auto& [key, n] : truth) {
      auto it = heard.find(key);
      EXPECT_EQ(it == heard.end() ? 0 : it->second, n) << "frame " << key.first << " " << key.second;
    }
    for (const auto& [key, n] : heard)
      if (!truth.count(key)) removed += n;
    std::printf("%zu sounds in the match; %d more played and taken away by corrections\n", truth.size(), removed);
  }
  if (relay) {
    const nrtest::UdpRelay::Stats st = relay->stats();
    std::printf("relay: %llu and %llu datagrams forwarded, %llu and %llu dropped\n",
                static_cast<unsigned long long>(st.forwarded[0]), static_cast<unsigned long long>(st.forwarded[1]),
                static_cast<unsigned long long>(st.dropped[0]), static_cast<unsigned long long>(st.dropped[1]));
    EXPECT_GT(st.dropped[0], 0u);
    EXPECT_GT(st.dropped[1], 0u);
  }
}

TEST(OnlineSession, LoopbackMatchToSevenGivesTheSameFramesOnBothSidesAndOffline) {
  SessionFigures host, join;
  PlayMatchToSeven({"--delay", "0"}, {"--delay", "0"}, nullptr, host, join);
  std::printf("loopback: host %ld rollbacks (deepest %ld), joiner %ld (deepest %ld)\n", host.rollbacks,
              host.deepest, join.rollbacks, join.deepest);
  EXPECT_LE(host.deepest, 8);
  EXPECT_LE(join.deepest, 8);
}

// 100 ms of round trip, each way 50 ms ± 20 ms and 5 % lost, at 60 frames
// a second: prediction and correction really happen, and change nothing.
TEST(OnlineSession, LossyLinkMatchToSevenGivesTheSameFramesOnBothSidesAndOffline) {
  const nrtest::RelayLink link{50, 20, 0.05};
  SessionFigures host, join;
  PlayMatchToSeven({"--realtime"}, {"--realtime"}, &link, host, join);
  std::printf("100 ms round trip: host %ld rollbacks, %ld frames run again, deepest %ld, %ld stalls; "
              "joiner %ld rollbacks, %ld frames run again, deepest %ld, %ld stalls\n",
              host.rollbacks, host.again, host.deepest, host.stalls, join.rollbacks, join.again, join.deepest,
              join.stalls);
  std::printf("bytes: host sent %lld in %ld frames (%.0f B/s), joiner sent %lld (%.0f B/s)\n", host.sent, host.live,
              host.live ? static_cast<double>(host.sent) * 60 / static_cast<double>(host.live) : 0.0, join.sent,
              join.live ? static_cast<double>(join.sent) * 60 / static_cast<double>(join.live) : 0.0);
  RecordProperty("host_rollbacks", static_cast<int>(host.rollbacks));
  RecordProperty("joiner_rollbacks", static_cast<int>(join.rollbacks));
  // Over 50 ms each way with one frame of delay, the peer's input is late
  // every frame it changes: corrections must have happened.
  EXPECT_GT(host.rollbacks + join.rollbacks, 0);
  EXPECT_LE(host.deepest, 8);
  EXPECT_LE(join.deepest, 8);
}

bool Exited0(const Peer& p) { return WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0; }

// Waits until `text` shows in the peer's error output; false after `ms`.
bool AwaitErr(const Peer& p, const std::string& text, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (p.err().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// How many times `text` is in `s`.
size_t Count(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// A host that stops answering for longer than the silence limit (its machine
// froze, its link went): the joiner goes back to its title and, without a
// restart, reaches the host again once it answers, for a second session.
TEST(OnlineSession, AJoinerWhoseHostFellSilentJoinsAgainWithoutARestart) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", "0 tap SPACE\n"), 100000, {"--realtime"}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n"), 100000, port, {"--realtime"});
  ASSERT_TRUE(AwaitErr(j, "online match with player 1", 20000)) << j.err();
  ASSERT_EQ(::kill(h.child.pid, SIGSTOP), 0);
  const bool dropped = AwaitErr(j, "Player 1: no answer for 5 s", 9000);
  ::kill(h.child.pid, SIGCONT);
  ASSERT_TRUE(dropped) << j.err();
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && Count(j.err(), "online match with player 1") < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(j.child.pid, SIGTERM);
  ::kill(h.child.pid, SIGTERM);
  Finish(j, 10000);
  Finish(h, 10000);
  const std::string je = j.err(), he = h.err();
  EXPECT_EQ(Count(je, "online match with player 1"), 2u) << je;
  EXPECT_EQ(Count(he, "online match with player 2"), 2u) << he;
  EXPECT_NE(je.find("trying to reach player 1 again"), std::string::npos) << je;
}

// After a match both sides go back to the title, still in the session, and
// the host starts another match that both play with the same frames.
TEST(OnlineSession, AfterAMatchBothPlayAnotherInTheSameSession) {
  constexpr long kFrames = 4300;
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(3200) + "3300 tap SPACE\n3350 tap SPACE\n3400 tap SPACE\n" +
                                                 Moves(3, {"UP", "DOWN"}, 3450, kFrames)),
                     kFrames, {}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(kFrames)), kFrames, port, {});
  Finish(j, 120000);
  Finish(h, 30000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  const std::string he = h.err(), je = j.err();
  EXPECT_EQ(Count(he, "online match with player 2"), 1u) << he;
  EXPECT_EQ(Count(je, "online match with player 1"), 1u) << je;
  const shelltest::GameRun ht = ReadTrace(h), jt = ReadTrace(j);
  for (const shelltest::GameRun* t : {&ht, &jt}) {
    const long won = t->firstFrame(4, 0);
    ASSERT_GT(won, 0) << "the first match did not end";
    const long title = t->firstFrame(1, won);
    ASSERT_GT(title, won) << "no way back to the title";
    const long again = t->firstFrame(3, title);
    ASSERT_GT(again, title) << "no second match";
    EXPECT_EQ((*t)[again].state.at("Nplayers"), "2");
  }
  const long last = std::min(Figures(he).last, Figures(je).last);
  EXPECT_GT(ExpectSameFrames(Upto(Hashes(ht), last), Upto(Hashes(jt), last), "host against joiner"),
            static_cast<size_t>(kFrames - 300));
}

// A joiner killed mid-match: the host says so and is back on its title
// within 6 s (5 s of silence), then takes a new joiner.
TEST(OnlineSession, APeerKilledMidMatchSendsTheOtherBackToTheTitleAndTheHostTakesANewJoiner) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(400)), 1300, {"--realtime"}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(400)), 100000, port, {"--realtime"});
  ASSERT_TRUE(AwaitErr(j, "online match with player 1", 20000)) << j.err();
  // Into the match: the host chose at frame 170, and the ball is in play.
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  ::kill(j.child.pid, SIGKILL);
  const auto killed = Clock::now();
  Finish(j, 5000);
  ASSERT_TRUE(AwaitErr(h, "Player 2: no answer", 8000)) << h.err();
  const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
  std::printf("the host noticed the silence %.1f s after the kill\n", seconds);

  // A new joiner gets a session from the title.
  Peer j2 = StartJoiner(WriteScript("join2.txt", "0 tap SPACE\n"), 100000, port, {"--realtime"}, "join2");
  EXPECT_TRUE(AwaitErr(j2, "online match with player 1", 20000)) << j2.err() << h.err();
  ::kill(j2.child.pid, SIGTERM);
  Finish(j2, 10000);
  Finish(h, 60000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(SomeState(ReadTrace(h), {{"seleccion", "3"}, {"Nplayers", "2"}})) << "the match never began";
  const std::string he = h.err();
  EXPECT_NE(he.find("online match with player 2", he.find("no answer")), std::string::npos) << he;
  EXPECT_NE(he.find("player 2 joined", he.find("no answer")), std::string::npos) << he;
}

// The host's Exit Game ends its program; the joiner, whose frames followed
// the same choice, plays on alone from its title.
TEST(OnlineSession, TheHostsExitGameSendsTheJoinerBackToItsTitle) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", "0 tap SPACE\n200 tap RIGHT\n230 tap RIGHT\n260 tap SPACE\n"), 2000, {},
                     port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n"), 600, port, {});
  Finish(j, 60000);
  Finish(h, 60000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  const shelltest::GameRun ht = ReadTrace(h), jt = ReadTrace(j);
  // The host ended on its own, well before its 2000 frames.
  EXPECT_TRUE(ht.ended) << h.err();
  EXPECT_LT(ht.endFrame, 2000);
  EXPECT_NE(j.err().find("layer 1 left"), std::string::npos) << j.err();
  long last = 0;
  const tracetest::Frame& end = LastState(jt, last);
  EXPECT_EQ(last, 599);
  EXPECT_EQ(end.seleccion(), 1);
  EXPECT_EQ(end.integer("salir"), 0);
}

// A key the peer held when the session ended does not stay down: back on
// its own, the host starts a one-player match and its paddle stays put.
TEST(OnlineSession, AfterASessionTheKeysAreThisPlayersOwnAgain) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", "0 tap SPACE\n130 tap SPACE\n"
                                             "170 tap SPACE\n700 tap SPACE\n760 tap SPACE\n"),
                     900, {}, port);
  ASSERT_NE(port, 0) << h.err();
  // Player 2 holds UP from frame 300 until it leaves at 400.
  Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n300 press UP\n"), 400, port, {});
  Finish(j, 60000);
  Finish(h, 60000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_NE(h.err().find("Player 2 left"), std::string::npos) << h.err();
  const shelltest::GameRun ht = ReadTrace(h);
  const long match = ht.firstFrame(3, 700);
  ASSERT_GT(match, 0) << "the one-player match never began";
  EXPECT_EQ(ht[match].state.at("Nplayers"), "1");
  EXPECT_EQ(ht[ht.size() - 2].state.at("raqueta1.y"), "240");
}

// How many frames from `from` to `to` (excluded) showed a line that begins
// with `line` (a long one is cut), from what the harness says each time the
// line on screen changes.
long FramesShowing(const std::string& err, const std::string& line, long from, long to) {
  static const std::regex shows("frame ([0-9]+) shows (no line|\"(.*)\")\n");
  long n = 0, since = -1;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), shows); it != std::sregex_iterator(); ++it) {
    const long f = std::stol((*it)[1]);
    if (since >= 0) n += std::max(0L, std::min(f, to) - std::max(since, from));
    since = (*it)[3].matched && (*it)[3].str().rfind(line, 0) == 0 ? f : -1;
  }
  if (since >= 0) n += std::max(0L, to - std::max(since, from));
  return n;
}

// A joiner asked for another input delay than the host's takes the host's
// and says so; the session goes on with the same frames on both sides, and
// both screens say that player 2 arrived.
TEST(OnlineSession, TheJoinerTakesTheHostsDelayAndBothScreensSayPlayer2Joined) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(900)), 900, {"--delay", "3"}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(900)), 900, port, {"--delay", "1"});
  Finish(j, 60000);
  Finish(h, 60000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  const std::string he = h.err(), je = j.err();
  EXPECT_EQ(he.find("refused"), std::string::npos) << he;
  EXPECT_EQ(je.find("refused"), std::string::npos) << je;
  EXPECT_NE(je.find("using player 1's input delay of 3 frames (1 asked)"), std::string::npos) << je;
  EXPECT_EQ(he.find("input delay"), std::string::npos) << he;
  const shelltest::GameRun ht = ReadTrace(h), jt = ReadTrace(j);
  const SessionFigures hf = Figures(he), jf = Figures(je);
  const long last = std::min(hf.last, jf.last);
  EXPECT_GT(ExpectSameFrames(Upto(Hashes(ht), last), Upto(Hashes(jt), last), "host against joiner"), 500u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(he, m, std::regex("from frame ([0-9]+)"))) << he;
  const long first = std::stol(m[1]);
  EXPECT_GT(FramesShowing(he, "Player 2 joined", first, ht.size()), 0) << "not on the host's screen\n" << he;
  EXPECT_GT(FramesShowing(je, "Player 2 joined", first, jt.size()), 0) << "not on the joiner's screen\n" << je;
  // While the session runs each screen shows the round trip, and only then;
  // each side's figures for it come out as the session ends.
  static const std::regex readout("frame ([0-9]+) shows \"[^\"\n]*[0-9]+ ms\"");
  for (const std::string* err : {&he, &je}) {
    std::smatch r;
    ASSERT_TRUE(std::regex_search(*err, r, readout)) << *err;
    EXPECT_GE(std::stol(r[1]), first) << *err;
    EXPECT_TRUE(std::regex_search(*err, std::regex("network: round trip p50 [0-9]+ ms, p99 [0-9]+ ms; [0-9]+ corrections, "
                                                    "[0-9]+ frames run again, deepest [0-9]+; [0-9]+ stalls, [0-9]+ ms in all; "
                                                    "[0-9]+ bytes/s sent, [0-9]+ bytes/s received")))
        << *err;
  }
}

// In a session the title offers a match for two only: whatever the host does
// with the menu keys, the match that begins is for two players, and neither
// screen shows 1 PLAYER or the local keys' hints (Q/A are not a player's
// keys online).
TEST(OnlineSession, TheTitleInASessionOffersTwoPlayersOnly) {
  const struct {
    const char* what;
    const char* keys;  // the host's, on the title
  } cases[] = {
      {"the highlighted choice", "0 tap SPACE\n130 tap SPACE\n170 tap SPACE\n"},
      {"LEFT toward 1 PLAYER", "0 tap SPACE\n100 tap LEFT\n130 tap SPACE\n170 tap SPACE\n"},
      {"RIGHT then LEFT", "0 tap SPACE\n90 tap RIGHT\n110 tap LEFT\n130 tap SPACE\n170 tap SPACE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t port = 0;
    Peer h = StartHost(WriteScript("host.txt", c.keys), 300, {}, port);
    ASSERT_NE(port, 0) << h.err();
    Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n"), 300, port, {});
    Finish(j, 60000);
    Finish(h, 60000);
    EXPECT_TRUE(Exited0(h)) << h.err();
    EXPECT_TRUE(Exited0(j)) << j.err();
    for (const Peer* p : {&h, &j}) {
      const shelltest::GameRun t = ReadTrace(*p);
      const long match = t.firstFrame(3, 0);
      ASSERT_GT(match, 0) << "no match began\n" << p->err();
      EXPECT_EQ(t[match].state.at("Nplayers"), "2");
      std::smatch m;
      const std::string err = p->err();
      ASSERT_TRUE(std::regex_search(err, m, std::regex("from frame ([0-9]+)"))) << err;
      std::map<std::string, int> drawn;
      for (long f = std::stol(m[1]) + 1; f < match; ++f)
        for (const tracetest::DrawRecord& d : t[f].draws) ++drawn[d.imagen];
      EXPECT_GT(drawn["gfx/ptwoplayeron.png"], 0);
      EXPECT_EQ(drawn["gfx/poneplayeroff.png"] + drawn["gfx/poneplayeron.png"], 0);
      EXPECT_EQ(drawn["gfx/for2players.png"] + drawn["gfx/for1player.png"], 0);
    }
  }
}

// screen once the title shows, long enough to read (at 60 frames a second).
TEST(OnlineSession, ARefusalDuringTheIntroIsShownAfterIt) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", "0 tap SPACE\n"), 200, {}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", "# nobody skips the intro\n"), 900, port,
                       {"--realtime", "--pretend-version", "0.0.1"});
  Finish(j, 60000);
  Finish(h, 30000);
  EXPECT_TRUE(Exited0(j)) << j.err();
  const shelltest::GameRun jt = ReadTrace(j);
  long title = 0;
  while (title < jt.size() && !std::any_of(jt[title].draws.begin(), jt[title].draws.end(),
                                           [](const tracetest::DrawRecord& d) { return d.imagen == "gfx2/titulo.png"; }))
    ++title;
  ASSERT_GT(title, 300) << "the intro was skipped";
  ASSERT_LT(title, jt.size()) << "the title never showed";
  const std::string je = j.err();
  ASSERT_NE(je.find("refused: another version of Neon Rally"), std::string::npos) << je;
  EXPECT_GT(FramesShowing(je, "Refused: another version of Neon Rally", title, jt.size()), 120) << je;
}

// neither hangs.
TEST(OnlineSession, AnotherVersionIsRefusedOnBothSides) {
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", "0 tap SPACE\n"), 200, {}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n"), 200, port, {"--pretend-version", "0.0.1"});
  Finish(j, 30000);
  Finish(h, 30000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  for (const Peer* p : {&h, &j}) {
    const std::string err = p->err();
    EXPECT_NE(err.find("refused: another version of Neon Rally"), std::string::npos) << err;
    EXPECT_EQ(err.find("online match"), std::string::npos) << err;
  }
}

// One side's ball nudged at one frame: both sides stop the session within
// 10 frames of it and name the first state field that differs.
TEST(OnlineSession, ADesyncIsFoundWithinTenFramesAndNamedOnBothSides) {
  constexpr long kNudge = 600;
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(900)), 900, {}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(900)), 900, port,
                       {"--nudge-ball", std::to_string(kNudge)});
  Finish(j, 60000);
  Finish(h, 60000);
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  static const std::regex found("out of sync at frame ([0-9]+): ([A-Za-z_.]+)");
  std::string fields[2];
  int i = 0;
  for (const Peer* p : {&h, &j}) {
    const std::string err = p->err();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, found)) << err;
    const long frame = std::stol(m[1]);
    EXPECT_GE(frame, kNudge) << err;
    EXPECT_LE(frame, kNudge + 10) << err;
    fields[i++] = m[2];
  }
  EXPECT_EQ(fields[0], fields[1]);
  EXPECT_EQ(fields[0].rfind("pelota.", 0), 0u) << fields[0];
  // Both went back to their titles.
  long last = 0;
  const shelltest::GameRun ht = ReadTrace(h);
  EXPECT_EQ(LastState(ht, last).seleccion(), 1);
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Datagrams of every size and content thrown at the host's port while a
// match runs: none is taken for a message, memory stays flat, and the two
// sides still agree frame by frame.
TEST(OnlineSession, AFloodOfGarbageLeavesMemoryFlatAndPlayGoing) {
  constexpr long kFrames = 1200;
  uint16_t port = 0;
  Peer h = StartHost(WriteScript("host.txt", HostScript(kFrames)), kFrames, {"--realtime"}, port);
  ASSERT_NE(port, 0) << h.err();
  Peer j = StartJoiner(WriteScript("join.txt", JoinScript(kFrames)), kFrames, port, {"--realtime"});
  ASSERT_TRUE(AwaitErr(j, "online match with player 1", 20000)) << j.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  const int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  const sockaddr_in to = nrtest::Loopback(port);
  std::mt19937 rng(7);
  std::vector<uint8_t> junk(1500);
  long before = -1, after = -1;
  long sent = 0;
  // 10,000 datagrams a second, some 60 Mbit/s: far more than any player's
  // link carries, yet within what the socket's buffer holds between two
  // frames (a flood that fills it drowns the peer's datagrams too, in the
  // kernel, before any program sees them).
  const auto until = Clock::now() + std::chrono::seconds(10);
  auto next = Clock::now();
  while (Clock::now() < until) {
    for (int k = 0; k < 50; ++k) {
      const size_t n = rng() % junk.size();
      for (size_t b = 0; b < n; ++b) junk[b] = static_cast<uint8_t>(rng());
      // Now and then something that starts like a packet of ours.
      if (n > 1 && k % 5 == 0) junk[0] = static_cast<uint8_t>(1 + rng() % 6);
      sendto(sock, junk.data(), n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      ++sent;
    }
    // After the first second's garbage, the baseline for the rest.
    if (before < 0 && Clock::now() > until - std::chrono::seconds(9)) before = ResidentKb(h.child.pid);
    next += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(next);
  }
  after = ResidentKb(h.child.pid);
  close(sock);
  Finish(j, 60000);
  Finish(h, 60000);
  std::printf("%ld garbage datagrams; host resident %ld kB after the first second, %ld kB at the end\n", sent,
              before, after);
  ASSERT_GT(before, 0);
  // The garbage is some 75 MB in all: keeping any of it would show. The
  // sanitizers hold freed memory back for a while, hence their wider bound.
  const long bound = std::getenv("NR_SANITIZED") ? 16384 : 4096;
  EXPECT_LT(after - before, bound) << "memory grew under the flood";
  EXPECT_TRUE(Exited0(h)) << h.err();
  EXPECT_TRUE(Exited0(j)) << j.err();
  const SessionFigures hf = Figures(h.err()), jf = Figures(j.err());
  const long last = std::min(hf.last, jf.last);
  EXPECT_GT(last, kFrames - 100) << h.err();
  const auto hh = Upto(Hashes(ReadTrace(h)), last), jh = Upto(Hashes(ReadTrace(j)), last);
  EXPECT_GT(ExpectSameFrames(hh, jh, "host against joiner"), static_cast<size_t>(kFrames - 200));
}

// A host that sends a state of bytes that are no state of this build: the
// joiner refuses it and its own game goes on.
TEST(OnlineSession, AStateThatDoesNotFitIsRefusedAndTheJoinersGameGoesOn) {
  std::string error;
  auto host = nr::net::Transport::Listen(0, error);
  ASSERT_TRUE(host) << error;
  Peer j = StartJoiner(WriteScript("join.txt", "0 tap SPACE\n"), 400, host->port(), {});
  std::mt19937 rng(11);
  bool sent = false;
  const auto until = Clock::now() + std::chrono::seconds(30);
  nr::net::Transport::Event e;
  while (Clock::now() < until && j.child.pid > 0) {
    if (host->poll(e, 10) && e.kind == nr::net::Transport::Event::kMessage &&
        std::holds_alternative<nr::net::Hello>(e.message) && !sent) {
      // The joiner's own Hello back: the same version and pictures.
      host->send(std::get<nr::net::Hello>(e.message));
      nr::net::Start start;
      start.frame = 69;
      // A list's count of a billion elements among other noise.
      start.state.assign(6000, 0);
      for (auto& b : start.state) b = static_cast<uint8_t>(rng());
      for (size_t i = 0; i + 4 <= start.state.size(); i += 97) start.state[i + 3] = 0x3b;
      host->send(start);
      sent = true;
    }
    int status = 0;
    if (sent && waitpid(j.child.pid, &status, WNOHANG) == j.child.pid) {
      j.child.pid = -1;
      j.status = status;
    }
  }
  if (j.child.pid > 0) Finish(j, 30000);
  EXPECT_TRUE(Exited0(j)) << j.err();
  ASSERT_TRUE(sent);
  const std::string err = j.err();
  EXPECT_NE(err.find("refused: the host's state does not fit this build"), std::string::npos) << err;
  EXPECT_EQ(err.find("online match"), std::string::npos) << err;
  // The joiner played its 400 frames alone, its title still its own.
  long last = 0;
  const shelltest::GameRun jt = ReadTrace(j);
  const tracetest::Frame& end = LastState(jt, last);
  EXPECT_EQ(last, 399);
  EXPECT_EQ(end.seleccion(), 1);
}

}  // namespace

namespace {

// The link conditions players meet, each for one real-time session through
// the relay: a table of what happened (run on demand, it takes minutes:
// --gtest_also_run_disabled_tests). Cuts shorter than the silence limit are
// ridden out; a longer one ends the session on both sides within a second.
TEST(OnlineSession, DISABLED_LinkConditionTable) {
  constexpr long kFrames = 1500;
  struct Row {
    const char* name;
    nrtest::RelayLink link;  // each way
    double cutSeconds;       // 0: none; from 8 s in (the match under way)
  };
  const Row rows[] = {
      {"clean", {}, 0},
      {"50+-10 ms round trip, 2 % loss", {25, 5, 0.02}, 0},
      {"120 ms round trip, 5 % loss, jitter 10 ms (reorders)", {60, 10, 0.05}, 0},
      {"cut of 1 s", {}, 1},
      {"cut of 3 s", {}, 3},
      {"cut of 4.5 s", {}, 4.5},
      {"cut of 8 s", {}, 8},
  };
  std::string table =
      "| link | session survives? | frames equal | stalls host / joiner | deepest host / joiner | round trip "
      "p50/p99 ms host / joiner | bytes/s sent host / joiner |\n|---|---|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint16_t port = 0;
    Peer h = StartHost(WriteScript("host.txt", HostScript(kFrames)), kFrames, {"--realtime"}, port);
    ASSERT_NE(port, 0) << h.err();
    nrtest::UdpRelay relay(port, row.link, row.link, 21);
    Peer j = StartJoiner(WriteScript("join.txt", JoinScript(kFrames)), kFrames, relay.port(), {"--realtime"});
    ASSERT_TRUE(AwaitErr(j, "online match with player 1", 20000)) << j.err();
    const auto began = Clock::now();
    bool cutting = false, cutDone = row.cutSeconds == 0;
    Clock::time_point ended[2] = {};
    // Whether a child is still running, without reaping it (Finish does).
    auto running = [](pid_t pid) {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    while (running(h.child.pid) || running(j.child.pid)) {
      const double t = std::chrono::duration<double>(Clock::now() - began).count();
      if (!cutDone && !cutting && t >= 8) relay.setCut(cutting = true);
      if (cutting && t >= 8 + row.cutSeconds) {
        relay.setCut(cutting = false);
        cutDone = true;
      }
      const Peer* sides[2] = {&h, &j};
      for (int s = 0; s < 2; ++s)
        if (ended[s] == Clock::time_point{} && sides[s]->err().find(": no answer") != std::string::npos)
          ended[s] = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (t > 120) break;
    }
    relay.setCut(false);
    Finish(j, 20000);
    Finish(h, 20000);
    const std::string he = h.err(), je = j.err();
    const SessionFigures hf = Figures(he), jf = Figures(je);
    const auto hh = Hashes(ReadTrace(h)), jh = Hashes(ReadTrace(j));
    size_t common = 0, equal = 0;
    for (const auto& [frame, hash] : hh)
      if (auto it = jh.find(frame); it != jh.end() && frame <= std::min(hf.last, jf.last)) {
        ++common;
        equal += it->second == hash;
      }
    EXPECT_EQ(equal, common);
    const bool survived = ended[0] == Clock::time_point{} && ended[1] == Clock::time_point{};
    if (row.cutSeconds < 5) {
      EXPECT_TRUE(survived) << he << je;
    } else {
      EXPECT_FALSE(survived);
    }
    auto network = [](const std::string& err) {
      std::smatch m;
      static const std::regex line("round trip p50 ([0-9]+) ms, p99 ([0-9]+) ms;.* ([0-9]+) bytes/s sent");
      return std::regex_search(err, m, line) ? std::make_tuple(m[1].str() + "/" + m[2].str(), m[3].str())
                                             : std::make_tuple(std::string("?"), std::string("?"));
    };
    const auto [hr, hb] = network(he);
    const auto [jr, jb] = network(je);
    std::string outcome = "yes";
    if (!survived) {
      outcome = "no";
      if (ended[0] != Clock::time_point{} && ended[1] != Clock::time_point{}) {
        char gap[64];
        std::snprintf(gap, sizeof gap, ", ends %.2f s apart",
                      std::abs(std::chrono::duration<double>(ended[0] - ended[1]).count()));
        outcome += gap;
      }
    }
    table += "| " + std::string(row.name) + " | " + outcome + " | " + std::to_string(equal) + "/" +
             std::to_string(common) + " | " + std::to_string(hf.stalls) + " / " + std::to_string(jf.stalls) + " | " +
             std::to_string(hf.deepest) + " / " + std::to_string(jf.deepest) + " | " + hr + " / " + jr + " | " + hb +
             " / " + jb + " |\n";
  }
  std::printf("%s", table.c_str());
}

}  // namespace
