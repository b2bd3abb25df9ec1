// SPDX-License-Identifier: Zlib
// Drawing only what changed: the software rasterizer's frame-to-frame
// redraw and the scaler's redraw of part of the window's image must give,
// bit for bit, what drawing everything gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness/headless.h"
#include "harness/replay.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/render/soft_raster.h"
#include "platform/runtime.h"
#include "platform/sdl/soft_window.h"
#include "shell/neonrally.h"

namespace {

// Every frame here is drawn at this size, four bytes a pixel, so each picture buffer holds kW * kH
// * 4 bytes.
constexpr int kW = 640, kH = 480;

// The reference draw copies the previous whole result and rasterizes the frame over all of it. A
// frame without a clear therefore draws over what the last frame left, just as the retained
// partial buffer does.
std::vector<uint8_t> Whole(const std::vector<nr::DrawCmd>& frame, const std::vector<uint8_t>& before) {
  std::vector<uint8_t> rgba = before;
  nr::Rasterize(frame, rgba.data(), kW, kH);
  return rgba;
}

// Draws every frame of a run both ways, as the game presents them.
class BothWays final : public nr::FrameObserver {
 public:
  // Each frame is drawn twice: in full over the last full result, and by the retained FrameRaster
  // into its own buffer. Only the first frame that differs is recorded, because later frames
  // inherit its damage and would hide where it began.
  void beforePresent(long frame, const std::vector<nr::DrawCmd>& commands) override {
    const std::vector<uint8_t> want = Whole(commands, whole_);
    raster_.draw(commands, partial_.data(), kW, kH);
    ++frames;
    // whole() is read after this draw, so it tells whether this frame was drawn in full;
    // partialFrames counts the frames that were not.
    if (!raster_.whole()) ++partialFrames;
    if (partial_ != want && firstDiffering < 0) firstDiffering = frame;
    // Carrying the full result forward keeps both buffers on the same history, so frames without a
    // clear are compared fairly.
    whole_ = want;
  }
  void afterPresent(long) override {}

  long frames = 0, partialFrames = 0, firstDiffering = -1;

 private:
  nr::FrameRaster raster_;
  // Both pictures start all zero, so the first frame's two draws begin from the same state.
  std::vector<uint8_t> whole_ = std::vector<uint8_t>(kW * kH * 4, 0);
  std::vector<uint8_t> partial_ = std::vector<uint8_t>(kW * kH * 4, 0);
};

TEST(SoftFrames, EveryFrameOfTheIntroMenusAndAMatchIsWhatAWholeDrawGives) {
  nr::ReplayOptions o;
  std::string error;
  // The intro cut short, one player to 7, a rally with the paddle moving,
  // the pause menu and back.
  ASSERT_TRUE(nr::ParseInputScript("30 tap SPACE\n120 tap SPACE\n140 tap SPACE\n400 press DOWN\n460 release DOWN\n"
                                   "700 tap ESC\n760 tap ESC\n",
                                   o.events, error))
      << error;
  // The last scripted event is at frame 760, so 900 frames leave 140 frames after it.
  o.frames = 900;
  BothWays both;
  // The observer is called before each present. Expecting 900 in frames therefore checks that
  // every frame asked for was presented and compared.
  nr::RunReplay(o, NeonRallyMain, &both);
  EXPECT_EQ(both.frames, 900);
  EXPECT_EQ(both.firstDiffering, -1) << "frame " << both.firstDiffering << " differs";
  // Most frames of play are drawn in part: otherwise this shows nothing.
  EXPECT_GT(both.partialFrames, both.frames / 2);
}

// Small cases, each a sequence of frames, against whole draws.
class SoftFramesCases : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend is installed before any image is loaded and uninstalled in TearDown, so each
    // test has its own.
    nr::InstallBackend(std::make_unique<nr::HeadlessBackend>());
    star = LoadImage("gfx/star1.png");
    field = LoadImage("gfx2/campo.png");
    // A fatal failure in SetUp keeps the test body from running when either image failed to load.
    ASSERT_TRUE(star && field);
  }
  void TearDown() override { nr::UninstallBackend(); }

  // A value-initialized DrawCmd, with no image, is what the cases use as a frame's clear.
  nr::DrawCmd Clear() { return nr::DrawCmd{}; }
  // Only the raw pointer from img.get() goes into the command, so the fixture's TImage must
  // outlive every frame built from it. One scale is used for both axes.
  nr::DrawCmd At(const TImage& img, float x, float y, int blend, float scale = 1, float alpha = 1) {
    nr::DrawCmd c;
    c.image = img.get();
    c.x = x;
    c.y = y;
    c.blend = blend;
    c.alpha = alpha;
    c.scaleX = c.scaleY = scale;
    return c;
  }

  TImage star, field;
};

