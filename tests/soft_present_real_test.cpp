// SPDX-License-Identifier: Zlib
// The software presentation on a real X server: a private Xvfb at 1280 x
// 720 (bars left and right, a scale of 1.5) with Mesa, whose OpenGL is
// llvmpipe. The X screen must show the software rasterizer's picture of a
// game frame letterboxed as OpenGL shows it; the game must choose the soft
// path there by itself and say why; and a broken OpenGL driver must leave
// a game that plays in software after one line, instead of Xlib's exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/automation.h"
#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"
#include "platform/render/soft_raster.h"
#include "platform/sdl/soft_window.h"
#include "shell/neonrally.h"
#include "xvfb_fixture.h"

namespace {

constexpr int kScreenW = 1280, kScreenH = 720;
const std::string kGame = NR_BINARY_DIR "/neonrally";

// Keeps the commands of one presented frame.
class OneFrame final : public nr::FrameObserver {
 public:
  explicit OneFrame(long frame) : frame_(frame) {}
  void beforePresent(long frame, const std::vector<nr::DrawCmd>& commands) override {
    if (frame == frame_) kept = commands;
  }
  void afterPresent(long) override {}
  std::vector<nr::DrawCmd> kept;

 private:
  long frame_;
};

int Diff(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

bool Bright(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) > 150; }

class SoftPresentation : public xvfb::DisplayTest {
 protected:
  static void SetUpTestSuite() { suite_.start(kScreenW, kScreenH); }
  static void TearDownTestSuite() { suite_.stop(); }
  void SetUp() override {
    need();
    if (IsSkipped()) return;
    useServer(suite_);
    if (HasFatalFailure()) return;
    openHere();
    // The choice must come from the X server, not from this hint.
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }
  void TearDown() override {
    nr::UninstallBackend();
    xvfb::DisplayTest::TearDown();
  }
  // A game's, with OpenGL left to choose for itself.
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    more.emplace("LIBGL_ALWAYS_SOFTWARE", "");
    return gameEnv(std::move(more));
  }

  static xvfb::SuiteServer suite_;
};

xvfb::SuiteServer SoftPresentation::suite_;

TEST_F(SoftPresentation, TheScreenShowsTheRasterizedTitleLetterboxedAsOpenGlShowsIt) {
  // The title screen's commands, from the headless harness.
  OneFrame title(262);
  nr::ReplayOptions o;
  std::string error;
  ASSERT_TRUE(nr::ParseInputScript(xvfb::ReadFile(NR_SOURCE_DIR "/docs/screenshots/menus.txt"), o.events, error));
  o.frames = 263;
  nr::RunReplay(o, NeonRallyMain, &title);
  ASSERT_FALSE(title.kept.empty());
  std::vector<uint8_t> headless(640 * 480 * 4, 0);
  nr::Rasterize(title.kept, headless.data(), 640, 480);

  // What the screen must hold: black, and the picture scaled into the box.
  const nr::Letterbox box = nr::FitPicture(kScreenW, kScreenH, 640, 480);
  ASSERT_EQ(box.x, 160);
  std::vector<uint32_t> image(kScreenW * kScreenH, 0);
  nr::ScalePicture(reinterpret_cast<const uint32_t*>(headless.data()), 640, 480, reinterpret_cast<uint8_t*>(image.data()), kScreenW * 4, box.x, box.y,
                   box.width, box.height);

  std::map<nr::RendererRequest, xvfb::Screen> shown;
  for (const nr::RendererRequest r : {nr::RendererRequest::kSoft, nr::RendererRequest::kGl}) {
    auto b = std::make_unique<nr::SdlBackend>(nr::SdlOptions{.renderer = r});
    nr::SdlBackend* real = b.get();
    nr::InstallBackend(std::move(b));
    Graphics(640, 480, 32, 60, 0);
    for (int i = 0; i < 3; ++i) real->present(title.kept, nr::Input());
    EXPECT_EQ(nr::Automation(*real).softPresentation(), r == nr::RendererRequest::kSoft);
    if (r == nr::RendererRequest::kSoft) {
      EXPECT_EQ(nr::Automation(*real).readPixels(), headless);
    }
    shown[r] = capture();
    EndGraphics();
    nr::UninstallBackend();
  }
  const xvfb::Screen& soft = shown[nr::RendererRequest::kSoft];
  const xvfb::Screen& gl = shown[nr::RendererRequest::kGl];
  ASSERT_EQ(soft.width, kScreenW);
  ASSERT_EQ(soft.height, kScreenH);
  ASSERT_EQ(gl.width, kScreenW);
  long exact = 0, nearGl = 0, lit = 0, barsLit = 0;
  int worst = 0;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const uint8_t* s = soft.at(x, y);
      const uint8_t* want = reinterpret_cast<const uint8_t*>(&image[static_cast<size_t>(y) * kScreenW + x]);
      exact += Diff(s, want) == 0;
      const int d = Diff(s, gl.at(x, y));
      worst = std::max(worst, d);
      nearGl += d <= 8;
      const bool inBox = x >= box.x && x < box.x + box.width;
      lit += inBox && Bright(s);
      barsLit += !inBox && (s[0] | s[1] | s[2]);
    }
  const long all = long{kScreenW} * kScreenH;
  EXPECT_EQ(exact, all) << "the screen is not the scaled picture";
  EXPECT_EQ(barsLit, 0);
  // The title is bright over a good part of the box: not a black screen.
  EXPECT_GT(lit, all / 50);
  // OpenGL's linear blit of its own picture, within eight levels nearly
  // everywhere (the two renderers' pictures agree to that already).
  EXPECT_GE(static_cast<double>(nearGl) / all, 0.995) << "worst difference " << worst;
  RecordProperty("worst_difference_to_opengl", worst);
}

