// SPDX-License-Identifier: Zlib
// The real backend on a real X server: a private Xvfb with Mesa's software
// OpenGL, started and stopped here. Pictures are read back from the X
// screen and from the renderer; keys come from XTest through xdotool.
#include <SDL_events.h>
#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>
#include <SDL_version.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/automation.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"
#include "platform/render/soft_raster.h"
#include "xvfb_fixture.h"

namespace {

const std::string kGame = NR_BINARY_DIR "/neonrally";

class RealDisplay : public xvfb::DisplayTest {
 protected:
  static void SetUpTestSuite() { suite_.start(1024, 768, /*forChildren=*/true); }
  static void TearDownTestSuite() { suite_.stop(); }
  void SetUp() override {
    need();
    if (IsSkipped()) return;
    useServer(suite_);
    if (HasFatalFailure()) return;
    openHere();
  }
  void TearDown() override {
    nr::UninstallBackend();
    xvfb::DisplayTest::TearDown();
  }

  // Installs the real backend and opens the display as the game does.
  nr::SdlBackend* open(nr::SdlOptions options = {}, bool hidden = false) {
    auto b = std::make_unique<nr::SdlBackend>(options);
    nr::SdlBackend* raw = b.get();
    if (hidden) nr::Automation(*raw).hideWindow();
    nr::InstallBackend(std::move(b));
    Graphics(640, 480, 32, 60, 0);
    HideMouse();
    return raw;
  }