TEST_F(SoftFramesCases, MovedDroppedAddedAndUnclearedDrawsComeOutAsWholeDraws) {
  using Frame = std::vector<nr::DrawCmd>;
  // Every case edits this frame. Index 0 is the clear, 1 the field, and 2 to 4 are stars with
  // different scales, blends and alpha.
  const Frame base = {Clear(), At(field, 0, 0, ALPHABLEND), At(star, 100, 100, LIGHTBLEND, 0.4f),
                      At(star, 300, 200, LIGHTBLEND, 2.2f), At(star, 500, 400, ALPHABLEND, 1.0f, 0.5f)};
  // Copies base and applies one edit, so a case's frames differ from base only by what its lambda
  // changes.
  const auto with = [&](auto change) {
    Frame f = base;
    change(f);
    return f;
  };
  // Each case is a run of frames drawn in order into one retained raster, so every frame after the
  // first tests the redraw against what the earlier frames left.
  const struct {
    const char* what;
    std::vector<Frame> frames;
  } cases[] = {
      {"the same frame again", {base, base, base}},
      {"a star moved by a fraction of a pixel",
       {base, with([](Frame& f) { f[2].x += 0.3f; }), with([](Frame& f) { f[2].x += 0.6f; })}},
      {"a scaled star moved across tile edges", {base, with([](Frame& f) { f[3].x += 13; f[3].y -= 9; })}},
      {"a draw dropped, then back", {base, with([](Frame& f) { f.erase(f.begin() + 2); }), base}},
      {"a draw added in the middle", {base, with([&](Frame& f) { f.insert(f.begin() + 2, At(star, 40, 40, SHADEBLEND)); })}},
      {"two draws swapped in order", {base, with([](Frame& f) { std::swap(f[2], f[3]); })}},
      {"alpha and blend changed", {base, with([](Frame& f) { f[4].alpha = 0.25f; f[2].blend = MASKBLEND; })}},
      {"a frame without a clear draws over the last",
       {base, with([](Frame& f) { f.erase(f.begin()); }), with([](Frame& f) { f.erase(f.begin()); }), base}},
      {"the clear moved after a draw", {base, with([&](Frame& f) { f.insert(f.begin(), At(star, 5, 5, SOLIDBLEND)); })}},
      {"half off the picture", {base, with([](Frame& f) { f[3].x = 630; f[3].y = -20; })}},
      {"many stars moving", [&] {
         // 150 stars at places from a fixed seed, so the run repeats. Four frames move each added
         // star down 1.5 pixels, so many tiles change at once and the stars land on half pixels
         // every other frame.
         std::vector<Frame> frames;
         std::mt19937 rng(7);
         Frame f = base;
         for (int i = 0; i < 150; ++i)
           f.push_back(At(star, static_cast<float>(rng() % 640), static_cast<float>(rng() % 480), LIGHTBLEND, 0.4f));
         for (int k = 0; k < 4; ++k) {
           frames.push_back(f);
           // Starting at index 5 moves only the added stars; base's five draws stay put.
           for (size_t i = 5; i < f.size(); ++i) f[i].y += 1.5f;
         }
         return frames;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh raster and zeroed buffers for each case, so no case inherits another's state.
    nr::FrameRaster raster;
    std::vector<uint8_t> whole(kW * kH * 4, 0), partial(kW * kH * 4, 0);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      whole = Whole(c.frames[i], whole);
      raster.draw(c.frames[i], partial.data(), kW, kH);
      // The buffers are compared after every frame, so a wrong intermediate frame cannot be
      // painted over by a later one and missed.
      EXPECT_TRUE(partial == whole) << "frame " << i;
    }
  }
}

TEST_F(SoftFramesCases, OnlyTheTilesOfWhatChangedAreDrawnAgain) {
  std::vector<nr::DrawCmd> frame = {Clear(), At(field, 0, 0, ALPHABLEND), At(star, 100.5f, 100.5f, LIGHTBLEND, 0.4f)};
  nr::FrameRaster raster;
  std::vector<uint8_t> rgba(kW * kH * 4, 0);
  // The first draw has no earlier frame to compare with and must be whole; drawing the same frame
  // again must be partial with no tile drawn.
  raster.draw(frame, rgba.data(), kW, kH);
  EXPECT_TRUE(raster.whole());
  raster.draw(frame, rgba.data(), kW, kH);
  EXPECT_FALSE(raster.whole());
  EXPECT_EQ(std::count(raster.drawnTiles().begin(), raster.drawnTiles().end(), 1), 0);
  // The star moves from about y 100 to y 140, so its old and new places lie within x 80 to 140 and
  // y 80 to 180, which are the bounds used below.
  frame[2].y += 40;
  raster.draw(frame, rgba.data(), kW, kH);
  ASSERT_FALSE(raster.whole());
  const int tile = nr::FrameRaster::kTile;
  for (int ty = 0; ty < raster.tilesDown(); ++ty)
    for (int tx = 0; tx < raster.tilesAcross(); ++tx) {
      // The star's old and new places, give or take its size.
      const bool near = tx * tile < 140 && tx * tile + tile > 80 && ty * tile < 180 && ty * tile + tile > 80;
      // Only tiles away from both places are checked. Near tiles may or may not be drawn; the
      // count at the end only needs some of them.
      if (!near) {
        EXPECT_EQ(raster.drawnTiles()[static_cast<size_t>(ty * raster.tilesAcross() + tx)], 0) << tx << "," << ty;
      }
    }
  // At least one tile must be drawn, or the moved star was not redrawn at all.
  EXPECT_GT(std::count(raster.drawnTiles().begin(), raster.drawnTiles().end(), 1), 0);
}

// A changed rectangle of the picture, scaled again only where it reaches,
// leaves the image as a whole scaling of the new picture does.
TEST(SoftFramesScale, APartScaledAgainMatchesTheWholeScaling) {
  const struct {
    int w, h, bw, bh;
  } sizes[] = {{64, 48, 64, 48}, {64, 48, 96, 72}, {64, 48, 144, 108}, {64, 48, 40, 30}, {7, 5, 23, 17}};
  std::mt19937 rng(3);
  for (const auto& z : sizes) {
    for (const bool swap : {false, true}) {
      SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " into " + std::to_string(z.bw) + "x" +
                   std::to_string(z.bh) + (swap ? " swapped" : ""));
      std::vector<uint32_t> picture(static_cast<size_t>(z.w * z.h));
      for (uint32_t& p : picture) p = static_cast<uint32_t>(rng());
      // Rows carry three spare pixels and the image two spare rows, with the box at (2, 1). The
      // scaler must therefore follow pitch and offset rather than assume a packed image.
      const int pitch = (z.bw + 3) * 4, bx = 2, by = 1;
      std::vector<uint8_t> image(static_cast<size_t>(pitch * (z.bh + 2)), 0);
      nr::PictureScaler scaler;
      scaler.fit(z.w, z.h, z.bw, z.bh);
      // The first call scales the whole box, so later partial rescales start from a complete
      // image.
      scaler.scale(picture.data(), image.data(), pitch, bx, by, {0, 0, z.bw, z.bh}, swap);
      for (int k = 0; k < 20; ++k) {
        // A random non-empty rectangle [x0, x1) x [y0, y1) inside the picture. For example, with w
        // = 7 and x0 = 6, x1 can only be 7.
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(z.w));
        const int y0 = static_cast<int>(rng() % static_cast<unsigned>(z.h));
        const int x1 = x0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(z.w - x0));
        const int y1 = y0 + 1 + static_cast<int>(rng() % static_cast<unsigned>(z.h - y0));
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) picture[static_cast<size_t>(y * z.w + x)] = static_cast<uint32_t>(rng());
        // reached() turns the changed texels into the part of the box to scale again. The
        // comparison below, after each change, shows that it covers every output pixel whose taps
        // touch a changed texel.
        scaler.scale(picture.data(), image.data(), pitch, bx, by, scaler.reached(x0, y0, x1, y1), swap);
        // want starts zeroed like image's margins, so neither scaling may touch the margins.
        std::vector<uint8_t> want(image.size(), 0);
        nr::ScalePicture(picture.data(), z.w, z.h, want.data(), pitch, bx, by, z.bw, z.bh, swap);
        // Stops at the first mismatch, since later changes build on the image and would only
        // repeat it.
        ASSERT_TRUE(image == want) << "after change " << k << " of [" << x0 << "," << x1 << ") x [" << y0 << ","
                                   << y1 << ")";
      }
    }
  }
}

