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
//   Startup/xvfbExecToFirstFrame  a fresh neonrally on a private Xvfb with
//                              Mesa, windowed, from its exec to its first
//                              presented frame (it then ends itself)
//   Startup/xvfbExecBaseline   the same binary printing its version: exec,
//                              linking and exit by themselves
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/embed.h"
#include "platform/replay.h"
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
// `out` (or nowhere), its errors nowhere. The wall time in seconds.
double Exec(const std::vector<std::string>& args, benchmark::State& state,
            const char* program = "neonrally-replay", char** env = environ,
            const char* out = "/dev/null") {
  std::vector<char*> argv;
  const std::string path = Sibling(program);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

// The environment of this process with DISPLAY pointing at one private X
// server, started on first use and kept for the rest of the run.
struct XvfbEnv {
  xvfb::Server server;
  std::vector<std::string> strings;
  std::vector<char*> pointers;
  std::string error;
  bool ready = false;

  XvfbEnv() {
    if (!xvfb::Installed("Xvfb")) {
      error = "Xvfb is not installed";
      return;
    }
    if (!server.start(640, 480, error)) return;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
        strings.emplace_back(*e);
    strings.push_back("DISPLAY=" + server.display());
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    ready = true;
  }
};

XvfbEnv& Xvfb() {
  static XvfbEnv env;
  return env;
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
  XvfbEnv& x = Xvfb();
  if (!x.ready) {
    state.SkipWithError(x.error.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(Exec(args, state, "neonrally", x.pointers.data()));
}

// The game reports when its first frame was presented on the monotonic
// clock; the time from just before its exec to then, without its exit.
void XvfbExecToFirstFrame(benchmark::State& state) {
  XvfbEnv& x = Xvfb();
  if (!x.ready) {
    state.SkipWithError(x.error.c_str());
    return;
  }
  const std::string out = "/tmp/nr-bench-first-frame-" + std::to_string(getpid());
  for (auto _ : state) {
    const int64_t t0 = MonotonicUs();
    Exec({"--windowed", "--exit-after-frames", "1"}, state, "neonrally", x.pointers.data(), out.c_str());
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
  }
  std::remove(out.c_str());
}
BENCHMARK(XvfbExecToFirstFrame)
    ->Name("Startup/xvfbExecToFirstFrame")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void XvfbExecBaseline(benchmark::State& state) { XvfbExec(state, {"--version"}); }
BENCHMARK(XvfbExecBaseline)
    ->Name("Startup/xvfbExecBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