  static xvfb::SuiteServer suite_;
};

xvfb::SuiteServer RealDisplay::suite_;

int Diff(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

TEST_F(RealDisplay, FixturePictureShowsWhereItWasDrawnAtTheLetterboxScale) {
  for (const nr::RendererRequest renderer : {nr::RendererRequest::kGl, nr::RendererRequest::kSoft}) {
    SCOPED_TRACE(renderer == nr::RendererRequest::kGl ? "OpenGL" : "software");
    open({.renderer = renderer});
    TImage quads = LoadImage("fixtures/real_quads.png");
    for (int i = 0; i < 3; ++i) {
      Cls();
      SetBlend(SOLIDBLEND);
      DrawImage(quads, 100, 80);
      Flip();
    }
    const xvfb::Screen s = capture();
    ASSERT_EQ(s.width, 1024);
    ASSERT_EQ(s.height, 768);
    // 1024 x 768 is 640 x 480 at 1.6 exactly, with no bars: the 32 x 24
    // picture at (100, 80) covers (160, 128) to (211.2, 166.4).
    int x0 = s.width, y0 = s.height, x1 = -1, y1 = -1;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const uint8_t* p = s.at(x, y);
        if (p[0] + p[1] + p[2] < 96) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    EXPECT_NEAR(x0, 160, 1);
    EXPECT_NEAR(y0, 128, 1);
    EXPECT_NEAR(x1, 211, 1);
    EXPECT_NEAR(y1, 166, 1);
    const struct {
      int x, y;
      uint8_t rgb[3];
    } samples[] = {
        {172, 137, {255, 0, 0}}, {198, 137, {0, 255, 0}}, {172, 157, {0, 0, 255}},
        {198, 157, {255, 255, 0}}, {512, 384, {0, 0, 0}}, {5, 5, {0, 0, 0}}, {1018, 762, {0, 0, 0}},
    };
    for (const auto& c : samples)
      EXPECT_LE(Diff(s.at(c.x, c.y), c.rgb), 8) << "at " << c.x << "," << c.y << ": " << int(s.at(c.x, c.y)[0])
                                                << " " << int(s.at(c.x, c.y)[1]) << " " << int(s.at(c.x, c.y)[2]);
    EndGraphics();
    nr::UninstallBackend();
  }
}

// Keeps the commands of each presented frame.
class Commands final : public nr::FrameObserver {
 public:
  void beforePresent(long, const std::vector<nr::DrawCmd>& commands) override { last = commands; }
  void afterPresent(long) override {}
  std::vector<nr::DrawCmd> last;
};

TEST_F(RealDisplay, OpenGlDrawsWhatTheSoftwareRasterizerDraws) {
  nr::SdlBackend* real = open({.renderer = nr::RendererRequest::kGl}, /*hidden=*/true);
  Commands seen;
  nr::SetFrameObserver(&seen);
  TImage bw = LoadImage("fixtures/bw2.png");
  TImage src = LoadImage("fixtures/src1.png");
  TImage strip = LoadAnimImage("fixtures/strip6.png", 2, 2, 0, 6);
  TImage stripNearest = LoadAnimImage("fixtures/strip6.png", 2, 2, 0, 6, MASKEDIMAGE);
  TImage ring = LoadImage("fixtures/ring5.png");
  TImage rgb = LoadImage("fixtures/rgb3.png");
  TImage quads = LoadImage("fixtures/real_quads.png");
  struct Draw {
    TImage image;
    float x, y;
    int frame;
    float sx, sy, alpha;
    float hx = 0, hy = 0;
  };
  const struct {
    const char* what;
    std::vector<Draw> draws;
  } cases[] = {
      {"a flat colour", {{src, 50.3f, 40.7f, 0, 100, 60, 1}}},
      {"a flat colour at alpha 0.6", {{src, 50.3f, 40.7f, 0, 100, 60, 0.6f}}},
      {"a scaled strip cell, filtered, neighbours must not bleed", {{strip, 300.5f, 200.25f, 4, 37, 23, 1}}},
      {"a strip cell, nearest", {{stripNearest, 20, 300, 2, 10, 10, 1}}},
      {"a ring mirrored about its centre", {{ring, 400, 100, 0, -8, 8, 1, 2.5f, 2.5f}}},
      {"a masked RGB picture", {{rgb, 120.6f, 250, 0, 20, 20, 0.8f}}},
      {"a picture at a fractional place", {{quads, 500.25f, 350.75f, 0, 1, 1, 0.5f}}},
      {"a picture scaled down", {{quads, 10, 10, 0, 0.4f, 0.7f, 1}}},
      {"scale zero draws nothing", {{quads, 200, 200, 0, 0, 1, 1}}},
      {"overlapping draws in order",
       {{src, 100, 100, 0, 200, 150, 1}, {ring, 150, 120, 0, 20, 20, 0.7f}, {strip, 120, 110, 1, 30, 30, 1}}},
  };
  int worst = 0;
  for (int blend = MASKBLEND; blend <= SHADEBLEND; ++blend) {
    for (const auto& c : cases) {
      Cls();
      // A grey ramp underneath, so every blend meets many destinations.
      SetBlend(SOLIDBLEND);
      SetAlpha(1);
      SetScale(320, 480);
      DrawImage(bw, 0, 0);
      SetBlend(blend);
      for (const Draw& d : c.draws) {
        SetScale(d.sx, d.sy);
        SetAlpha(d.alpha);
        SetImageHandle(d.image, d.hx, d.hy);
        DrawImage(d.image, d.x, d.y, d.frame);
        SetImageHandle(d.image, 0, 0);
      }
      SetScale(1, 1);
      Flip();
      const std::vector<uint8_t> gl = nr::Automation(*real).readPixels();
      std::vector<uint8_t> soft(640 * 480 * 4, 0);
      nr::Rasterize(seen.last, soft.data(), 640, 480);
      ASSERT_EQ(gl.size(), soft.size());
      int maxDiff = 0, off = 0, fx = -1, fy = -1;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
          const int d = Diff(&gl[i], &soft[i]);
          if (d > maxDiff) {
            maxDiff = d;
            fx = x;
            fy = y;
          }
          off += d > 2;
        }
      worst = std::max(worst, maxDiff);
      EXPECT_EQ(off, 0) << c.what << ", blend " << blend << ": worst difference " << maxDiff << " at " << fx
                        << "," << fy;
    }
  }
  nr::SetFrameObserver(nullptr);
  RecordProperty("worst_channel_difference", worst);
}

TEST_F(RealDisplay, ConsecutiveDrawsOfOnePictureAndBlendAreOneDrawCall) {
  nr::SdlBackend* real = open({.renderer = nr::RendererRequest::kGl}, /*hidden=*/true);
  TImage star = LoadImage("fixtures/block4.png");
  TImage ring = LoadImage("fixtures/ring5.png");
  // The same file cut two ways shares one texture.
  TImage strip = LoadAnimImage("fixtures/strip6.png", 2, 2, 0, 6);
  TImage stripCells = LoadAnimImage("fixtures/strip6.png", 2, 2, 2, 3);
  const struct {
    const char* what;
    std::function<void()> draw;
    int calls;
  } cases[] = {
      {"202 stars", [&] { for (int i = 0; i < 202; ++i) DrawImage(star, float(i % 640), float(i * 2 % 480)); }, 1},
      {"stars in two blends, in runs",
       [&] {
         for (int i = 0; i < 100; ++i) DrawImage(star, float(i), 5);
         SetBlend(LIGHTBLEND);
         for (int i = 0; i < 100; ++i) DrawImage(star, float(i), 50);
       },
       2},
      {"alternating pictures keep painter's order",
       [&] {
         for (int i = 0; i < 10; ++i) DrawImage(i % 2 ? ring : star, float(i * 10), 5);
       },
       10},
      {"two images of one file", [&] {
         DrawImage(strip, 10, 10, 0);
         DrawImage(stripCells, 20, 10, 1);
         DrawImage(strip, 30, 10, 5);
       }, 1},
      {"draws before the last clear are not drawn",
       [&] {
         for (int i = 0; i < 10; ++i) DrawImage(i % 2 ? ring : star, float(i * 10), 5);
         Cls();
         DrawImage(ring, 5, 5);
       },
       1},
  };
  for (const auto& c : cases) {
    Cls();
    SetBlend(ALPHABLEND);
    c.draw();
    Flip();
    EXPECT_EQ(nr::Automation(*real).lastDrawCalls(), c.calls) << c.what;
  }
}

TEST_F(RealDisplay, KeysFromTheServerReachTheGameAtTheNextFlip) {
  open();
  for (int i = 0; i < 3; ++i) Flip();
  const struct {
    const char* xkey;
    int code;
  } keys[] = {{"Escape", KEY_ESCAPE}, {"space", KEY_SPACE}, {"Left", KEY_LEFT}, {"Up", KEY_UP},
              {"Right", KEY_RIGHT},   {"Down", KEY_DOWN},   {"a", KEY_A},       {"q", KEY_Q}};
  // An event that has reached the game before a frame starts counts in that
  // frame: one Flip after its arrival (given ample time to cross the server)
  // must show it, not a later one.
  const auto arrive = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  for (const auto& k : keys) {
    xdotoolChecked({"keydown", k.xkey});
    arrive();
    Flip();
    EXPECT_TRUE(KeyDown(k.code)) << k.xkey;
    xdotoolChecked({"keyup", k.xkey});
    arrive();
    Flip();
    EXPECT_FALSE(KeyDown(k.code)) << k.xkey;
    EXPECT_EQ(KeyHit(k.code), 1) << k.xkey;
  }
  // Held past the server's auto-repeat delay: still one press.
  xdotoolChecked({"keydown", "space"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  while (std::chrono::steady_clock::now() < until) Flip();
  xdotoolChecked({"keyup", "space"});
  for (int i = 0; i < 30 && KeyDown(KEY_SPACE); ++i) Flip();
  EXPECT_EQ(KeyHit(KEY_SPACE), 1);
}

// Pads through SDL's virtual joysticks, whose events take the same way as a
// real device's: a plain joystick is read raw, its hat as full deflection; a
// game controller through its mapping (south button 0, east 1, the left
// stick's axes 0 and 1, the d-pad as full deflection); a pad plugged in
// after the count takes the next free port.
TEST_F(RealDisplay, PadsReadRawOrThroughTheirMappingOnPortsInOrder) {
#if !SDL_VERSION_ATLEAST(2, 24, 0)
  GTEST_SKIP() << "virtual game controllers need SDL 2.24";
#else
  open();
  ASSERT_EQ(JoyCount(), 0);
  const int plainIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 4, 1);
  ASSERT_GE(plainIndex, 0) << SDL_GetError();
  SDL_VirtualJoystickDesc pad{};
  pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  pad.naxes = 2;
  pad.nbuttons = 6;
  pad.axis_mask = (1u << SDL_CONTROLLER_AXIS_LEFTX) | (1u << SDL_CONTROLLER_AXIS_LEFTY);
  pad.button_mask = (1u << SDL_CONTROLLER_BUTTON_A) | (1u << SDL_CONTROLLER_BUTTON_B) |
                    (1u << SDL_CONTROLLER_BUTTON_DPAD_UP) | (1u << SDL_CONTROLLER_BUTTON_DPAD_DOWN) |
                    (1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT) | (1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad.name = "test pad";
  const int padIndex = SDL_JoystickAttachVirtualEx(&pad);
  ASSERT_GE(padIndex, 0) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(plainIndex));
  ASSERT_TRUE(SDL_IsGameController(padIndex));
  // Handles of our own to move the virtual devices with.
  SDL_Joystick* plain = SDL_JoystickOpen(plainIndex);
  SDL_Joystick* gamepad = SDL_JoystickOpen(padIndex);
  ASSERT_TRUE(plain && gamepad);
  Flip();  // both arrive, in the order they were plugged in
  EXPECT_EQ(JoyX(0), 0.0f);
  EXPECT_EQ(JoyX(1), 0.0f);

  SDL_JoystickSetVirtualAxis(plain, 0, -32768);
  SDL_JoystickSetVirtualAxis(plain, 1, 32767);
  SDL_JoystickSetVirtualButton(plain, 1, SDL_PRESSED);
  // The controller's virtual buttons follow its mask: A, B, then the d-pad.
  SDL_JoystickSetVirtualAxis(gamepad, 0, 32767);
  SDL_JoystickSetVirtualAxis(gamepad, 1, -32768);
  SDL_JoystickSetVirtualButton(gamepad, 1, SDL_PRESSED);  // B, the east button
  Flip();
  EXPECT_EQ(JoyX(0), -1.0f);
  EXPECT_EQ(JoyY(0), 1.0f);
  EXPECT_EQ(JoyHit(1, 0), 1);
  EXPECT_EQ(JoyHit(0, 0), 0);
  EXPECT_EQ(JoyX(1), 1.0f);
  EXPECT_EQ(JoyY(1), -1.0f);
  EXPECT_EQ(JoyHit(1, 1), 1) << "east is button 1";
  EXPECT_EQ(JoyHit(0, 1), 0);

  SDL_JoystickSetVirtualAxis(plain, 0, 0);
  SDL_JoystickSetVirtualAxis(plain, 1, 0);
  SDL_JoystickSetVirtualHat(plain, 0, SDL_HAT_RIGHTUP);
  SDL_JoystickSetVirtualAxis(gamepad, 0, 0);
  SDL_JoystickSetVirtualAxis(gamepad, 1, 0);
  SDL_JoystickSetVirtualButton(gamepad, 0, SDL_PRESSED);  // A, the south button
  SDL_JoystickSetVirtualButton(gamepad, 4, SDL_PRESSED);  // d-pad left
  SDL_JoystickSetVirtualButton(gamepad, 3, SDL_PRESSED);  // d-pad down
  Flip();
  EXPECT_EQ(JoyX(0), 1.0f) << "a hat reads as full deflection";
  EXPECT_EQ(JoyY(0), -1.0f);
  EXPECT_EQ(JoyHit(0, 1), 1) << "south is button 0";
  EXPECT_EQ(JoyX(1), -1.0f) << "the d-pad reads as full deflection";
  EXPECT_EQ(JoyY(1), 1.0f);

  SDL_JoystickSetVirtualHat(plain, 0, SDL_HAT_CENTERED);
  SDL_JoystickSetVirtualButton(gamepad, 4, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(gamepad, 3, SDL_RELEASED);
  Flip();
  EXPECT_EQ(JoyX(0), 0.0f) << "released, the stick is read again";
  EXPECT_EQ(JoyX(1), 0.0f);
  EXPECT_EQ(JoyY(1), 0.0f);

  // Unplugged, the first pad's port falls silent and frees up; the next pad
  // plugged in takes it.
  SDL_JoystickSetVirtualAxis(plain, 0, 32767);
  Flip();
  ASSERT_EQ(JoyX(0), 1.0f);
  SDL_JoystickClose(plain);
  SDL_JoystickDetachVirtual(plainIndex);
  Flip();
  EXPECT_EQ(JoyX(0), 0.0f);
  const int laterIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 2, 0);
  ASSERT_GE(laterIndex, 0) << SDL_GetError();
  SDL_Joystick* later = SDL_JoystickOpen(laterIndex);
  ASSERT_TRUE(later);
  Flip();
  SDL_JoystickSetVirtualAxis(later, 0, 32767);
  Flip();
  EXPECT_EQ(JoyX(0), 1.0f) << "the later pad takes the free port 0";
  SDL_JoystickClose(later);
  SDL_JoystickClose(gamepad);
  // None left behind for later tests in this process.
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
#endif
}

TEST_F(RealDisplay, PresentationKeepsTheSixtyHertzSchedule) {
  open();
  // Xvfb has no vertical retrace (its refresh reads 0), so Flip waits for
  // the 60 Hz schedule: 60 frames take 1000 ms, each 16 or 17 ms apart.
  // The first frame is shown at once and starts the schedule; counting
  // from the second, which waits for its slot, leaves out the first swap.
  EXPECT_FALSE(nr::CurrentBackend().millis() < 0);
  Flip();
  Flip();
  const int t0 = MilliSecs();
  std::vector<int> stamps;
  for (int i = 0; i < 120; ++i) {
    Cls();
    Flip();
    stamps.push_back(MilliSecs());
  }
  EXPECT_FALSE(nr::Automation(static_cast<nr::SdlBackend&>(nr::CurrentBackend())).vsyncInUse());
  // Never ahead of the schedule; behind it only when the machine is busy
  // (a late frame is not caught up), so the typical interval is what holds.
  const int span = stamps.back() - t0;
  EXPECT_GE(span, 1990);
  std::vector<int> gaps;
  for (size_t i = 1; i < stamps.size(); ++i) gaps.push_back(stamps[i] - stamps[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  // How regular the intervals are depends on the machine's load: a figure
  // reported, not asserted (the Pacing benchmarks measure it).
  const int median = gaps[gaps.size() / 2];
  RecordProperty("median_frame_interval_ms", median);
  std::printf("[ pacing ] median frame interval %d ms (the schedule's: 16 or 17)\n", median);
}

// ---- Ending cleanly ------------------------------------------------------------

class RealDisplayDeath : public RealDisplay {
 protected:
  void SetUp() override {
    RealDisplay::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends inside SDL, by exit or by a signal: see xvfb::Spawn.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 0);
  }
};

// Sends `sig` to the process after `ms`, from another thread.
void SignalLater(int sig, int ms) {
  std::thread([sig, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(getpid(), sig);
  }).detach();
}

TEST_F(RealDisplayDeath, SignalsEndTheProgramByThatSignalWithoutACore) {
  const struct {
    int sig;
    bool inFlip;  // else in a busy-wait on the clock, as the exit wait does
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGTERM, false}, {SIGINT, false}};
  for (const auto& c : cases) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          open();
          SignalLater(c.sig, 300);
          for (;;) {
            if (c.inFlip) {
              Cls();
              Flip();
            } else {
              MilliSecs();
            }
          }
        },
        ::testing::KilledBySignal(c.sig), "")
        << "signal " << c.sig << (c.inFlip ? " in Flip" : " in MilliSecs");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    RecordProperty(std::string("signal_") + std::to_string(c.sig) + (c.inFlip ? "_in_flip_ms" : "_in_millisecs_ms"),
                   static_cast<int>(ms.count()));
  }
}

