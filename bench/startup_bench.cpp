// SPDX-License-Identifier: Zlib
// Start-up on the headless backend, each figure beside a baseline of the same run:
//
//   Startup/execToFirstFrame   a fresh neonrally-replay process run until the
//                              intro's first frame is presented, and its exit
//   Startup/execBaseline       the same binary refusing an option at once:
//                              what exec, linking and exit cost by themselves
//   Startup/firstFrameWarm     the whole program in this process up to its
//                              first frame, with the decoded pictures already
//                              kept from an earlier start
//   Startup/catalogueDecode    every embedded picture and sound decoded as
//                              start-up does it, nothing else
//   Startup/xvfb/<mode>/<size>/<wm>  a fresh neonrally on a private Xvfb
//                              with Mesa, full screen (as a player starts it)
//                              or --windowed, on a 640 x 480 or 1280 x 720
//                              screen, with no window manager or under
//                              openbox: the time from its exec to its first
//                              presented frame; `exit_ms` is the time from
//                              that frame to the process gone (it then ends
//                              itself, as a window close ends it)
//   Startup/xvfbExecBaseline   the same binary printing its version: exec,
//                              linking and exit by themselves
//   Pacing/xvfb                half a minute of the game on the private Xvfb
//                              (no vertical sync: the 60 Hz schedule), its own
//                              --stats figures
//   Pacing/sleepBaseline       a bare loop sleeping to the same 60 Hz
//                              deadlines in this process: how late the
//                              machine itself wakes a thread
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <climits>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "platform/embed.h"
#include "harness/replay.h"
#include "shell/neonrally.h"
#include "xvfb.h"

extern char** environ;

namespace {

// A program built beside this benchmark.
std::string Sibling(const char* name) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return name;
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + name;
}

// Runs `program` with `args` and waits for it; its standard output goes to
// `out` and its errors to `err` (or nowhere). The wall time in seconds.
double Exec(const std::vector<std::string>& args, benchmark::State& state,
            const char* program = "neonrally-replay", char** env = environ,
            const char* out = "/dev/null", const char* err = "/dev/null") {
  std::vector<char*> argv;
  const std::string path = Sibling(program);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    state.SkipWithError("cannot start the program");
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) state.SkipWithError("the program failed");
  return std::chrono::duration<double>(t1 - t0).count();
}

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

// The environment of this process with DISPLAY pointing at a private X
// server of the given size, with openbox managing it or no window manager;
// each started on first use and kept for the rest of the run.
struct XvfbEnv {
  xvfb::Server server;
  xvfb::Child wm;
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  std::string error;
  bool ready = false;

  XvfbEnv(int width, int height, bool openbox) {
    if (!xvfb::Installed("Xvfb")) {
      error = "Xvfb is not installed";
      return;
    }
    if (openbox && !xvfb::Installed("openbox")) {
      error = "openbox is not installed";
      return;
    }
    if (!server.start(width, height, error)) return;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
        strings.emplace_back(*e);
    strings.push_back("DISPLAY=" + server.display());
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    if (openbox && !startOpenbox()) return;
    ready = true;
  }
  ~XvfbEnv() {
    if (wm.pid > 0) {
      kill(wm.pid, SIGTERM);
      xvfb::Wait(wm, 3000);
    }
  }

  // Started, and waited for until it has claimed the screen (the root
  // window names its check window), so no run races its start.
  bool startOpenbox() {
    wm = xvfb::Spawn({"openbox", "--sm-disable"}, {{"DISPLAY", server.display()}});
    if (wm.pid <= 0) {
      error = "cannot start openbox";
      return false;
    }
    if (!xvfb::Installed("xprop")) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      return true;
    }
    for (int i = 0; i < 250; ++i) {
      const xvfb::Run r = xvfb::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"},
                                           {{"DISPLAY", server.display()}}, 2000);
      if (r.out.find("window id") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "openbox never claimed the screen";
    return false;
  }
};