// The scaler's two-pixels-at-a-time lanes against the fixed-point
// bilinear worked out one channel at a time, exactly: each output pixel's
// two texels across, weighted out of 256 and rounded, then two such rows
// down, rounded again.
TEST(SoftFramesScale, EveryPixelIsTheFixedPointBilinearExactly) {
  // first is the left or top texel of a pixel's pair, and frac is the 8-bit weight of the texel
  // after it.
  struct Tap {
    int first, frac;
  };
  const auto tap = [](int texels, int pixels, int i) {
    // The step is in 16.16 fixed point. For 64 texels into 96 pixels, step is 43690. Pixel 0 sits
    // at 21845 - 32768, clamped to 0, so first is 0 and frac 0. Pixel 1 sits at 32767, so first is
    // 0 and frac is 127.
    const int64_t step = (int64_t{texels} << 16) / pixels;
    // Clamping to [0, (texels - 1) << 16] makes the edge pixels repeat the first and last texels.
    const int64_t pos = std::clamp<int64_t>(step / 2 - 32768 + step * i, 0, int64_t{texels - 1} << 16);
    // frac takes bits 8 to 15 of the position; the low eight bits are dropped, not rounded.
    return Tap{static_cast<int>(pos >> 16), static_cast<int>((pos >> 8) & 255)};
  };
  const struct {
    int w, h, bw, bh;
  } sizes[] = {{64, 48, 96, 72}, {64, 48, 97, 73}, {640, 480, 1440, 1080}, {13, 9, 5, 4}, {3, 3, 11, 7}};
  std::mt19937 rng(11);
  for (const auto& z : sizes)
    for (const bool swap : {false, true}) {
      SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " into " + std::to_string(z.bw) + "x" +
                   std::to_string(z.bh) + (swap ? " swapped" : ""));
      std::vector<uint32_t> picture(static_cast<size_t>(z.w * z.h));
      for (uint32_t& p : picture) p = static_cast<uint32_t>(rng());
      const int pitch = z.bw * 4;
      std::vector<uint8_t> image(static_cast<size_t>(pitch * z.bh));
      nr::ScalePicture(picture.data(), z.w, z.h, image.data(), pitch, 0, 0, z.bw, z.bh, swap);
      // Clamping x makes the right edge read the last texel twice. y is not clamped, so the
      // vertical blend below must guard its second row itself.
      const auto channel = [&](int x, int y, int c) {
        return static_cast<int>((picture[static_cast<size_t>(y * z.w + std::min(x, z.w - 1))] >> (8 * c)) & 255);
      };
      long wrong = 0;
      for (int oy = 0; oy < z.bh; ++oy)
        for (int ox = 0; ox < z.bw; ++ox) {
          const Tap tx = tap(z.w, z.bw, ox), ty = tap(z.h, z.bh, oy);
          const auto across = [&](int y, int c) {
            // One rounding across: +128, then >> 8.
            return (channel(tx.first, y, c) * (256 - tx.frac) + channel(tx.first + 1, y, c) * tx.frac + 128) >> 8;
          };
          const uint8_t* got = image.data() + static_cast<size_t>(oy * pitch + ox * 4);
          for (int c = 0; c < 3; ++c) {
            int want = across(ty.first, c);
            // A zero frac or the last row skips the second row, so no row past the picture is read
            // and no second rounding happens.
            if (ty.frac != 0 && ty.first + 1 < z.h)
              want = (want * (256 - ty.frac) + across(ty.first + 1, c) * ty.frac + 128) >> 8;
            // With swap, output byte 2 - c holds picture channel c, so red and blue trade places.
            wrong += got[swap ? 2 - c : c] != want;
          }
          // The fourth byte must be 255, whatever the picture's fourth byte holds.
          wrong += got[3] != 255;
        }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
