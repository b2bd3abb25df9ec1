// SPDX-License-Identifier: Zlib
// The real backend's parts that need no display: key translation, the
// letterbox, the vertical sync decision, joystick ports, the frame pacer on
// a made-up clock and its figures, and sound through SDL2_mixer (dummy,
// disk and missing audio devices).
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/automation.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/presenter.h"
#include "platform/sound.h"

namespace {

TEST(SdlKeys, TranslatesToTheGameCodesAndIgnoresTheRest) {
  const struct {
    int32_t sdl;
    int game;
  } cases[] = {
      {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32}, {SDLK_LEFT, 37}, {SDLK_UP, 38}, {SDLK_RIGHT, 39},
      {SDLK_DOWN, 40},   {SDLK_a, 65},     {SDLK_q, 81},
      // No code in the game: never delivered, so they cannot alias one.
      {SDLK_z, -1},      {SDLK_m, -1},     {SDLK_0, -1},    {SDLK_9, -1},   {SDLK_RETURN, -1},
      {SDLK_F1, -1},     {SDLK_LSHIFT, -1}, {SDLK_KP_4, -1}, {SDLK_KP_8, -1}, {SDLK_UNKNOWN, -1},
      {SDLK_BACKQUOTE, -1}, {SDLK_DELETE, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(nr::TranslateKey(c.sdl), c.game) << "SDL keycode " << c.sdl;
}

TEST(SdlLetterbox, FitsWithAspectKeptAndCentred) {
  const struct {
    int dw, dh;
    nr::Letterbox want;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1024, 768, {0, 0, 1024, 768}},     // 1.6 exactly
      {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // bars above and below
      {2560, 1600, {213, 0, 2133, 1600}},  // a HiDPI drawable
      {641, 480, {0, 0, 640, 480}},
      {300, 1000, {0, 387, 300, 225}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const nr::Letterbox b = nr::FitPicture(c.dw, c.dh, 640, 480);
    EXPECT_EQ(b.x, c.want.x) << c.dw << "x" << c.dh;
    EXPECT_EQ(b.y, c.want.y) << c.dw << "x" << c.dh;
    EXPECT_EQ(b.width, c.want.width) << c.dw << "x" << c.dh;
    EXPECT_EQ(b.height, c.want.height) << c.dw << "x" << c.dh;
  }
}

TEST(SdlVsync, TriedOnlyWhereTheDisplayRunsAtSixtyHertz) {
  const struct {
    int hz;
    bool vsync;
  } cases[] = {{0, false}, {30, false}, {50, false}, {59, true}, {60, true},
               {61, true}, {75, false}, {120, false}, {144, false}};
  for (const auto& c : cases) EXPECT_EQ(nr::RefreshAllowsVsync(c.hz), c.vsync) << c.hz << " Hz";
}

std::vector<int64_t> Repeat(int64_t us, int n) { return std::vector<int64_t>(static_cast<size_t>(n), us); }

TEST(SdlVsync, KeptOnlyWhenTheFirstSwapsComeAFrameApart) {
  const int n = nr::VsyncProbe::kWarmup + nr::VsyncProbe::kSamples;
  std::vector<int64_t> jittery;
  for (int i = 0; i < n; ++i) jittery.push_back(i % 2 ? 9000 : 24000);  // mean 16.5 ms, never on time
  std::vector<int64_t> fewLate = Repeat(16667, n);
  for (int i : {15, 30, 45}) fewLate[static_cast<size_t>(i)] = 33333;  // the game's own slow frames
  std::vector<int64_t> manyLate = Repeat(16667, n);
  for (int i = 12; i < n; i += 5) manyLate[static_cast<size_t>(i)] = 33333;
  std::vector<int64_t> slowStart = Repeat(16600, n);
  for (int i = 0; i < nr::VsyncProbe::kWarmup; ++i) slowStart[static_cast<size_t>(i)] = 200000;
  const struct {
    const char* what;
    std::vector<int64_t> intervals;
    nr::VsyncProbe::Verdict want;
  } cases[] = {
      {"steady 60 Hz", Repeat(16667, n), nr::VsyncProbe::kWorks},
      {"swaps that do not wait", Repeat(900, n), nr::VsyncProbe::kFails},
      {"a 30 Hz display", Repeat(33333, n), nr::VsyncProbe::kFails},
      {"a 75 Hz display", Repeat(13333, n), nr::VsyncProbe::kFails},
      {"jitter around 60 Hz", jittery, nr::VsyncProbe::kFails},
      {"three slow frames of the game", fewLate, nr::VsyncProbe::kWorks},
      {"every fifth frame a period late", manyLate, nr::VsyncProbe::kFails},
      {"a slow start, then steady", slowStart, nr::VsyncProbe::kWorks},
  };
  for (const auto& c : cases) {
    nr::VsyncProbe probe;
    nr::VsyncProbe::Verdict v = nr::VsyncProbe::kUndecided;
    for (size_t i = 0; i < c.intervals.size(); ++i) {
      v = probe.add(c.intervals[i]);
      if (i + 1 < c.intervals.size()) {
        ASSERT_EQ(v, nr::VsyncProbe::kUndecided) << c.what << " at " << i;
      }
    }
    EXPECT_EQ(v, c.want) << c.what;
    // The verdict is for good.
    EXPECT_EQ(probe.add(c.want == nr::VsyncProbe::kWorks ? 900 : 16667), c.want) << c.what;
  }
}

// Records what the ports deliver.
class Recorder final : public nr::InputSink {
 public:
  void key(int, bool) override {}
  void joyAttached(int port, bool attached) override {
    log.push_back("attach " + std::to_string(port) + (attached ? " on" : " off"));
    axes[port][0] = axes[port][1] = 0;
  }
  void joyAxis(int port, int axis, int raw) override { axes[port][axis] = raw; }
  void joyButton(int port, int button, bool down) override {
    log.push_back("button " + std::to_string(port) + " " + std::to_string(button) + (down ? " down" : " up"));
  }
  std::vector<std::string> log;
  int axes[8][2] = {};
};

TEST(SdlPads, PortsGoToTheLowestFreeOneAndComeBackWhenUnplugged) {
  Recorder in;
  nr::PadPorts ports;
  EXPECT_EQ(ports.attach(40, true, in), 0);
  EXPECT_EQ(ports.attach(41, false, in), 1);
  EXPECT_EQ(ports.attach(41, false, in), -1);  // already on a port: SDL announces opened pads again
  EXPECT_EQ(ports.detach(40, in), 0);
  EXPECT_EQ(ports.portOf(40), -1);
  EXPECT_EQ(ports.portOf(41), 1);  // the other pad keeps its port
  EXPECT_EQ(ports.attach(42, false, in), 0);
  EXPECT_EQ(ports.attach(43, true, in), 2);
  EXPECT_EQ(ports.detach(99, in), -1);
  EXPECT_EQ(ports.attached(), 3);
  EXPECT_TRUE(ports.isController(43));
  EXPECT_FALSE(ports.isController(42));
  for (int32_t d = 44; d < 49; ++d) EXPECT_EQ(ports.attach(d, false, in), d - 41);
  EXPECT_EQ(ports.attach(49, false, in), -1);  // eight ports, all taken
  ports.button(42, 1, true, in);
  ports.button(49, 0, true, in);  // not on a port: nothing
  const std::vector<std::string> want = {
      "attach 0 on", "attach 1 on", "attach 0 off", "attach 0 on", "attach 2 on", "attach 3 on",
      "attach 4 on", "attach 5 on", "attach 6 on", "attach 7 on", "button 0 1 down"};
  EXPECT_EQ(in.log, want);
}

TEST(SdlPads, DpadAndHatReadAsFullDeflectionOverTheStick) {
  Recorder in;
  nr::PadPorts ports;
  ports.attach(7, false, in);
  ports.stick(7, 0, 1200, in);
  ports.stick(7, 1, -900, in);
  ports.stick(7, 2, 5000, in);  // a third axis is not the game's
  EXPECT_EQ(in.axes[0][0], 1200);
  EXPECT_EQ(in.axes[0][1], -900);
  const struct {
    bool l, r, u, d;
    int x, y;
  } cases[] = {
      {true, false, false, false, -32768, -900}, {false, true, false, false, 32767, -900},
      {false, false, true, false, 1200, -32768}, {false, false, false, true, 1200, 32767},
      {false, true, true, false, 32767, -32768}, {true, true, false, false, 1200, -900},
      {false, false, false, false, 1200, -900},
  };
  for (const auto& c : cases) {
    ports.dpad(7, c.l, c.r, c.u, c.d, in);
    EXPECT_EQ(in.axes[0][0], c.x) << c.l << c.r << c.u << c.d;
    EXPECT_EQ(in.axes[0][1], c.y) << c.l << c.r << c.u << c.d;
  }
  // The stick moving under a held d-pad does not show until it is let go.
  ports.dpad(7, true, false, false, false, in);
  ports.stick(7, 0, 300, in);
  EXPECT_EQ(in.axes[0][0], -32768);
  ports.dpad(7, false, false, false, false, in);
  EXPECT_EQ(in.axes[0][0], 300);
}

TEST(SdlPacing, PercentilesByNearestRank) {
  std::vector<double> v;
  for (int i = 1000; i >= 1; --i) v.push_back(i);
  EXPECT_EQ(nr::Percentile(v, 0.5), 500);
  EXPECT_EQ(nr::Percentile(v, 0.99), 990);
  EXPECT_EQ(nr::Percentile(v, 0.999), 999);
  EXPECT_EQ(nr::Percentile(v, 1.0), 1000);
  EXPECT_EQ(nr::Percentile(v, 0.0), 1);
  EXPECT_EQ(nr::Percentile({}, 0.5), 0);
  EXPECT_EQ(nr::Percentile({7}, 0.999), 7);
}

// A made-up machine for the pacer: a clock that moves only when the game
// works, the pacer waits or a swap waits for the retrace. While vertical
// sync is on, a swap waits for the next multiple of `retraceUs` (0: a
// driver that takes the swap interval and ignores it).
class FakeMachine final : public nr::PacingHost {
 public:
  int64_t now = 1000;
  int64_t retraceUs = 0;
  bool vsyncOn = false;
  int64_t lateUs = 0;            // how late each wait wakes
  int64_t waitCpuUs = 0;         // CPU each wait costs
  int waits = 0, stops = 0;
  std::vector<int64_t> shown;    // when each frame went to the display
  int64_t cpuNs = 0;

  int64_t nowUs() override { return now; }
  int64_t waitUntil(int64_t deadlineUs) override {
    ++waits;
    now = std::max(now, deadlineUs) + lateUs;
    cpuNs += waitCpuUs * 1000;
    return now;
  }
  void show() override {
    if (vsyncOn && retraceUs > 0) now = (now / retraceUs + 1) * retraceUs;
    shown.push_back(now);
  }
  void stopVsync() override {
    vsyncOn = false;
    ++stops;
  }
  int64_t threadCpuNs() override { return cpuNs; }
};

TEST(SdlPacing, TheScheduleShowsTheFirstFrameAtOnceThenOnSixtyHertzSlots) {
  FakeMachine m;
  nr::FramePacer pacer(m, false);
  pacer.restart(false);
  // The game's work before each frame: the fourth one overruns two slots.
  for (int64_t work : {5000, 5000, 5000, 40000, 5000}) {
    m.now += work;
    pacer.present(true);
  }
  // Slots k/60 s after the first frame (at 6000), rounded down; a late
  // frame goes out on the first slot still ahead instead of hurrying.
  EXPECT_EQ(m.shown, (std::vector<int64_t>{6000, 22666, 39333, 89333, 106000}));
  EXPECT_FALSE(pacer.vsync());
  EXPECT_EQ(m.stops, 0);
  EXPECT_EQ(pacer.frames(), 5);

  // A display opened again starts a schedule of its own at its first frame.
  m.now = 200000;
  pacer.restart(false);
  for (int i = 0; i < 2; ++i) pacer.present(true);
  EXPECT_EQ(m.shown[5], 200000);
  EXPECT_EQ(m.shown[6], 216666);
}

TEST(SdlPacing, VsyncIsKeptOnlyWhereTheSwapsProveIt) {
  const int decided = 1 + nr::VsyncProbe::kWarmup + nr::VsyncProbe::kSamples;  // the first frame has no interval
  const struct {
    const char* what;
    int64_t retraceUs;
    bool kept;
  } cases[] = {
      {"swaps that wait for a 60 Hz retrace", 16667, true},
      {"a driver that ignores the swap interval", 0, false},
      {"swaps at 75 Hz", 13333, false},
  };
  for (const auto& c : cases) {
    FakeMachine m;
    m.retraceUs = c.retraceUs;
    m.vsyncOn = true;
    nr::FramePacer pacer(m, false);
    pacer.restart(true);
    for (int i = 0; i < decided + 30; ++i) {
      m.now += 3000;  // the game's work
      pacer.present(true);
      if (i + 1 < decided) {
        ASSERT_FALSE(pacer.vsync()) << c.what << ": undecided at frame " << i;
        ASSERT_EQ(m.stops, 0) << c.what << ": undecided at frame " << i;
      }
    }
    EXPECT_EQ(pacer.vsync(), c.kept) << c.what;
    EXPECT_EQ(m.stops, c.kept ? 0 : 1) << c.what;
    if (c.kept) {
      EXPECT_EQ(m.waits, 0) << c.what << ": the swaps alone pace the frames";
    }
    // Never faster than the display, nor than 60 Hz where the swaps do not
    // wait, on trial or after: such a swap is followed by a wait for the
    // rest of the frame time. (It is seen only once made: the first two
    // frames may go out back to back.)
    const int64_t shortest = c.retraceUs > 0 ? c.retraceUs : 16666;
    for (size_t i = 2; i < m.shown.size(); ++i)
      ASSERT_GE(m.shown[i] - m.shown[i - 1], shortest) << c.what << " at frame " << i;
  }
}

TEST(SdlPacing, WithNoDisplayOpenFramesKeepTheSchedule) {
  FakeMachine m;
  m.retraceUs = 16667;
  m.vsyncOn = true;
  nr::FramePacer pacer(m, false);
  pacer.restart(true);
  for (int i = 0; i < 100; ++i) pacer.present(false);
  EXPECT_EQ(m.waits, 100);
  EXPECT_FALSE(pacer.vsync());
  EXPECT_EQ(m.stops, 0);
}

TEST(SdlPacing, ReportsRateIntervalsWakeErrorsAndCost) {
  FakeMachine m;
  m.lateUs = 250;
  m.waitCpuUs = 100;
  nr::FramePacer pacer(m, true);
  pacer.restart(false);
  for (int i = 0; i < 61; ++i) {
    m.now += 4000;
    pacer.present(true);
  }
  const nr::PacingReport r = pacer.report();
  EXPECT_EQ(r.frames, 61);
  EXPECT_DOUBLE_EQ(r.meanRate, 60.0);  // 60 intervals over exactly one second of slots
  // Slots are 16666 or 16667 us apart, two of three the latter.
  EXPECT_DOUBLE_EQ(r.intervalP50, 16.667);
  EXPECT_DOUBLE_EQ(r.intervalP999, 16.667);
  EXPECT_DOUBLE_EQ(r.wakeP50, 0.25);
  EXPECT_DOUBLE_EQ(r.wakeP999, 0.25);
  EXPECT_NEAR(r.pacingCpu, 61 * 100e-6 / (static_cast<double>(m.now) / 1e6), 1e-12);
  EXPECT_FALSE(r.vsync);
  const std::string text = nr::FormatPacing(r);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "neonrally: 61 frames, 60.000 frames/s, pacing by the 60 Hz schedule\n"
            "neonrally: frame interval ms  p50 16.667  p99 16.667  p99.9 16.667\n");

  // Without --stats nothing is collected, but frames are still counted.
  FakeMachine quiet;
  nr::FramePacer plain(quiet, false);
  plain.restart(false);
  for (int i = 0; i < 10; ++i) plain.present(true);
  const nr::PacingReport q = plain.report();
  EXPECT_EQ(q.frames, 10);
  EXPECT_EQ(q.intervalP50, 0);
  EXPECT_EQ(q.wakeP50, 0);
}

TEST(SdlPacing, SleepsEndAheadByTheMedianLatenessOfRecentOnes) {
  const auto margin = [](std::initializer_list<std::pair<int, int64_t>> wakes) {
    nr::SleepMargin m;
    for (const auto& [times, late] : wakes)
      for (int i = 0; i < times; ++i) m.woke(late);
    return m.us();
  };
  EXPECT_EQ(margin({}), 200);
  EXPECT_EQ(margin({{1, 100}}), 120);
  EXPECT_EQ(margin({{3, 100}, {2, 900}}), 120);
  EXPECT_EQ(margin({{2, 100}, {3, 900}}), 920);
  EXPECT_EQ(margin({{5, 0}}), 20);       // never aimed at the deadline itself
  EXPECT_EQ(margin({{5, 9000}}), 2000);  // nor more than 2 ms ahead
  // Only the last 64 wakes count.
  EXPECT_EQ(margin({{64, 900}, {31, 100}}), 920);
  EXPECT_EQ(margin({{64, 900}, {33, 100}}), 120);
  EXPECT_EQ(margin({{64, 900}, {64, 100}}), 120);
}

// ---- Sound -------------------------------------------------------------------

// Sets environment variables for one test and puts them back.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [k, v] : vars) {
      const char* old = std::getenv(k);
      saved_.push_back({k, old ? std::string(old) : std::string(), old != nullptr});
      if (v) setenv(k, v, 1);
      else unsetenv(k);
    }
  }
  ~ScopedEnv() {
    for (const Saved& s : saved_) {
      if (s.had) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

// The real backend with no window: only its sound and clock are used.
class RealSound {
 public:
  RealSound() {
    auto b = std::make_unique<nr::SdlBackend>();
    backend = b.get();
    nr::InstallBackend(std::move(b));
  }
  ~RealSound() { nr::UninstallBackend(); }
  nr::SdlBackend* backend;
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(SdlSound, WithNoDeviceVoicesPlaySilentlyForTheSoundsLength) {
  ScopedEnv env{{"SDL_AUDIODRIVER", "no-such-driver"}};
  RealSound real;
  TSound beep = LoadSound("fixtures/beep50ms.wav");
  EXPECT_FALSE(nr::Automation(*real.backend).audioOpen());
  TChannel ch = AllocChannel();
  TChannel other = AllocChannel();
  const int t0 = MilliSecs();
  PlaySound(beep, ch);
  TChannel fresh = PlaySound(beep);
  EXPECT_TRUE(ChannelPlaying(ch));
  EXPECT_TRUE(ChannelPlaying(fresh));
  EXPECT_FALSE(ChannelPlaying(other));
  ASSERT_TRUE(WaitFor([&] { return !ChannelPlaying(ch) && !ChannelPlaying(fresh); }, 1000));
  EXPECT_GE(MilliSecs() - t0, 50);
  PlaySound(beep, other);
  StopChannel(other);
  EXPECT_FALSE(ChannelPlaying(other));
}

TEST(SdlSound, OverlappingSoundsAllSoundAndChannelsAreTheirOwn) {
  ScopedEnv env{{"SDL_AUDIODRIVER", "dummy"}};
  RealSound real;
  TSound beep = LoadSound("fixtures/beep50ms.wav");
  ASSERT_TRUE(nr::Automation(*real.backend).audioOpen());
  TChannel a = AllocChannel();
  TChannel b = AllocChannel();
  // More at once than the mixer starts with: none may be dropped.
  std::vector<TChannel> fresh;
  for (int i = 0; i < 80; ++i) fresh.push_back(PlaySound(beep));
  PlaySound(beep, a);
  int sounding = 0;
  for (const TChannel& c : fresh) sounding += ChannelPlaying(c);
  EXPECT_EQ(sounding, 80);
  EXPECT_TRUE(ChannelPlaying(a));
  EXPECT_FALSE(ChannelPlaying(b));
  // An allocated channel is not taken by fresh voices.
  StopChannel(a);
  EXPECT_FALSE(ChannelPlaying(a));
  TChannel late = PlaySound(beep);
  EXPECT_FALSE(ChannelPlaying(a));
  EXPECT_TRUE(ChannelPlaying(late));
  EXPECT_TRUE(WaitFor([&] { return !ChannelPlaying(late) && !ChannelPlaying(fresh[0]); }, 3000));
}

TEST(SdlSound, TheDiskDriverRecordsSilenceThenTheSound) {
  const std::string file = "/tmp/nr-disk-audio-" + std::to_string(getpid()) + ".raw";
  {
    ScopedEnv env{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.c_str()}};
    RealSound real;
    TSound beep = LoadSound("fixtures/beep50ms.wav");
    ASSERT_TRUE(nr::Automation(*real.backend).audioOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TChannel ch = PlaySound(beep);
    EXPECT_TRUE(WaitFor([&] { return !ChannelPlaying(ch); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  // 16-bit stereo at 44100 Hz: find the first and last sounding frames.
  const size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, 44100u / 5);
  long first = -1, last = -1;
  for (size_t i = 0; i < frames; ++i) {
    int16_t l, r;
    std::memcpy(&l, &bytes[i * 4], 2);
    std::memcpy(&r, &bytes[i * 4 + 2], 2);
    if (std::abs(l) > 64 || std::abs(r) > 64) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
    }
  }
  ASSERT_GE(first, 0) << "no sound recorded";
  // Played 150 ms after the device opened; the driver's thread writes the
  // file at its own pace and lags behind on a busy machine, so at least one
  // buffer of silence (1024 frames) is all that can be counted on.
  EXPECT_GE(first, 1024) << "sound before it was played";
  const double ms = static_cast<double>(last - first + 1) * 1000.0 / 44100.0;
  EXPECT_GT(ms, 40.0);
  EXPECT_LT(ms, 60.0);
}

}  // namespace
