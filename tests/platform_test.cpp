// SPDX-License-Identifier: Zlib
// The platform services as the game relies on them, on the headless backend
// with small fixture pictures whose expected pixels are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sdl/automation.h"
#include "harness/headless.h"
#include "harness/trace_writer.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sound.h"

namespace {

using Pixel = std::array<int, 3>;

// Installs a fresh headless backend; pixel() reads the last presented frame.
class Screen {
 public:
  // Builds the headless backend from a script of input events, each tagged with the frame it
  // arrives in, plus a joystick count. The script's frame-0 events are handed over here, before
  // any Flip: the joystick test reads an axis set in frame 0 without flipping first.
  explicit Screen(std::vector<nr::InputEvent> events = {}, int joysticks = 0) {
    auto b = std::make_unique<nr::HeadlessBackend>(std::move(events), joysticks);
    // The raw pointer is taken before the move: once b is moved into InstallBackend it is empty.
    // The runtime then owns the backend, and backend_ stays usable only until the destructor
    // uninstalls it.
    backend_ = b.get();
    nr::InstallBackend(std::move(b));
    backend_->deliver(0, nr::Input());
  }
  // Tests build a Screen inside their loops. Uninstalling here means each iteration starts on a
  // new backend, with no blend, alpha, scale, clock or random state left over from the one before.
  ~Screen() { nr::UninstallBackend(); }
  // Pixels can only be read after this call: Flip ends the frame, and rasterize copies its picture
  // into rgba_.
  void present() {
    Flip(-1);
    rgba_ = backend_->rasterize();
  }
  // The row stride is fixed at 640 pixels of 4 bytes each. For example, (7, 3) reads bytes (3 *
  // 640 + 7) * 4 = 7708 to 7710.
  Pixel pixel(int x, int y) const {
    const uint8_t* p = &rgba_[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  nr::HeadlessBackend* backend_;

 private:
  // Empty until present() fills it, and replaced whole on each later present().
  std::vector<uint8_t> rgba_;
};

constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kWhite{255, 255, 255};

TEST(PlatformBlend, EachModeOverAKnownDestination) {
  // Source texel (200, 100, 50) with texel alpha 128/255, destination
  // (40, 80, 120). a = texel alpha x global alpha.
  struct Case {
    const char* what;
    int mode;
    float alpha;
    Pixel expected;
  };
  // Worked values for the first row, with a = 128/255 ≈ 0.502. Red is 200 * 0.502 + 40 * 0.498 ≈
  // 120, and blue is 50 * 0.502 + 120 * 0.498 ≈ 85. Shade takes no alpha: 200 * 40 / 255 ≈ 31.4
  // gives 31, and 50 * 120 / 255 ≈ 23.5 gives 24.
  const Case cases[] = {
      {"alpha: src*a + dst*(1-a)", ALPHABLEND, 1.0f, {120, 90, 85}},
      {"alpha at half strength", ALPHABLEND, 0.5f, {80, 85, 102}},
      {"light: dst + src*a", LIGHTBLEND, 1.0f, {140, 130, 145}},
      {"light, alpha 3 draws as 1", LIGHTBLEND, 3.0f, {140, 130, 145}},
      {"mask: a >= 0.5 drawn opaque", MASKBLEND, 1.0f, {200, 100, 50}},
      {"mask: a < 0.5 not drawn", MASKBLEND, 0.5f, {40, 80, 120}},
      {"solid: source replaces", SOLIDBLEND, 0.25f, {200, 100, 50}},
      {"shade: src*dst", SHADEBLEND, 1.0f, {31, 31, 24}},
  };
  // Each case gets a fresh backend, because blend mode and alpha persist between draws and would
  // otherwise carry into the next case.
  for (const Case& c : cases) {
    Screen screen;
    TImage src = LoadImage("fixtures/src1.png");
    TImage dst = LoadImage("fixtures/dst1.png");
    Cls();
    // The destination goes down with SOLIDBLEND, so its texel replaces the cleared black exactly
    // and gives the known (40, 80, 120) under the source.
    SetBlend(SOLIDBLEND);
    DrawImage(dst, 7, 3);
    SetBlend(c.mode);
    SetAlpha(c.alpha);
    DrawImage(src, 7, 3);
    screen.present();
    EXPECT_EQ(screen.pixel(7, 3), c.expected) << c.what;
    EXPECT_EQ(screen.pixel(8, 3), kBlack) << c.what << ": one texel covers one pixel";
  }
}

// Rows of texels blended side by side, unscaled, over a varied ground: each
// pixel is its own texel over its own destination, whatever the row's length
// (the renderer blends neighbouring pixels together), within rounding.
TEST(PlatformBlend, RowsOfTexelsEachBlendOnTheirOwnPixel) {
  // A linear congruential generator with a fixed seed, so the rows are the same on every run. Bits
  // 16 to 23 of the state become each byte. The state is shared by both pictures, so the ground
  // and the texels come out different.
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  auto picture = [&](int w, bool opaque) {
    auto px = std::make_shared<PixelBuffer>();
    px->width = w;
    px->height = 1;
    px->rgba.resize(static_cast<size_t>(w) * 4);
    // The ground is opaque everywhere. The texels get random alpha, so each pixel is checked at
    // its own blend weight.
    for (size_t i = 0; i < px->rgba.size(); ++i) px->rgba[i] = (opaque && i % 4 == 3) ? 255 : next();
    // Texel 0 gets alpha 0, so its a is 0. Both modes must then leave the ground pixel at x = 5
    // unchanged.
    px->rgba[3] = opaque ? 255 : 0;  // a transparent texel among the others
    return px;
  };
  for (const int mode : {ALPHABLEND, LIGHTBLEND}) {
    for (const int w : {2, 3, 7, 16, 17, 33}) {
      Screen screen;
      const auto ground = picture(w, true), texels = picture(w, false);
      TImage g = nr::ImageFromPixels("ground", ground, w, 1, 1, 0);
      TImage t = nr::ImageFromPixels("texels", texels, w, 1, 1, 0);
      Cls();
      SetBlend(SOLIDBLEND);
      DrawImage(g, 5, 2);
      SetBlend(mode);
      SetAlpha(0.75f);
      DrawImage(t, 5, 2);
      screen.present();
      for (int x = 0; x < w; ++x) {
        const uint8_t* s = texels->at(x, 0);
        const uint8_t* d = ground->at(x, 0);
        const float a = s[3] / 255.0f * 0.75f;
        const Pixel got = screen.pixel(5 + x, 2);
        for (int i = 0; i < 3; ++i) {
          // The light blend saturates at 255, like the clamp in LightClampsAtWhite. A tolerance of
          // 1 allows for rounding either way.
          const float want = mode == ALPHABLEND ? s[i] * a + d[i] * (1 - a) : std::min(255.0f, d[i] + s[i] * a);
          EXPECT_NEAR(got[static_cast<size_t>(i)], want, 1.0f)
              << (mode == ALPHABLEND ? "alpha" : "light") << ", row of " << w << ", texel " << x << ", channel " << i;
        }
      }
      // The pixel just past the row still holds Cls's black, which shows the draw covers exactly w
      // pixels.
      EXPECT_EQ(screen.pixel(5 + w, 2), kBlack) << "nothing past the row of " << w;
    }
  }
}

TEST(PlatformBlend, LightClampsAtWhite) {
  Screen screen;
  TImage block = LoadImage("fixtures/block4.png");
  Cls();
  SetBlend(LIGHTBLEND);
  DrawImage(block, 0, 0);
  // Drawing the block a second time adds its colour on top of the first. The sum must stop at
  // white rather than wrap around.
  DrawImage(block, 0, 0);
  screen.present();
  EXPECT_EQ(screen.pixel(1, 1), kWhite);
}

TEST(PlatformDrawing, StatePersistsAndAlphaIsClamped) {
  Screen screen;
  // With only kTraceDraw set, only draws are recorded. Tracing is cleared before reading, so
  // nothing else is appended.
  nr::TextTrace trace(nr::kTraceDraw);
  nr::SetTrace(&trace);
  TImage block = LoadImage("fixtures/block4.png");
  SetBlend(LIGHTBLEND);
  SetAlpha(3);
  SetScale(0.5f, 2);
  DrawImage(block, 1.5f, -2.25f);
  DrawImage(block, 10, 10, 0);  // same state, nothing set in between
  SetAlpha(-1);
  DrawImage(block, 0, 0);
  nr::SetTrace(nullptr);
  // The first field is the frame number, which is 3 in the sound trace after three Flips. Alpha 3
  // is recorded as 1 and alpha -1 as 0, so SetAlpha clamps to [0, 1]. Blend and scale are the same
  // in all three lines because nothing reset them.
  EXPECT_EQ(trace.text(),
            "0\tdraw\tfixtures/block4.png\t0\t1.5\t-2.25\t4\t1\t0.5\t2\t0\t0\n"
            "0\tdraw\tfixtures/block4.png\t0\t10\t10\t4\t1\t0.5\t2\t0\t0\n"
            "0\tdraw\tfixtures/block4.png\t0\t0\t0\t4\t0\t0.5\t2\t0\t0\n");
}

TEST(PlatformDrawing, DisplayOpensWithMaskBlendAlphaOneScaleOne) {
  Screen screen;
  nr::TextTrace trace(nr::kTraceDraw);
  nr::SetTrace(&trace);
  DrawImage(LoadImage("fixtures/block4.png"), 0, 0);
  nr::SetTrace(nullptr);
  EXPECT_EQ(trace.text(), "0\tdraw\tfixtures/block4.png\t0\t0\t0\t1\t1\t1\t1\t0\t0\n");
}

TEST(PlatformDrawing, ScaleAppliesAboutTheHandle) {
  Screen screen;
  TImage block = LoadImage("fixtures/block4.png");
  SetImageHandle(block, 2, 2);
  Cls();
  SetBlend(ALPHABLEND);
  SetScale(2, 2);
  // The handle scales with the picture: the (2, 2) offset becomes 4 at scale 2, so the 8-pixel
  // square starts at 10 - 4 = 6.
  DrawImage(block, 10, 10);  // 8 x 8 centred on (10, 10): pixels 6 ... 13
  screen.present();
  EXPECT_EQ(screen.pixel(6, 6), kWhite);
  EXPECT_EQ(screen.pixel(13, 13), kWhite);
  EXPECT_EQ(screen.pixel(5, 6), kBlack);
  EXPECT_EQ(screen.pixel(14, 13), kBlack);
  EXPECT_EQ(screen.pixel(13, 14), kBlack);
}

TEST(PlatformDrawing, HandleIsPerImageAndNotShared) {
  Screen screen;
  TImage a = LoadImage("fixtures/block4.png");
  // Two loads of the same file are separate images, so setting a's handle leaves b at its default
  // of 0.
  TImage b = LoadImage("fixtures/block4.png");
  SetImageHandle(a, 2, 2);
  EXPECT_EQ(b->handleX, 0);
  EXPECT_EQ(a->handleX, 2);
}

TEST(PlatformDrawing, StripCellsRunLeftToRightThenTopToBottom) {
  Screen screen;
  TImage strip = LoadAnimImage("fixtures/strip6.png", 2, 2, 0, 6);
  EXPECT_EQ(ImageWidth(strip), 2);
  EXPECT_EQ(ImageHeight(strip), 2);
  Cls();
  SetBlend(ALPHABLEND);
  for (int k = 0; k < 6; ++k) DrawImage(strip, static_cast<float>(4 * k), 0, k);
  DrawImage(strip, 40, 0, 6);  // past the last cell: nothing
  screen.present();
  for (int k = 0; k < 6; ++k) {
    // Each cell is a flat red of 40 * (k + 1), so cell 5 reads 240. Cells 4 pixels apart must not
    // bleed into the gap pixel at 4k + 2.
    const Pixel want{40 * (k + 1), 0, 0};
    EXPECT_EQ(screen.pixel(4 * k, 0), want) << "frame " << k;
    EXPECT_EQ(screen.pixel(4 * k + 1, 1), want) << "frame " << k;
    EXPECT_EQ(screen.pixel(4 * k + 2, 0), kBlack) << "frame " << k << " is one cell wide";
  }
  EXPECT_EQ(screen.pixel(40, 0), kBlack);
}

// Where each cell's visible and solid texels lie, against a texel-by-texel
// reading of the picture: cells that straddle 64-texel words, cells cut
// short by the picture's right or bottom edge, a cell wider than it.
TEST(PlatformCells, VisibleAndSolidTexelsOfEveryCell) {
  const struct {
    int w, h, cw, ch;
  } grids[] = {{130, 7, 65, 7}, {100, 20, 33, 10}, {70, 3, 70, 3}, {20, 9, 40, 5}, {200, 4, 1, 4},
               {2300, 2, 1100, 2}};  // cells wider than 1024 texels: past the last block bit
  // Zero appears three times, so about three texels in seven are transparent. Alpha 1 is visible
  // but not solid, and 127 and 128 straddle the solid threshold.
  const uint8_t alphas[] = {0, 0, 0, 1, 127, 128, 255};
  uint32_t seed = 12345;
  for (const auto& g : grids) {
    auto px = std::make_shared<PixelBuffer>();
    px->width = g.w;
    px->height = g.h;
    px->rgba.assign(static_cast<size_t>(g.w) * static_cast<size_t>(g.h) * 4, 200);
    for (size_t i = 3; i < px->rgba.size(); i += 4) {
      seed = seed * 1103515245u + 12345u;
      px->rgba[i] = alphas[(seed >> 16) % 7];
    }
    // With max(1, …), a picture narrower or shorter than one cell still yields one cell. For
    // example, 20 / 40 is 0 and becomes 1 cell across.
    const int across = std::max(1, g.w / g.cw), down = std::max(1, g.h / g.ch);
    TImage img = nr::ImageFromPixels("cells", px, g.cw, g.ch, across * down, 0);
    ASSERT_EQ(img->cellCount, across * down);
    for (int k = 0; k < img->cellCount; ++k) {
      const CellInfo& c = img->cell(k);
      SCOPED_TRACE(testing::Message() << g.w << "x" << g.h << " cut " << g.cw << "x" << g.ch << ", cell " << k);
      ASSERT_EQ(c.x0, (k % across) * g.cw);
      ASSERT_EQ(c.y0, (k / across) * g.ch);
      // The bounds start past both ends, so a cell with no visible texel leaves maxX at -1. That
      // is the case where all four vis fields must be 0.
      int minX = g.cw, minY = g.ch, maxX = -1, maxY = -1;
      for (int y = 0; y < g.ch; ++y) {
        int first = g.cw, last = -1;
        uint64_t blocks = 0;
        for (int x = 0; x < g.cw; ++x) {
          // Texels of a cell that fall outside the picture count as alpha 0: neither visible nor
          // solid.
          const bool inside = c.x0 + x < g.w && c.y0 + y < g.h;
          const uint8_t a = inside ? px->at(c.x0 + x, c.y0 + y)[3] : 0;
          // Solid means alpha of at least 128. Visible, which drives first, last and blocks, means
          // any alpha other than 0.
          ASSERT_EQ(c.solidAt(x, y), a >= 128) << "texel " << x << "," << y;
          if (a == 0) continue;
          first = std::min(first, x);
          last = x;
          // Each bit covers 16 texels: x = 40 sets bit 2, and x = 1050 gives 65, capped to 63.
          blocks |= uint64_t{1} << std::min(x / 16, 63);  // the last bit: every texel from 1008 on
        }
        // An empty row must read as first = cw and last = -1, the same values this loop starts
        // from.
        EXPECT_EQ(c.rowFirst[static_cast<size_t>(y)], first) << "row " << y;
        EXPECT_EQ(c.rowLast[static_cast<size_t>(y)], last) << "row " << y;
        EXPECT_EQ(c.rowBlocks[static_cast<size_t>(y)], blocks) << "row " << y;
        if (last < 0) continue;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y;
      }
      EXPECT_EQ(c.visX, maxX < 0 ? 0 : minX);
      EXPECT_EQ(c.visY, maxX < 0 ? 0 : minY);
      EXPECT_EQ(c.visW, maxX < 0 ? 0 : maxX - minX + 1);
      EXPECT_EQ(c.visH, maxX < 0 ? 0 : maxY - minY + 1);
    }
  }
}

// A picture wider than 1024 texels (past the last bit of a row's block
// mask): every texel is drawn where it belongs, in each blend mode, at
// scale 1 and scaled. Under UBSan this also shows no shift past 63 bits.
TEST(PlatformDrawing, PicturesWiderThan1024TexelsDrawEveryTexel) {
  constexpr Pixel kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
  for (int mode : {MASKBLEND, SOLIDBLEND, ALPHABLEND, LIGHTBLEND}) {
    SCOPED_TRACE(testing::Message() << "blend " << mode);
    Screen screen;
    Graphics(640, 480);
    TImage wide = LoadImage("fixtures/wide1100.png");
    ASSERT_EQ(ImageWidth(wide), 1100);
    Cls();
    SetBlend(mode);
    // The picture must be exactly 1100 texels wide. Pixel 500 is texel 1000, 550 is 1050, 599 is
    // 1099, and 600 is one past the picture.
    DrawImage(wide, -500, 10);  // texel t at x = t - 500
    screen.present();
    EXPECT_EQ(screen.pixel(500, 10), kGreen);
    EXPECT_EQ(screen.pixel(550, 10), kBlue);
    EXPECT_EQ(screen.pixel(599, 10), kYellow);
    EXPECT_EQ(screen.pixel(600, 10), kBlack) << "past the picture";
    // The other texels are transparent. Every mode but SOLIDBLEND must leave them black.
    if (mode != SOLIDBLEND) {
      for (int x : {0, 499, 501, 530, 549, 551, 598}) EXPECT_EQ(screen.pixel(x, 10), kBlack) << "x " << x;
    }
    // Halved: texel t lands around x = t / 2 - 200, filtered.
    Cls();
    SetScale(0.5f, 1);
    // At half scale, texel t lands near t / 2 - 200. Texel 1050 lands at 325 and the transparent
    // texel 1024 at 312.
    DrawImage(wide, -200, 20);
    // The scale goes back to 1 right after the halved draw, so later draws start from unit scale.
    SetScale(1, 1);
    screen.present();
    if (mode != MASKBLEND) {
      EXPECT_GT(screen.pixel(325, 20)[2], 0) << "texel 1050, halved";
    }
    if (mode != SOLIDBLEND) {
      EXPECT_EQ(screen.pixel(312, 20), kBlack) << "transparent texel 1024, halved";
    }
  }
}

// Past 16384 texels a side the rasterizer's fixed-point texel steps would
// overflow: such a picture is refused at load, in one line.
TEST(PlatformDrawingDeathTest, APictureLargerThan16384TexelsASideIsRefusedAtLoad) {
  // The threadsafe style re-runs the test binary to reach the death statement. The statement then
  // runs in a new process, on its own backend.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Screen screen;
        LoadImage("fixtures/wide16385.png");
        std::_Exit(3);  // not reached when refused
      },
      ::testing::ExitedWithCode(70),
      "neonrally: embedded picture \"fixtures/wide16385.png\" is larger than 16384 texels a side");
}

// Every service, and the start of a program, needs a backend installed:
// without one the program stops saying so rather than run unseen.
TEST(PlatformRuntimeDeathTest, TheApiWithoutABackendIsAFatalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* kWhy = "neonrally: no platform backend installed";
  EXPECT_DEATH(
      {
        nr::UninstallBackend();
        Graphics(640, 480, 32, 60, 0);
      },
      kWhy);
  EXPECT_DEATH(
      {
        nr::UninstallBackend();
        (void)MilliSecs();
      },
      kWhy);
  EXPECT_DEATH(
      {
        nr::UninstallBackend();
        Flip(-1);
      },
      kWhy);
}

TEST(PlatformDrawing, PureBlackIsTransparentOnlyInMaskedPicturesWithoutAlpha) {
  Screen screen;
  TImage masked = LoadImage("fixtures/rgb3.png");
  TImage unmasked = LoadImage("fixtures/rgb3.png", FILTEREDIMAGE);
  TImage block = LoadImage("fixtures/block4.png");
  // The fixture has no alpha channel. Its pixels at x = 0 and 2 must be pure black: masked, they
  // leave the white block showing, and loaded with FILTEREDIMAGE they draw black.
  EXPECT_FALSE(masked->pixels->hadAlpha);
  Cls();
  SetBlend(ALPHABLEND);
  DrawImage(block, 0, 0);
  DrawImage(masked, 0, 0);
  DrawImage(block, 0, 2);
  DrawImage(unmasked, 0, 2);
  screen.present();
  EXPECT_EQ(screen.pixel(0, 0), kWhite);
  EXPECT_EQ(screen.pixel(1, 0), (Pixel{10, 20, 30}));
  EXPECT_EQ(screen.pixel(2, 0), kWhite);
  EXPECT_EQ(screen.pixel(0, 2), kBlack);
  EXPECT_EQ(screen.pixel(1, 2), (Pixel{10, 20, 30}));
}

TEST(PlatformDrawing, ScaledPicturesAreFilteredBilinearly) {
  Screen screen;
  TImage filtered = LoadImage("fixtures/bw2.png");
  TImage nearest = LoadImage("fixtures/bw2.png", MASKEDIMAGE);
  Cls();
  SetBlend(ALPHABLEND);
  SetScale(2, 1);
  DrawImage(filtered, 0, 0);
  DrawImage(nearest, 0, 1);
  screen.present();
  // Pixel centres sample at texel u = 0.25, 0.75, 1.25, 1.75; texel centres
  // are at 0.5 and 1.5 and the edges clamp.
  const int want[4] = {0, 64, 191, 255};
  // Worked values for the filtered row. At u = 0.75 the sample is a quarter of the way from texel
  // 0 (0) to texel 1 (255), 63.75, which rounds to 64. At u = 1.25 it is three quarters, 191.25,
  // giving 191. With MASKEDIMAGE, u below 1 takes texel 0 and u from 1 takes texel 1.
  const int wantNearest[4] = {0, 0, 255, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(screen.pixel(x, 0)[0], want[x]) << "x " << x;
    EXPECT_EQ(screen.pixel(x, 1)[0], wantNearest[x]) << "x " << x;
  }
}

TEST(PlatformDrawing, FloatPositionsAreNotRounded) {
  Screen screen;
  TImage bw = LoadImage("fixtures/bw2.png");
  Cls();
  SetBlend(ALPHABLEND);
  SetImageHandle(bw, 0, 0);
  DrawImage(bw, 0.5f, 0);  // covers pixel centres 0.5 and 1.5, not 2.5
  DrawImage(bw, 3, 0);
  screen.present();
  EXPECT_EQ(screen.pixel(0, 0), kBlack);
  // Halfway between 0 and 255 is 127.5, which this expects rounded up to 128.
  EXPECT_EQ(screen.pixel(1, 0)[0], 128) << "u = 1.0 lies halfway between the texel centres";
  EXPECT_EQ(screen.pixel(2, 0), kBlack);
  EXPECT_EQ(screen.pixel(4, 0), kWhite) << "a whole-pixel position samples texels exactly";
}

TEST(PlatformCollide, PixelExactUnderTheCurrentScale) {
  Screen screen;
  TImage block = LoadImage("fixtures/block4.png");
  TImage ring = LoadImage("fixtures/ring5.png");
  TImage a127 = LoadImage("fixtures/alpha127.png");
  TImage a128 = LoadImage("fixtures/alpha128.png");
  struct Case {
    const char* what;
    float scale;
    TImage a;
    int ax, ay;
    TImage b;
    int bx, by;
    bool hit;
  };
  const Case cases[] = {
      {"blocks overlapping by one column", 1, block, 0, 0, block, 3, 0, true},
      {"blocks side by side, touching", 1, block, 0, 0, block, 4, 0, false},
      {"blocks overlapping by one row", 1, block, 0, 0, block, 0, -3, true},
      {"a texel in the ring's hollow", 1, ring, 0, 0, a128, 2, 2, false},
      {"a texel on the ring's border", 1, ring, 0, 0, a128, 0, 2, true},
      {"alpha 127 is not solid", 1, ring, 0, 0, a127, 0, 2, false},
      {"scaled blocks overlap", 2, block, 0, 0, block, 7, 0, true},
      {"scaled blocks touch", 2, block, 0, 0, block, 8, 0, false},
  };
  // Scale is drawing state that ImagesCollide applies to both pictures, so it is set before each
  // case. At scale 2 the block is 8 wide: columns 0 to 7 overlap a block at 7 but only touch one
  // at 8.
  for (const Case& c : cases) {
    SetScale(c.scale, c.scale);
    EXPECT_EQ(ImagesCollide(c.a, c.ax, c.ay, 0, c.b, c.bx, c.by, 0), c.hit) << c.what;
  }
}

TEST(PlatformCollide, HandlePlacesThePicture) {
  Screen screen;
  TImage a = LoadImage("fixtures/block4.png");
  TImage b = LoadImage("fixtures/block4.png");
  SetImageHandle(b, 4, 0);  // b now spans x - 4 ... x - 1
  // At x = 8, b covers 4 to 7 and a covers 0 to 3, so they only touch. At x = 7, b covers 3 to 6
  // and they overlap on column 3.
  EXPECT_FALSE(ImagesCollide(a, 0, 0, 0, b, 8, 0, 0));
  EXPECT_TRUE(ImagesCollide(a, 0, 0, 0, b, 7, 0, 0));
}

// Each event waits in the script until the frame it names. Frame-1 events arrive on the first
// Flip.
nr::InputEvent Key(long frame, int key, bool down) {
  nr::InputEvent e;
  e.frame = frame;
  e.kind = down ? nr::InputEvent::kPress : nr::InputEvent::kRelease;
  e.key = key;
  return e;
}

// A scripted joystick event. value matters only for axes, where it is a raw reading from -32768 to
// 32767.
nr::InputEvent Joy(long frame, nr::InputEvent::Kind kind, int port, int index, int value = 0) {
  nr::InputEvent e;
  e.frame = frame;
  e.kind = kind;
  e.port = port;
  e.index = index;
  e.value = value;
  return e;
}

TEST(PlatformInput, KeyHitsCountUntilAskedAndKeyDownIsHeldState) {
  // A is pressed and released twice in frame 1. Space is pressed in frame 1 and released in frame
  // 2. Up is pressed twice in frame 3 with no release between.
  Screen screen({Key(1, KEY_A, true), Key(1, KEY_A, false), Key(1, KEY_A, true), Key(1, KEY_A, false),
                 Key(1, KEY_SPACE, true), Key(2, KEY_SPACE, false), Key(3, KEY_UP, true),
                 Key(3, KEY_UP, true)});
  EXPECT_EQ(KeyHit(KEY_A), 0);
  Flip();  // frame 1's events arrive
  EXPECT_EQ(KeyHit(KEY_A), 2);
  EXPECT_EQ(KeyHit(KEY_A), 0) << "asking resets the count";
  EXPECT_TRUE(KeyDown(KEY_SPACE));
  Flip();
  Flip();
  EXPECT_FALSE(KeyDown(KEY_SPACE));
  // Space was released by frame 2, yet its one hit is still counted, because nothing asked for it
  // before now.
  EXPECT_EQ(KeyHit(KEY_SPACE), 1) << "a press nobody asked for stays pending";
  EXPECT_EQ(KeyHit(KEY_UP), 1) << "a second press without a release is no new hit";
}

TEST(PlatformInput, JoysticksReadOnlyOnceOpenedAndFullDeflectionIsExact) {
  using K = nr::InputEvent;
  // JoyHit takes the button first and the port second, as the expectations show: button 1 of port
  // 0, pressed in frame 1, reads as JoyHit(1, 0). Port 1 is past JoyCount's single stick.
  Screen screen({Joy(0, K::kAxis, 0, 1, 32767), Joy(0, K::kButton, 0, 0), Joy(1, K::kAxis, 0, 0, -32768),
                 Joy(1, K::kButton, 0, 1), Joy(1, K::kButton, 1, 0), Joy(2, K::kAxis, 0, 0, 16384),
                 Joy(2, K::kUnbutton, 0, 1), Joy(2, K::kButton, 0, 1), Joy(2, K::kUnbutton, 0, 0),
                 Joy(3, K::kButton, 0, 0), Joy(4, K::kUnbutton, 0, 0)},
                1);
  EXPECT_EQ(JoyY(0), 0.0f) << "not opened yet";
  EXPECT_EQ(JoyHit(0, 0), 0);
  // JoyCount opens the stick. Reads before it return 0, even though the frame-0 events have
  // already arrived.
  EXPECT_EQ(JoyCount(), 1);
  EXPECT_EQ(JoyY(0), 1.0f) << "an opened stick reads where it stands";
  EXPECT_EQ(JoyHit(0, 0), 0) << "a press before opening is not reported";
  Flip();
  // The two extremes scale differently: 32767 reads exactly 1 and -32768 exactly -1. 16384 then
  // reads close to 0.5, not exactly.
  EXPECT_EQ(JoyX(0), -1.0f) << "-32768 reads exactly -1";
  EXPECT_EQ(JoyHit(1, 0), 1);
  EXPECT_EQ(JoyHit(0, 1), 0) << "a missing joystick never reports a press";
  EXPECT_EQ(JoyX(1), 0.0f);
  Flip();
  EXPECT_NE(JoyX(0), 1.0f);
  EXPECT_NEAR(JoyX(0), 0.5f, 0.001f);
  // In frame 2, button 1 is released and pressed again, which makes one new hit. The hit counted
  // earlier was already taken in frame 1.
  EXPECT_EQ(JoyHit(1, 0), 1);
  EXPECT_EQ(JoyHit(1, 0), 0);
  Flip();
  Flip();
  // Button 0 is pressed in frame 3 and released in frame 4. Its hit is still there after both
  // Flips. The frame-0 press came before the stick was opened and was never counted.
  EXPECT_EQ(JoyHit(0, 0), 1) << "a press nobody asked for stays pending after its release";
  EXPECT_EQ(JoyHit(0, 0), 0);
}

// The mask draws a texel opaquely where texel alpha x global alpha is at
// least one half, and nothing elsewhere: 128 passes at alpha 1, 127 does not,
// and 255 at alpha 0.5 does.
TEST(PlatformBlend, MaskDrawsFromHalfAlphaOpaquely) {
  Screen screen;
  TImage a127 = LoadImage("fixtures/alpha127.png");
  TImage a128 = LoadImage("fixtures/alpha128.png");
  TImage block = LoadImage("fixtures/block4.png");
  Cls();
  SetBlend(MASKBLEND);
  DrawImage(a127, 10, 10);
  DrawImage(a128, 20, 10);
  SetAlpha(0.5f);
  // The block at alpha 0.5 weighs 255/255 * 0.5, exactly the threshold, so it is drawn. At 0.49 it
  // falls below and nothing is drawn.
  DrawImage(block, 30, 10);
  SetAlpha(0.49f);
  DrawImage(block, 40, 10);
  screen.present();
  EXPECT_EQ(screen.pixel(10, 10), kBlack);
  EXPECT_EQ(screen.pixel(20, 10), kWhite) << "drawn opaquely, not blended";
  EXPECT_EQ(screen.pixel(31, 11), kWhite);
  EXPECT_EQ(screen.pixel(41, 11), kBlack);
}

TEST(PlatformRandom, RangesAndRepeatableStart) {
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    // A fresh backend restarts the random generator, so both runs must draw the same eight
    // numbers.
    Screen screen;
    std::vector<double> seq;
    for (int i = 0; i < 8; ++i) seq.push_back(Rnd(0, 640));
    if (run == 0) first = seq;
    else EXPECT_EQ(seq, first) << "every start draws the same numbers";
  }
  Screen screen;
  std::set<int> seen;
  double lo = 10, hi = 0;
  // Over 20000 draws, Rnd(2, 7) must come within 0.01 of both ends without reaching 7. Rand(7, 10)
  // must hit both ends, and Rnd(1, 3) truncates only to 1 or 2.
  for (int i = 0; i < 20000; ++i) {
    const double r = Rnd(2, 7);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    seen.insert(Rand(7, 10));
    const int coin = static_cast<int>(Rnd(1, 3));
    EXPECT_TRUE(coin == 1 || coin == 2);
  }
  EXPECT_GE(lo, 2.0);
  EXPECT_LT(hi, 7.0);
  EXPECT_LT(lo, 2.01);
  EXPECT_GT(hi, 6.99);
  EXPECT_EQ(seen, (std::set<int>{7, 8, 9, 10}));
  // Reseeding with the same value repeats the sequence, and a neighbouring seed must give a
  // different first number.
  SeedRnd(1234);
  const double a = Rnd(0, 1);
  SeedRnd(1234);
  EXPECT_EQ(Rnd(0, 1), a);
  SeedRnd(1235);
  EXPECT_NE(Rnd(0, 1), a);
}