TEST_F(SoftPresentation, TheGameChoosesItsRendererAndSaysWhy) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* says;
  } cases[] = {
      {"auto on Xvfb", {}, {}, "neonrally: renderer soft: the X server offers no direct rendering"},
      {"auto, LIBGL_ALWAYS_SOFTWARE", {}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, "neonrally: renderer soft: LIBGL_ALWAYS_SOFTWARE"},
      {"auto, --renderer auto", {"--renderer", "auto"}, {}, "neonrally: renderer soft: the X server"},
      {"--renderer soft", {"--renderer", "soft"}, {}, "neonrally: renderer soft: --renderer soft"},
      {"--renderer gl", {"--renderer", "gl"}, {}, "neonrally: renderer gl: --renderer gl; OpenGL is llvmpipe"},
      // No OpenGL driver could load: had the soft path touched OpenGL,
      // libGL would complain.
      {"auto with no OpenGL driver", {}, {{"LIBGL_DRIVERS_PATH", "/nonexistent"}}, "neonrally: renderer soft: the X server"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kGame, "--stats", "--exit-after-frames", "5"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const xvfb::Run r = xvfb::RunProgram(argv, env(c.env), 30000);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << c.what << ": status " << r.status << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ":\n" << r.err;
    // Ended after exactly the frames asked for, its figures printed, and the
    // first frame's moment said for whoever times the start-up.
    EXPECT_NE(r.err.find("neonrally: 5 frames, "), std::string::npos) << c.what << ":\n" << r.err;
    EXPECT_EQ(r.out.rfind("first frame at ", 0), 0u) << c.what << ":\n" << r.out;
    if (c.env.count("LIBGL_DRIVERS_PATH")) {
      EXPECT_EQ(r.err.find("libGL"), std::string::npos) << c.what << ":\n" << r.err;
    }
  }
  const xvfb::Run bad = xvfb::RunProgram({kGame, "--renderer", "vulkan"}, env(), 10000);
  EXPECT_TRUE(WIFEXITED(bad.status) && WEXITSTATUS(bad.status) == 2);
  const xvfb::Run help = xvfb::RunProgram({kGame, "--help"}, env(), 10000);
  EXPECT_NE(help.out.find("--renderer auto|gl|soft"), std::string::npos) << help.out;
}

TEST_F(SoftPresentation, ABrokenOpenGlDriverFallsBackToSoftWithOneLine) {
  // Mesa finds no driver; the context creation raises an X error, which
  // Xlib's default handler would answer by ending the process.
  xvfb::Child game = xvfb::Spawn({kGame, "--renderer", "gl"}, env({{"LIBGL_DRIVERS_PATH", "/nonexistent"}}));
  ASSERT_GT(game.pid, 0);
  // The intro's words appear in the box, the bars stay black.
  long lit = 0, barsLit = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && lit < 20000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const xvfb::Screen s = capture();
    lit = barsLit = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const bool inBox = x >= 160 && x < 1120;
        lit += inBox && Bright(s.at(x, y));
        barsLit += !inBox && Bright(s.at(x, y));
      }
  }
  kill(game.pid, SIGTERM);
  const std::optional<int> status = xvfb::Wait(game, 5000);
  const std::string err = xvfb::ReadFile(game.errPath);
  std::remove(game.outPath.c_str());
  std::remove(game.errPath.c_str());
  EXPECT_GT(lit, 20000) << "no picture";
  EXPECT_EQ(barsLit, 0);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status << ": " << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("neonrally: no OpenGL 3.3: ", 0), 0u) << err;
  EXPECT_NE(err.find("; drawing in software\n"), std::string::npos) << err;
}

}  // namespace