TEST_F(RealDisplayDeath, AWindowCloseRequestExitsWithStatusZero) {
  EXPECT_EXIT(
      {
        open();
        Flip();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        for (int i = 0; i < 3; ++i) Flip();
        std::_Exit(3);  // not reached when the request is honoured
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- The game binary ---------------------------------------------------------

bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; }

TEST(RealDisplayBinary, WithoutADisplayOneLineAndStatusOne) {
  const struct {
    const char* what;
    std::map<std::string, std::string> env;
    const char* mentions;
  } cases[] = {
      {"nothing set", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, "DISPLAY"},
      {"an X display nobody serves",
       {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
       "DISPLAY=:4711"},
      {"a Wayland socket that is not there",
       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "nr-no-such-wayland"}, {"SDL_VIDEODRIVER", ""}},
       "WAYLAND_DISPLAY=nr-no-such-wayland"},
  };
  for (const auto& c : cases) {
    const xvfb::Run r = xvfb::RunProgram({kGame}, c.env, 20000);
    ASSERT_TRUE(WIFEXITED(r.status)) << c.what << ": not a normal exit, status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << c.what;
    EXPECT_TRUE(OneLine(r.err)) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("neonrally: no display: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

TEST(RealDisplayBinary, OptionsHelpVersionAndRefusal) {
  const xvfb::Run help = xvfb::RunProgram({kGame, "--help"}, {}, 10000);
  EXPECT_TRUE(WIFEXITED(help.status) && WEXITSTATUS(help.status) == 0);
  // Every key, and the way out.
  for (const char* s : {"--windowed", "--stats", "-h, --help", "-V, --version", "LEFT, RIGHT", "UP, DOWN", "Q, A",
                        "joystick 2", "SPACE", "ESC", "Back To Menu", "Exit Game", "close the window"})
    EXPECT_NE(help.out.find(s), std::string::npos) << s;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  const xvfb::Run shortHelp = xvfb::RunProgram({kGame, "-h"}, {}, 10000);
  EXPECT_TRUE(WIFEXITED(shortHelp.status) && WEXITSTATUS(shortHelp.status) == 0);
  EXPECT_EQ(shortHelp.out, help.out);
  for (const char* v : {"--version", "-V"}) {
    const xvfb::Run version = xvfb::RunProgram({kGame, v}, {}, 10000);
    EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0) << v;
    EXPECT_EQ(version.out, std::string("neonrally ") + NR_VERSION + "\n") << v;
  }
  for (const char* bad : {"--fullscreen", "-x", "-v", "-H", "windowed", "--stats=1"}) {
    const xvfb::Run r = xvfb::RunProgram({kGame, bad}, {{"DISPLAY", ""}}, 10000);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2) << bad;
    EXPECT_NE(r.err.find(bad), std::string::npos) << bad;
    EXPECT_NE(r.err.find(help.out), std::string::npos) << bad << ": the help text is not with the refusal";
  }
}

}  // namespace

// ---- The whole game, driven by keys on the X server ----------------------------

namespace {

// What the X screen shows, measured in regions of the 640 x 480 picture
// (scaled by 1.6 onto the 1024 x 768 screen).
struct Look {
  int words = 0;    // bright pixels where the intro's words and the title stand
  int leftSide = 0; // bright pixels along the left edge (title text, the left paddle)
  int onePlayer = 0, twoPlayers = 0, exitGame = 0;  // red in the main menu's three boxes
  int ready = 0;    // yellow of the ready/start overlay
  int backToMenu = 0;  // red of the pause menu's highlighted Back To Menu
  double leftPaddleY = 0;  // mean height of the bright pixels along the left edge

  bool intro() const { return words > 20000 && leftSide < 300 && onePlayer < 300; }
  bool title() const { return onePlayer > 3000 && twoPlayers < 500; }
  bool twoPlayersLit() const { return twoPlayers > 3000 && onePlayer < 500; }
  bool exitLit() const { return exitGame > 3000 && twoPlayers < 500; }
  bool readyOverlay() const { return ready > 2000 && onePlayer < 300; }
  bool paused() const { return backToMenu > 1000; }
};

Look Measure(const xvfb::Screen& s) {
  Look l;
  auto each = [&](int x0, int y0, int x1, int y1, auto&& f) {
    for (int y = y0 * 8 / 5; y < y1 * 8 / 5 && y < s.height; ++y)
      for (int x = x0 * 8 / 5; x < x1 * 8 / 5 && x < s.width; ++x) f(s.at(x, y), y);
  };
  auto bright = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 150; };
  auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 130; };
  auto yellow = [](const uint8_t* p) { return p[0] > 170 && p[1] > 140 && p[2] < 110; };
  each(10, 60, 600, 300, [&](const uint8_t* p, int) { l.words += bright(p); });
  each(70, 320, 230, 400, [&](const uint8_t* p, int) { l.onePlayer += red(p); });
  each(240, 320, 400, 400, [&](const uint8_t* p, int) { l.twoPlayers += red(p); });
  each(410, 320, 570, 400, [&](const uint8_t* p, int) { l.exitGame += red(p); });
  each(240, 250, 400, 330, [&](const uint8_t* p, int) { l.ready += yellow(p); });
  each(60, 240, 230, 265, [&](const uint8_t* p, int) { l.backToMenu += red(p); });
  double sumY = 0;
  each(15, 100, 50, 440, [&](const uint8_t* p, int y) {
    if (!bright(p)) return;
    ++l.leftSide;
    sumY += y;
  });
  l.leftPaddleY = l.leftSide ? sumY / l.leftSide : 0;
  return l;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

class RealDisplayGame : public RealDisplay {
 protected:
  void TearDown() override {
    if (game_.pid > 0) {
      kill(game_.pid, SIGKILL);
      xvfb::Wait(game_, 5000);
    }
    if (!game_.outPath.empty()) {
      unlink(game_.outPath.c_str());
      unlink(game_.errPath.c_str());
    }
    RealDisplay::TearDown();
  }
  void start(const std::map<std::string, std::string>& env) {
    game_ = xvfb::Spawn({kGame}, gameEnv(env));
    ASSERT_GT(game_.pid, 0);
  }
  Look look() { return Measure(capture()); }
  // Polls the screen until `want` holds; false after `ms`.
  bool waitFor(const std::function<bool(const Look&)>& want, int ms, Look* seen = nullptr) {
    const int64_t until = NowMs() + ms;
    Look l;
    do {
      l = look();
      if (want(l)) break;
    } while (NowMs() < until);
    if (seen) *seen = l;
    return want(l);
  }
  // Held for a few frames, as a finger does (an instant tap has a test of
  // its own).
  // Pressed and released by one xdotool, 30 ms apart: two processes would
  // leave the key down for as long as the second one takes to start, which
  // on a busy machine outlasts a menu's repeat delay and steps it twice.
  void key(const char* k) { xdotoolChecked({"key", "--delay", "30", k}); }
  void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // From the start of the program to the first frame of a match.
  void intoAMatch() {
    Look l;
    ASSERT_TRUE(waitFor([](const Look& x) { return x.intro(); }, 8000, &l)) << "no intro: words " << l.words;
    pause(500);
    key("space");
    ASSERT_TRUE(waitFor([](const Look& x) { return x.title(); }, 4000, &l))
        << "no title: 1 Player red " << l.onePlayer << ", 2 Players red " << l.twoPlayers;
    pause(300);
    key("space");  // 1 Player
    pause(400);
    key("space");  // 7 points, the highlighted length
    ASSERT_TRUE(waitFor([](const Look& x) { return x.readyOverlay(); }, 4000, &l)) << "no ready: " << l.ready;
  }
  std::string errors() const { return xvfb::ReadFile(game_.errPath); }

  xvfb::Child game_;
};

// The taskbar and the window switcher show the game's own icon on either
// way of drawing, and the desktop entry names the window's class, so that a
// desktop ties the running window to its entry.
TEST_F(RealDisplayGame, TheWindowCarriesTheIconAndTheClassTheDesktopEntryNames) {
  need({"xdotool", "xprop"});
  if (IsSkipped()) return;
  const std::string entry = xvfb::ReadFile(NR_SOURCE_DIR "/data/io.github.neonrally.NeonRally.desktop");
  const size_t at = entry.find("\nStartupWMClass=");
  ASSERT_NE(at, std::string::npos) << "the desktop entry names no window class";
  const std::string wmClass = entry.substr(at + 16, entry.find('\n', at + 1) - at - 16);
  for (const char* renderer : {"soft", "gl"}) {
    SCOPED_TRACE(renderer);
    game_ = xvfb::Spawn({kGame, "--windowed", "--renderer", renderer}, gameEnv());
    ASSERT_GT(game_.pid, 0);
    const xvfb::Run found = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Neon Rally$"});
    ASSERT_TRUE(WIFEXITED(found.status) && WEXITSTATUS(found.status) == 0) << "no window: " << found.err;
    const std::string window = found.out.substr(0, found.out.find('\n'));
    const xvfb::Run props =
        xvfb::RunProgram({"xprop", "-id", window, "WM_CLASS", "_NET_WM_ICON"}, {{"DISPLAY", server_->display()}}, 10000);
    EXPECT_NE(props.out.find("WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\""), std::string::npos)
        << props.out.substr(0, 200);
    EXPECT_NE(props.out.find("_NET_WM_ICON(CARDINAL) = \tIcon (64 x 64):"), std::string::npos)
        << props.out.substr(0, 200);
    kill(game_.pid, SIGTERM);
    ASSERT_TRUE(xvfb::Wait(game_, 5000).has_value());
    game_.pid = -1;
  }
}

TEST_F(RealDisplayGame, FromTheIntroThroughAMatchAndThePauseMenuToExit) {
  // Once with a sound device, once with none: the game must play the same.
  for (const char* audio : {"dummy", "no-such-audio-driver"}) {
    SCOPED_TRACE(std::string("audio driver ") + audio);
    start({{"SDL_AUDIODRIVER", audio}});
    Look l;
    ASSERT_TRUE(waitFor([](const Look& x) { return x.intro(); }, 8000, &l)) << "no intro: words " << l.words;
    pause(700);
    ASSERT_TRUE(look().intro());
    // The intro would go on for five seconds more: SPACE cuts it short.
    key("space");
    const int64_t skipped = NowMs();
    ASSERT_TRUE(waitFor([](const Look& x) { return x.title(); }, 4000, &l))
        << "no title with 1 Player highlighted: red " << l.onePlayer << " / " << l.twoPlayers;
    RecordProperty("intro_skip_to_title_ms", static_cast<int>(NowMs() - skipped));

    pause(300);
    key("space");
    pause(400);
    key("space");
    ASSERT_TRUE(waitFor([](const Look& x) { return x.readyOverlay(); }, 4000, &l)) << "no ready: " << l.ready;
    // Play is released when the overlay is gone.
    ASSERT_TRUE(waitFor([](const Look& x) { return x.ready < 1000; }, 8000, &l)) << "ready stays: " << l.ready;
    const double before = look().leftPaddleY;
    xdotoolChecked({"keydown", "Down"});
    pause(600);
    const double during = look().leftPaddleY;
    xdotoolChecked({"keyup", "Down"});
    EXPECT_GT(during, before + 15) << "the left paddle did not move down";

    key("Escape");
    ASSERT_TRUE(waitFor([](const Look& x) { return x.paused(); }, 3000, &l)) << "no pause menu: " << l.backToMenu;
    pause(300);
    key("space");  // Back To Menu, highlighted first
    ASSERT_TRUE(waitFor([](const Look& x) { return x.title(); }, 3000, &l)) << "not back at the title";

    // Each step seen on the screen before the next key, so that a slow
    // frame (under the sanitizers) cannot swallow one.
    pause(400);
    key("Right");
    ASSERT_TRUE(waitFor([](const Look& x) { return x.twoPlayersLit(); }, 3000, &l)) << "2 Players not lit";
    pause(300);
    key("Right");
    ASSERT_TRUE(waitFor([](const Look& x) { return x.exitLit(); }, 3000, &l)) << "Exit Game not lit";
    pause(100);
    // From before the key is sent: the game may see it before xdotool returns.
    const int64_t confirmed = NowMs();
    key("space");  // Exit Game
    const std::optional<int> status = xvfb::Wait(game_, 5000);
    const int64_t took = NowMs() - confirmed;
    ASSERT_TRUE(status.has_value()) << "still running 5 s after Exit Game";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << ": " << errors();
    EXPECT_GE(took, 800);
    RecordProperty("exit_game_to_exit_ms", static_cast<int>(took));
    // Without a device, the game's one line saying it plays silently.
    const std::string said = errors();
    if (std::string(audio) == "dummy") EXPECT_EQ(said, "");
    else EXPECT_EQ(said.find("neonrally: no sound device ("), 0u) << said;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST_F(RealDisplayGame, AnInstantTapOfAnArrowMovesTheTitleHighlight) {
  start({{"SDL_AUDIODRIVER", "dummy"}});
  Look l;
  ASSERT_TRUE(waitFor([](const Look& x) { return x.intro(); }, 8000, &l)) << "no intro: words " << l.words;
  pause(500);
  key("space");
  ASSERT_TRUE(waitFor([](const Look& x) { return x.title(); }, 4000, &l)) << "no title";
  pause(400);
  // Down and up in one go: both events reach the game between two frames.
  xdotoolChecked({"key", "--delay", "0", "Right"});
  ASSERT_TRUE(waitFor([](const Look& x) { return x.twoPlayersLit(); }, 3000, &l)) << "the tap was lost";
  pause(400);
  EXPECT_TRUE(look().twoPlayersLit()) << "one tap, one step";
  xdotoolChecked({"key", "--delay", "0", "Left"});
  EXPECT_TRUE(waitFor([](const Look& x) { return x.title(); }, 3000, &l)) << "the tap back was lost";
}

TEST_F(RealDisplayGame, SigtermDuringAMatchEndsItByTheSignal) {
  start({{"SDL_AUDIODRIVER", "dummy"}});
  intoAMatch();
  pause(1500);
  const int64_t sent = NowMs();
  kill(game_.pid, SIGTERM);
  const std::optional<int> status = xvfb::Wait(game_, 5000);
  const int64_t took = NowMs() - sent;
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  EXPECT_FALSE(WCOREDUMP(*status));
  RecordProperty("sigterm_to_exit_ms", static_cast<int>(took));
}

TEST_F(RealDisplayGame, TheDiskAudioDriverHearsTheMenuSoundAndTheReadyBeepAndSilenceBefore) {
  const std::string file = "/tmp/nr-game-audio-" + std::to_string(getpid()) + ".raw";
  start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}});
  Look l;
  ASSERT_TRUE(waitFor([](const Look& x) { return x.intro(); }, 8000, &l));
  pause(500);
  key("space");  // also silences the intro's sound
  ASSERT_TRUE(waitFor([](const Look& x) { return x.title(); }, 4000, &l));
  pause(800);
  const long atMenuKey = FileSize(file);
  key("Right");  // the menu sound
  pause(700);
  key("Left");
  pause(700);
  key("space");  // 1 Player
  pause(800);
  const long atLengthKey = FileSize(file);
  key("space");  // 7 points: the match begins, its first beep 800 ms later
  pause(2000);
  kill(game_.pid, SIGTERM);
  xvfb::Wait(game_, 5000);
  const std::string pcm = xvfb::ReadFile(file);
  std::remove(file.c_str());

  // 16-bit stereo at 44100 Hz, in real time: a byte offset is a time.
  constexpr double kBytesPerMs = 44100.0 * 4 / 1000;
  auto loudest = [&](long at, int fromMs, int toMs) {
    const long b0 = std::max(0L, at + static_cast<long>(fromMs * kBytesPerMs)) / 4 * 4;
    const long b1 = std::min(static_cast<long>(pcm.size()), at + static_cast<long>(toMs * kBytesPerMs)) / 4 * 4;
    int peak = 0;
    for (long b = b0; b + 1 < b1; b += 2) {
      int16_t v;
      std::memcpy(&v, pcm.data() + b, 2);
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
  };
  ASSERT_GT(atMenuKey, 0);
  ASSERT_GT(static_cast<long>(pcm.size()), atLengthKey + static_cast<long>(1600 * kBytesPerMs));
  EXPECT_LT(loudest(atMenuKey, -400, -20), 64) << "sound on the title before any key";
  EXPECT_GT(loudest(atMenuKey, 0, 300), 1000) << "no menu sound";
  // The confirming sound is a quarter of a second; the beep comes at 800 ms.
  EXPECT_LT(loudest(atLengthKey, -300, -20), 64) << "sound before the match-length confirmation";
  EXPECT_LT(loudest(atLengthKey, 400, 750), 64) << "sound between the confirmation and the beep";
  EXPECT_GT(loudest(atLengthKey, 850, 1500), 1000) << "no ready beep";
}

// ---- The desktop's keys, a lost display, a main thread that stops --------------

namespace {

const std::string kStall = NR_BINARY_DIR "/neonrally_stall";

// Polls `f` every 50 ms until it holds; false after `ms`.
bool Within(int ms, const std::function<bool()>& f) {
  const int64_t until = NowMs() + ms;
  do {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (NowMs() < until);
  return f();
}

// A program's standard output, or nullopt when it failed.
std::optional<std::string> Output(const xvfb::Run& r) {
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) return std::nullopt;
  return r.out;
}

// The first window id xdotool prints, or "".
std::string FirstLine(const std::optional<std::string>& out) {
  return out ? out->substr(0, out->find('\n')) : "";
}

}  // namespace

TEST_F(RealDisplay, ASignalEndsAProgramWhoseMainThreadStoppedAnswering) {
  const struct {
    const char* mode;
    int sig;
  } cases[] = {{"wait", SIGTERM}, {"spin", SIGINT}, {"masked", SIGTERM}, {"masked", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ", signal " + std::to_string(c.sig));
    xvfb::Child child = xvfb::Spawn({kStall, c.mode}, {{"DISPLAY", server_->display()},
                                                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                       {"SDL_AUDIODRIVER", "dummy"},
                                                       {"LSAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_GT(child.pid, 0);
    const bool stalled = Within(20000, [&] { return xvfb::ReadFile(child.outPath) == "stalled\n"; });
    if (stalled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t sent = NowMs();
      kill(child.pid, c.sig);
      // A hang guard, not a measure: the watchdog's second is reported below.
      const std::optional<int> status = xvfb::Wait(child, 8000);
      const int64_t took = NowMs() - sent;
      ASSERT_TRUE(status.has_value()) << "still running 8 s after the signal";
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.sig) << "status " << *status;
      EXPECT_FALSE(WCOREDUMP(*status));
      std::printf("[ watchdog ] %s, signal %d: ended %lld ms after the signal\n", c.mode, c.sig,
                  static_cast<long long>(took));
      RecordProperty(std::string("watchdog_ms_") + c.mode + "_" + std::to_string(c.sig), static_cast<int>(took));
    } else {
      xvfb::Wait(child, 0);
      ADD_FAILURE() << "the program never stalled: " << xvfb::ReadFile(child.errPath);
    }
    unlink(child.outPath.c_str());
    unlink(child.errPath.c_str());
  }
}

// The game on a private X server of its own, which the test may end.
class RealDisplayOwnServer : public RealDisplayGame {
 protected:
  void SetUp() override {
    RealDisplayGame::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startServer(1024, 768);
    if (HasFatalFailure()) return;
    setenv("DISPLAY", own_.display().c_str(), 1);
  }
  void TearDown() override {
    if (suite_.server) setenv("DISPLAY", suite_.server->display().c_str(), 1);
    for (xvfb::Child& c : others_) {
      if (c.pid > 0) {
        kill(c.pid, SIGKILL);
        xvfb::Wait(c, 5000);
      }
      unlink(c.outPath.c_str());
      unlink(c.errPath.c_str());
    }
    RealDisplayGame::TearDown();  // the server of its own ends last
  }
  void other(const std::vector<std::string>& argv) {
    others_.push_back(xvfb::Spawn(argv, {{"DISPLAY", own_.display()}}));
    ASSERT_GT(others_.back().pid, 0) << argv[0];
  }
  std::vector<xvfb::Child> others_;
};

TEST_F(RealDisplayOwnServer, KillingTheXServerUnderAMatchEndsItWithOneLineAndStatusOne) {
  start({{"SDL_AUDIODRIVER", "dummy"}});
  intoAMatch();
  pause(1500);
  const int64_t killed = NowMs();
  own_.stop(SIGKILL);  // as a crashed X server goes
  const std::optional<int> status = xvfb::Wait(game_, 8000);
  const int64_t took = NowMs() - killed;
  ASSERT_TRUE(status.has_value()) << "still running 8 s after the X server died";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  const std::string err = errors();
  EXPECT_TRUE(OneLine(err)) << err;
  EXPECT_EQ(err.rfind("neonrally: lost the display: ", 0), 0u) << err;
  std::printf("[ display ] the game ended %lld ms after its X server was killed\n", static_cast<long long>(took));
  RecordProperty("display_loss_to_exit_ms", static_cast<int>(took));
}

TEST_F(RealDisplayOwnServer, UnderAWindowManagerAltTabAndAltF4WorkInFullScreen) {
  if (!xvfb::Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
  if (!xvfb::Installed("xlogo")) GTEST_SKIP() << "xlogo is not installed";
  other({"openbox", "--sm-disable"});
  other({"xlogo"});
  std::string logo;
  // Focus through the window manager's own protocol: it answers once it runs.
  ASSERT_TRUE(Within(10000, [&] {
    logo = FirstLine(Output(xdotool({"search", "--onlyvisible", "--class", "xlogo"})));
    if (logo.empty()) return false;
    xdotool({"windowactivate", logo});
    return FirstLine(Output(xdotool({"getactivewindow"}))) == logo;
  })) << "openbox never gave xlogo the focus";

  start({{"SDL_AUDIODRIVER", "dummy"}});  // full screen, as a player starts it
  std::string game;
  ASSERT_TRUE(Within(10000, [&] {
    game = FirstLine(Output(xdotool({"search", "--onlyvisible", "--name", "Neon Rally"})));
    return !game.empty() && FirstLine(Output(xdotool({"getactivewindow"}))) == game;
  })) << "the game's window never had the focus";
  Look l;
  ASSERT_TRUE(waitFor([](const Look& x) { return x.intro(); }, 8000, &l)) << "no intro: words " << l.words;

  // A keyboard grabbed by the game would swallow these before the window
  // manager saw them.
  ASSERT_TRUE(Output(xdotool({"key", "alt+Tab"})));
  EXPECT_TRUE(Within(3000, [&] { return FirstLine(Output(xdotool({"getactivewindow"}))) == logo; }))
      << "Alt+Tab did not leave the full-screen game";
  ASSERT_TRUE(Output(xdotool({"windowactivate", "--sync", game})));
  ASSERT_TRUE(Within(3000, [&] { return FirstLine(Output(xdotool({"getactivewindow"}))) == game; }));
  pause(300);
  ASSERT_TRUE(Output(xdotool({"key", "alt+F4"})));
  const std::optional<int> status = xvfb::Wait(game_, 5000);
  ASSERT_TRUE(status.has_value()) << "Alt+F4 did not end the full-screen game";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << ": " << errors();
  EXPECT_EQ(errors(), "");
}