TEST(PlatformClock, FramesFollowTheSixtyHertzScheduleAndBusyWaitsEnd) {
  Screen screen;
  EXPECT_EQ(MilliSecs(), nr::HeadlessBackend::kStartMs);
  int last = MilliSecs();
  for (int i = 0; i < 60; ++i) {
    Flip();
    const int now = MilliSecs();
    // 60 frames fill exactly 1000 ms. The steps alternate between 16 and 17 because frame k falls
    // at 1000 * k / 60, rounded down.
    EXPECT_TRUE(now - last == 16 || now - last == 17) << now - last;
    last = now;
  }
  EXPECT_EQ(last, nr::HeadlessBackend::kStartMs + 1000);
  const int deadline = MilliSecs() + 800;
  // The loop only reads the clock. It ends only because the headless clock keeps moving under
  // reads, and it reads deadline + 1 afterwards.
  while (MilliSecs() <= deadline) {
  }
  EXPECT_EQ(MilliSecs(), deadline + 1);
  Flip();
  // The wait ends at about 801 ms past the second. The next slot is frame 49, at 49 * 1000 / 60 ≈
  // 816.67, giving 816. The frames skipped in between are not played.
  EXPECT_EQ(MilliSecs(), nr::HeadlessBackend::kStartMs + 1000 + 816)
      << "after a late frame the next slot ahead is taken, with no catching up";
}

