// SPDX-License-Identifier: Zlib
// The two ways a frame reaches the screen, side by side in one run, on a
// private Xvfb whose OpenGL is Mesa's llvmpipe:
//
//   Present/heaviestFrame/W/H  the heaviest frame of a match (the one whose
//                        draws cover the most area) presented again and
//                        again at 60 Hz, full screen on a W x H server, by
//                        the OpenGL path and by the software path: the
//                        process's CPU per frame (every thread: llvmpipe
//                        draws on its own), the 60 Hz wait included
//   Present/match/W/H    the game itself, full screen on a W x H server,
//                        with --renderer gl and --renderer soft: time from
//                        exec to the first frame (the median of seven
//                        starts, the two paths in turn), then a one-player match reached by keys
//                        and played for 20 seconds: CPU of a core over the
//                        match (the game's and the X server's), frames/s
//                        over the run (its --stats), CPU per frame over the
//                        run (wait4's times over --stats' frames: the cost
//                        of a frame even when the machine's load allows
//                        fewer than 60 a second), and peak resident memory
//                        (VmHWM). Each soft figure beside gl's.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "heaviest_frame.h"
#include "platform/sdl/automation.h"
#include "platform/render/geometry.h"
#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/presenter.h"
#include "shell/neonrally.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program built beside this benchmark.
std::string Sibling(const char* name) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return name;
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + name;
}

// One private X server per screen size, started on first use.
xvfb::Server* ServerOf(int width, int height, std::string& error) {
  static std::map<std::pair<int, int>, std::unique_ptr<xvfb::Server>> servers;
  auto& s = servers[{width, height}];
  if (s) return s.get();
  if (!xvfb::Installed("Xvfb")) {
    error = "Xvfb is not installed";
    return nullptr;
  }
  auto started = std::make_unique<xvfb::Server>();
  if (!started->start(width, height, error)) return nullptr;
  s = std::move(started);
  return s.get();
}

// The benchmark's screen of this size, or null with the benchmark skipped.
xvfb::Server* ServerOrSkip(benchmark::State& state, int width, int height) {
  std::string error;
  xvfb::Server* x = ServerOf(width, height, error);
  if (!x) state.SkipWithError(error.c_str());
  return x;
}

