// SPDX-License-Identifier: Zlib
// Online play's costs:
//   Rollback/eightFramesBaseline  eight frames of a match, nothing else: the
//                                 floor any correction of eight frames stands on
//   Rollback/atTheLimit           the largest correction a session makes: the
//                                 state restored, then eight frames each hashed
//                                 and saved as a correction does (goal: < 1 ms)
//   State/hash (state_bench)      the hash each frame sends (goal: < 20 us)
//   Online/bytesPerSecond         two harness processes in a match on loopback
//                                 at 60 frames a second: the bytes each sends a
//                                 second, ENet's own included (goal: < 4 KiB/s)
// The frames here are presented to the harness's backend, which keeps the
// picture; a correction's silent frames skip even that, so the figure is an
// upper bound.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "effects/TwaveF.h"
#include "match/partida.h"
#include "harness/headless.h"
#include "platform/runtime.h"
#include "shell/estado.h"
#include "shell/neonrally.h"
#include "mid_match.h"
#include "xvfb.h"

namespace {

void BM_EightFrames(benchmark::State& state) {
  bench::EnMitadDeUnaPartida(2);
  const std::vector<uint8_t> start = EstadoJuego().save();
  for (auto _ : state) {
    state.PauseTiming();
    EstadoJuego().restore(start);
    state.ResumeTiming();
    for (int f = 0; f < 8; ++f) FrameJuego();
  }
  nr::UninstallBackend();
}

void BM_RollbackAtTheLimit(benchmark::State& state) {
  bench::EnMitadDeUnaPartida(2);
  nr::StateRegistry& registry = EstadoJuego();
  const std::vector<uint8_t> start = registry.save();
  std::vector<std::vector<uint8_t>> saved(8);
  uint64_t hashes = 0;
  for (auto _ : state) {
    registry.restore(start);
    for (int f = 0; f < 8; ++f) {
      FrameJuego();
      hashes ^= registry.hash();
      registry.save(saved[static_cast<size_t>(f)]);
    }
    benchmark::DoNotOptimize(hashes);
  }
  state.counters["stateBytes"] = static_cast<double>(start.size());
  nr::UninstallBackend();
}

std::string Sibling(const char* name) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return name;
  const std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + name;
}

std::string Script(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/nr_bench_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

// Sent bytes a second of one side, from its session line.
double BytesPerSecond(const std::string& err) {
  static const std::regex line("session: ([0-9]+) frames live.* ([0-9]+) bytes sent");
  std::smatch m;
  if (!std::regex_search(err, m, line)) return -1;
  const double frames = std::stod(m[1]);
  return frames > 0 ? std::stod(m[2]) * 60 / frames : -1;
}

void BM_BytesPerSecond(benchmark::State& state) {
  const std::string replay = Sibling("neonrally-replay");
  // The host takes 2 Players (a session's only match) and 7 points; both
  // move their paddles now and then.
  std::string host = "0 tap SPACE\n130 tap SPACE\n170 tap SPACE\n";
  std::string join = "0 tap SPACE\n";
  for (long f = 200; f < 1150; f += 45) {
    host += std::to_string(f) + " press UP\n" + std::to_string(f + 20) + " release UP\n";
    join += std::to_string(f + 10) + " press DOWN\n" + std::to_string(f + 35) + " release DOWN\n";
  }
  const std::string hostFile = Script("host.txt", host), joinFile = Script("join.txt", join);
  double hostBps = 0, joinBps = 0;
  for (auto _ : state) {
    xvfb::Child h = xvfb::Spawn({replay, "--host", "0", "--input", hostFile, "--frames", "1200", "--realtime"}, {});
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
      std::smatch m;
      const std::string err = xvfb::ReadFile(h.errPath);
      static const std::regex listening("listening on ([0-9]+)");
      if (std::regex_search(err, m, listening)) port = m[1];
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port.empty()) {
      state.SkipWithError("the host did not listen");
      break;
    }
    xvfb::Child j = xvfb::Spawn(
        {replay, "--join", "127.0.0.1:" + port, "--input", joinFile, "--frames", "1200", "--realtime"}, {});
    xvfb::Wait(j, 120000);
    xvfb::Wait(h, 30000);
    hostBps = BytesPerSecond(xvfb::ReadFile(h.errPath));
    joinBps = BytesPerSecond(xvfb::ReadFile(j.errPath));
  }
  if (hostBps < 0 || joinBps < 0) state.SkipWithError("no session figures");
  state.counters["hostSentBytesPerSecond"] = hostBps;
  state.counters["joinerSentBytesPerSecond"] = joinBps;
  state.counters["goalBytesPerSecond"] = 4096;
}

BENCHMARK(BM_EightFrames)->Name("Rollback/eightFramesBaseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackAtTheLimit)->Name("Rollback/atTheLimit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BytesPerSecond)->Name("Online/bytesPerSecond")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