TEST(PlatformSound, ChannelsFollowTheSoundsLengthOnTheClock) {
  Screen screen;
  nr::TextTrace trace(nr::kTraceSound | nr::kTraceStop);
  nr::SetTrace(&trace);
  TSound beep = LoadSound("fixtures/beep50ms.wav");
  EXPECT_EQ(beep->channels, 1);
  EXPECT_EQ(beep->rate, 1000);
  EXPECT_EQ(beep->bits, 16);
  // 50 frames at 1000 Hz last 50 ms. By the clock above, they are still playing after two Flips
  // (33 ms) and over after the third (50 ms).
  EXPECT_EQ(beep->frames, 50);
  TChannel ch = AllocChannel();
  TChannel other = AllocChannel();
  EXPECT_FALSE(ChannelPlaying(ch));
  PlaySound(beep, ch);
  TChannel fresh = PlaySound(beep);
  Flip();
  Flip();  // 33 ms in
  EXPECT_TRUE(ChannelPlaying(ch));
  EXPECT_TRUE(ChannelPlaying(fresh));
  EXPECT_FALSE(ChannelPlaying(other));
  Flip();  // 50 ms in: over
  EXPECT_FALSE(ChannelPlaying(ch));
  PlaySound(beep, other);
  StopChannel(other);
  EXPECT_FALSE(ChannelPlaying(other));
  nr::SetTrace(nullptr);
  // The first two lines are the play on ch and the play without a channel, in call order. The
  // frame-3 lines are the play and the stop on other. ch stopped on its own and left no stop line.
  EXPECT_EQ(trace.text(),
            "0\tsound\tfixtures/beep50ms.wav\t1\n"
            "0\tsound\tfixtures/beep50ms.wav\t-1\n"
            "3\tsound\tfixtures/beep50ms.wav\t2\n"
            "3\tstop\t2\n");
}