XvfbEnv& Xvfb(int width = 640, int height = 480, bool openbox = false) {
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<XvfbEnv>> servers;
  auto& env = servers[{width, height, openbox}];
  if (!env) env = std::make_unique<XvfbEnv>(width, height, openbox);
  return *env;
}

// The private X server, or none, the benchmark marked as skipped with why.
XvfbEnv* ReadyXvfb(benchmark::State& state, int width = 640, int height = 480, bool openbox = false) {
  XvfbEnv& x = Xvfb(width, height, openbox);
  if (x.ready) return &x;
  state.SkipWithError(x.error.c_str());
  return nullptr;
}

void ExecToFirstFrame(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(Exec({"--frames", "1"}, state));
}
BENCHMARK(ExecToFirstFrame)
    ->Name("Startup/execToFirstFrame")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void ExecBaseline(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(Exec({"--no-such-option"}, state));
}
BENCHMARK(ExecBaseline)->Name("Startup/execBaseline")->UseManualTime()->Unit(benchmark::kMillisecond);

void XvfbExec(benchmark::State& state, const std::vector<std::string>& args) {
  XvfbEnv* x = ReadyXvfb(state);
  if (!x) return;
  for (auto _ : state) state.SetIterationTime(Exec(args, state, "neonrally", x->pointers.data()));
}

// The game reports when its first frame was presented on the monotonic
// clock; the time from just before its exec to then, without its exit,
// which is the `exit_ms` counter: from that frame to the process reaped.
void XvfbExecToFirstFrame(benchmark::State& state, bool windowed, int width, int height, bool openbox) {
  XvfbEnv* x = ReadyXvfb(state, width, height, openbox);
  if (!x) return;
  const std::string out = "/tmp/nr-bench-first-frame-" + std::to_string(getpid());
  std::vector<std::string> args = {"--exit-after-frames", "1"};
  if (windowed) args.insert(args.begin(), "--windowed");
  std::vector<double> exits;
  for (auto _ : state) {
    const int64_t t0 = MonotonicUs();
    Exec(args, state, "neonrally", x->pointers.data(), out.c_str());
    const int64_t gone = MonotonicUs();
    long long first = -1;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
      if (std::fscanf(f, "first frame at %lld us", &first) != 1) first = -1;
      std::fclose(f);
    }
    if (first < t0) {
      state.SkipWithError("the game did not report its first frame");
      break;
    }
    state.SetIterationTime(static_cast<double>(first - t0) / 1e6);
    exits.push_back(static_cast<double>(gone - first) / 1e3);
  }
  std::remove(out.c_str());
  if (exits.empty()) return;
  std::sort(exits.begin(), exits.end());
  state.counters["exit_ms"] = exits[exits.size() / 2];  // the median
}

void RegisterStartups() {
  for (const bool windowed : {false, true})
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}})
      for (const bool openbox : {false, true}) {
        const std::string name = std::string("Startup/xvfb/") + (windowed ? "windowed/" : "fullscreen/") +
                                 std::to_string(w) + "x" + std::to_string(h) + (openbox ? "/openbox" : "/nowm");
        benchmark::RegisterBenchmark(name.c_str(), XvfbExecToFirstFrame, windowed, w, h, openbox)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
}
const int kStartupsRegistered = (RegisterStartups(), 0);