std::map<std::string, std::string> GameEnv(const xvfb::Server& x) {
  return {{"DISPLAY", x.display()},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"LIBGL_ALWAYS_SOFTWARE", ""},
          {"SDL_AUDIODRIVER", "dummy"}};
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User plus system time of another process, in seconds.
double CpuSecondsOf(pid_t pid) {
  const std::string stat = xvfb::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long utime = 0, stime = 0;
  // Fields after the command: state, then 10 numbers before utime.
  if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                  &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- The heaviest frame, in this process -----------------------------------------

const std::vector<nr::DrawCmd>& HeaviestFrame() { return bench::MatchHeaviest().frame; }

// CPU seconds per frame of presenting `frame` with `renderer`, full screen.
double CpuPerFrame(nr::RendererRequest renderer, const std::vector<nr::DrawCmd>& frame, bool& soft) {
  constexpr int kWarmup = 30, kFrames = 240;
  auto b = std::make_unique<nr::SdlBackend>(nr::SdlOptions{.renderer = renderer});
  nr::SdlBackend* real = b.get();
  nr::InstallBackend(std::move(b));
  Graphics(640, 480, 32, 60, 0);
  for (int i = 0; i < kWarmup; ++i) real->present(frame, nr::Input());
  const double c0 = ProcessCpuSeconds();
  for (int i = 0; i < kFrames; ++i) real->present(frame, nr::Input());
  const double cpu = (ProcessCpuSeconds() - c0) / kFrames;
  soft = nr::Automation(*real).softPresentation();
  EndGraphics();
  nr::UninstallBackend();
  return cpu;
}

void HeaviestFramePresented(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  xvfb::Server* x = ServerOrSkip(state, w, h);
  if (!x) return;
  const std::vector<nr::DrawCmd>& frame = HeaviestFrame();
  for (const auto& [k, v] : GameEnv(*x)) {
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  double gl = 0, soft = 0;
  bool glWasSoft = true, softWasSoft = false;
  for (auto _ : state) {
    gl = CpuPerFrame(nr::RendererRequest::kGl, frame, glWasSoft);
    soft = CpuPerFrame(nr::RendererRequest::kSoft, frame, softWasSoft);
  }
  if (glWasSoft || !softWasSoft) {
    state.SkipWithError("a path was not the one asked for");
    return;
  }
  state.counters["draws"] = static_cast<double>(frame.size());
  state.counters["gl_cpu_ms"] = gl * 1e3;
  state.counters["soft_cpu_ms"] = soft * 1e3;
  state.counters["soft_to_gl"] = soft / gl;
}
BENCHMARK(HeaviestFramePresented)
    ->Name("Present/heaviestFrame")
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- A whole match, the game's own process -------------------------------------------

// What the X screen shows, in the 640 x 480 picture's own pixels.
struct Look {
  double words = 0, onePlayerRed = 0, readyYellow = 0;
};

Look Measure(const xvfb::Screen& s) {
  const nr::Letterbox box = nr::FitPicture(s.width, s.height, 640, 480);
  const double scale = static_cast<double>(box.width) / 640.0;
  const auto count = [&](int x0, int y0, int x1, int y1, const std::function<bool(const uint8_t*)>& f) {
    long n = 0;
    for (int y = box.y + static_cast<int>(y0 * scale); y < box.y + static_cast<int>(y1 * scale); ++y)
      for (int x = box.x + static_cast<int>(x0 * scale); x < box.x + static_cast<int>(x1 * scale); ++x)
        n += f(s.at(x, y));
    return static_cast<double>(n) / (scale * scale);
  };
  Look l;
  l.words = count(10, 60, 600, 300, [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 150; });
  l.onePlayerRed = count(70, 320, 230, 400, [](const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 130; });
  l.readyYellow = count(240, 250, 400, 330, [](const uint8_t* p) { return p[0] > 170 && p[1] > 140 && p[2] < 110; });
  return l;
}

bool WaitForScreen(const xvfb::Server& x, const std::function<bool(const Look&)>& want, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  do {
    xvfb::Screen s;
    std::string error;
    if (x.capture(s, error) && want(Measure(s))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < until);
  return false;
}

struct MatchFigures {
  double firstFrameMs = 0, cpu = 0, serverCpu = 0, fps = 0, peakRssMb = 0, cpuPerFrameMs = 0;
  std::string error;
};

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

// Exec to first frame in ms, the median of `runs` starts of each path,
// taken in turn so that both meet the same load.
bool FirstFrames(const xvfb::Server& x, int runs, double& gl, double& soft, std::string& error) {
  const std::string game = Sibling("neonrally");
  std::vector<double> times[2];
  for (int i = 0; i < runs; ++i)
    for (int k = 0; k < 2; ++k) {
      const int64_t t0 = MonotonicUs();
      const xvfb::Run r =
          xvfb::RunProgram({game, "--renderer", k ? "soft" : "gl", "--exit-after-frames", "1"}, GameEnv(x), 20000);
      long long first = -1;
      if (std::sscanf(r.out.c_str(), "first frame at %lld us", &first) != 1 || first < t0) {
        error = "no first frame reported";
        return false;
      }
      times[k].push_back(static_cast<double>(first - t0) / 1000.0);
    }
  for (auto& t : times) std::sort(t.begin(), t.end());
  gl = times[0][times[0].size() / 2];
  soft = times[1][times[1].size() / 2];
  return true;
}

MatchFigures PlayMatch(const xvfb::Server& x, const char* renderer, int seconds) {
  MatchFigures m;
  const std::string game = Sibling("neonrally");
  const auto env = GameEnv(x);
  xvfb::Child child = xvfb::Spawn({game, "--renderer", renderer, "--stats"}, env);
  const auto tap = [&] { xvfb::RunProgram({"xdotool", "key", "space"}, {{"DISPLAY", x.display()}}, 5000); };
  const auto step = [&](const char* what, const std::function<bool(const Look&)>& want) {
    if (m.error.empty() && !WaitForScreen(x, want, 20000)) m.error = std::string(renderer) + ": no " + what;
  };
  step("intro", [](const Look& l) { return l.words > 7800 && l.onePlayerRed < 120; });
  if (m.error.empty()) tap();
  step("title", [](const Look& l) { return l.onePlayerRed > 1200; });
  if (m.error.empty()) {
    tap();  // 1 Player
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    tap();  // 7 points
  }
  step("ready overlay", [](const Look& l) { return l.readyYellow > 800 && l.onePlayerRed < 120; });
  if (m.error.empty()) {
    const double c0 = CpuSecondsOf(child.pid), s0 = CpuSecondsOf(x.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    m.cpu = (CpuSecondsOf(child.pid) - c0) / wall;
    m.serverCpu = (CpuSecondsOf(x.pid()) - s0) / wall;
  }
  // The game's own high-water mark: wait4's would also count this
  // process's, whose memory a spawned child starts out in.
  long hwmKb = 0;
  const std::string proc = xvfb::ReadFile("/proc/" + std::to_string(child.pid) + "/status");
  if (const size_t at = proc.find("VmHWM:"); at != std::string::npos)
    hwmKb = std::strtol(proc.c_str() + at + 6, nullptr, 10);
  m.peakRssMb = static_cast<double>(hwmKb) / 1024.0;
  kill(child.pid, SIGTERM);
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while ((got = wait4(child.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (got != child.pid) {
    kill(child.pid, SIGKILL);
    wait4(child.pid, &status, 0, &usage);
  }
  const std::string err = xvfb::ReadFile(child.errPath);
  std::remove(child.outPath.c_str());
  std::remove(child.errPath.c_str());
  long frames = 0;
  const size_t at = err.find("neonrally: ");
  if (m.error.empty() &&
      (at == std::string::npos || std::sscanf(err.c_str() + at, "neonrally: %ld frames, %lf frames/s", &frames, &m.fps) != 2))
    m.error = std::string(renderer) + ": no --stats figures";
  // Over the whole run, start-up and menus included: what a frame costs
  // whatever rate the machine's load allowed.
  const auto inSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  if (frames > 0) m.cpuPerFrameMs = (inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime)) * 1e3 / static_cast<double>(frames);
  return m;
}

void MatchOnXvfb(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  xvfb::Server* x = ServerOrSkip(state, w, h);
  if (!x) return;
  if (!xvfb::Installed("xdotool")) {
    state.SkipWithError("xdotool is not installed");
    return;
  }
  MatchFigures gl, soft;
  double load = 0, glFirst = 0, softFirst = 0;
  for (auto _ : state) {
    std::string error;
    if (!FirstFrames(*x, 7, glFirst, softFirst, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    gl = PlayMatch(*x, "gl", 20);
    soft = PlayMatch(*x, "soft", 20);
    gl.firstFrameMs = glFirst;
    soft.firstFrameMs = softFirst;
    // How busy the machine was meanwhile: other processes' work slows both.
    std::sscanf(xvfb::ReadFile("/proc/loadavg").c_str(), "%lf", &load);
  }
  for (const MatchFigures* m : {&gl, &soft})
    if (!m->error.empty()) {
      state.SkipWithError(m->error.c_str());
      return;
    }
  state.counters["loadavg_1min"] = load;
  state.counters["gl_cpu_pct"] = gl.cpu * 100;
  state.counters["soft_cpu_pct"] = soft.cpu * 100;
  state.counters["cpu_soft_to_gl"] = soft.cpu / gl.cpu;
  state.counters["gl_cpu_ms_per_frame"] = gl.cpuPerFrameMs;
  state.counters["soft_cpu_ms_per_frame"] = soft.cpuPerFrameMs;
  state.counters["gl_xserver_cpu_pct"] = gl.serverCpu * 100;
  state.counters["soft_xserver_cpu_pct"] = soft.serverCpu * 100;
  state.counters["gl_fps"] = gl.fps;
  state.counters["soft_fps"] = soft.fps;
  state.counters["gl_first_ms"] = gl.firstFrameMs;
  state.counters["soft_first_ms"] = soft.firstFrameMs;
  state.counters["first_soft_to_gl"] = soft.firstFrameMs / gl.firstFrameMs;
  state.counters["gl_rss_mb"] = gl.peakRssMb;
  state.counters["soft_rss_mb"] = soft.peakRssMb;
  state.counters["rss_soft_to_gl"] = soft.peakRssMb / gl.peakRssMb;
}
BENCHMARK(MatchOnXvfb)
    ->Name("Present/match")
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