struct Item {
  int id;
};

TEST(PlatformList, RemovingWhileVisitingSkipsNothing) {
  auto list = CreateList<Item>();
  for (int i = 0; i < 6; ++i) ListAddLast(list, std::make_shared<Item>(Item{i}));
  std::vector<int> visited;
  for (const auto& item : *list) {
    visited.push_back(item->id);
    // Removing the item being visited must not skip the next one: all six are visited, and the
    // three odd ones remain.
    if (item->id % 2 == 0) ListRemove(list, item);  // the one being visited
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(list->Count(), 3);
  visited.clear();
  for (const auto& item : *list) {
    visited.push_back(item->id);
    ListRemove(list, item);
    // Every item is removed as it is visited. The item appended while visiting 3 is still reached
    // after 5.
    if (item->id == 3) ListAddLast(list, std::make_shared<Item>(Item{9}));
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 3, 5, 9})) << "appended during a visit is visited";
  EXPECT_EQ(list->Count(), 0);
  ListAddLast(list, std::make_shared<Item>(Item{1}));
  ListAddLast(list, std::make_shared<Item>(Item{2}));
  visited.clear();
  for (const auto& item : *list) {
    visited.push_back(item->id);
    // Clearing the list during the visit stops it after the current item, so item 2 is never
    // visited.
    ClearList(list);
  }
  EXPECT_EQ(visited, (std::vector<int>{1})) << "a clear ends the visit";
  EXPECT_EQ(list->begin(), list->end());
}

}  // namespace