void XvfbExecBaseline(benchmark::State& state) { XvfbExec(state, {"--version"}); }
BENCHMARK(XvfbExecBaseline)
    ->Name("Startup/xvfbExecBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kPacingFrames = 1800;

void PacingXvfb(benchmark::State& state) {
  XvfbEnv* x = ReadyXvfb(state);
  if (!x) return;
  const std::string err = "/tmp/nr-bench-pacing-" + std::to_string(getpid());
  for (auto _ : state) {
    state.SetIterationTime(Exec({"--stats", "--exit-after-frames", std::to_string(kPacingFrames)}, state,
                                "neonrally", x->pointers.data(), "/dev/null", err.c_str()));
  }
  const std::string text = xvfb::ReadFile(err);
  std::remove(err.c_str());
  long frames = 0;
  double rate = 0, i50 = 0, i99 = 0, i999 = 0, w50 = 0, w99 = 0, w999 = 0, cost = 0;
  // Other lines may come first: a machine with no sound device says so.
  bool counted = false;
  for (size_t at = text.find("neonrally: "); at != std::string::npos && !counted;
       at = text.find("neonrally: ", at + 1))
    counted = std::sscanf(text.c_str() + at, "neonrally: %ld frames, %lf frames/s", &frames, &rate) == 2;
  const size_t b = text.find("frame interval"), c = text.find("wake-up error"), d = text.find("pacing cost");
  if (!counted || b == std::string::npos || c == std::string::npos || d == std::string::npos ||
      std::sscanf(text.c_str() + b, "frame interval ms  p50 %lf  p99 %lf  p99.9 %lf", &i50, &i99, &i999) != 3 ||
      std::sscanf(text.c_str() + c, "wake-up error ms   p50 %lf  p99 %lf  p99.9 %lf", &w50, &w99, &w999) != 3 ||
      std::sscanf(text.c_str() + d, "pacing cost %lf", &cost) != 1) {
    state.SkipWithError("the game printed no pacing figures");
    return;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["fps"] = rate;
  state.counters["interval_p50_ms"] = i50;
  state.counters["interval_p99_ms"] = i99;
  state.counters["interval_p999_ms"] = i999;
  state.counters["wake_p99_ms"] = w99;
  state.counters["wake_p999_ms"] = w999;
  state.counters["cost_pct"] = cost;
}
BENCHMARK(PacingXvfb)->Name("Pacing/xvfb")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void PacingSleepBaseline(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> late;
  for (auto _ : state) {
    late.clear();
    const Clock::time_point start = Clock::now();
    for (int k = 1; k <= kPacingFrames; ++k) {
      const Clock::time_point due = start + std::chrono::microseconds(int64_t{k} * 1000000 / 60);
      std::this_thread::sleep_until(due);
      late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
    }
  }
  std::sort(late.begin(), late.end());
  const auto at = [&](double p) { return late[std::min(late.size() - 1, static_cast<size_t>(p * static_cast<double>(late.size())))]; };
  state.counters["late_p50_ms"] = at(0.5);
  state.counters["late_p99_ms"] = at(0.99);
  state.counters["late_p999_ms"] = at(0.999);
  state.counters["late_max_ms"] = late.back();
}
BENCHMARK(PacingSleepBaseline)->Name("Pacing/sleepBaseline")->Iterations(1)->Unit(benchmark::kSecond);

void FirstFrameWarm(benchmark::State& state) {
  nr::ReplayOptions o;
  o.frames = 1;
  for (auto _ : state) {
    nr::ReplayResult r = nr::RunReplay(o, NeonRallyMain);
    benchmark::DoNotOptimize(r.frames);
  }
}
BENCHMARK(FirstFrameWarm)->Name("Startup/firstFrameWarm")->Unit(benchmark::kMillisecond);

void CatalogueDecode(benchmark::State& state) {
  std::vector<const nr::EmbeddedFile*> pictures, sounds;
  for (const nr::EmbeddedFile* f : nr::AllEmbedded()) {
    if (f->name.starts_with("gfx")) pictures.push_back(f);
    if (f->name.starts_with("sfx")) sounds.push_back(f);
  }
  for (auto _ : state) {
    for (const nr::EmbeddedFile* f : pictures) {
      auto px = nr::DecodePng(f->data, f->size, true);
      benchmark::DoNotOptimize(px.get());
    }
    for (const nr::EmbeddedFile* f : sounds) {
      Sound s;
      benchmark::DoNotOptimize(nr::DecodeWav(f->data, f->size, s));
    }
  }
  state.counters["pictures"] = static_cast<double>(pictures.size());
  state.counters["sounds"] = static_cast<double>(sounds.size());
}
BENCHMARK(CatalogueDecode)->Name("Startup/catalogueDecode")->Unit(benchmark::kMillisecond);

}  // namespace
