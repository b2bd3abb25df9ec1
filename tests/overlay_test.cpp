// SPDX-License-Identifier: Zlib
// A line of text over the picture: the commands it becomes, and what they
// show once rasterized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "harness/headless.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/render/soft_raster.h"

namespace {

struct OverlayFixture : ::testing::Test {
  OverlayFixture() { nr::InstallBackend(std::make_unique<nr::HeadlessBackend>()); }
  ~OverlayFixture() override { nr::UninstallBackend(); }
  const TImage strip = LoadAnimImage("gfx2/letras.png", 12, 20, 0, nr::kOverlayCells, -1);
  int cw() const { return strip->cellWidth; }
};

// The glyphs alone, in order, without the band.
std::vector<nr::DrawCmd> Glyphs(const std::vector<nr::DrawCmd>& cmds) {
  return {cmds.begin() + 1, cmds.end()};
}

TEST(OverlayCells, MapsBytesToCells) {
  struct Case {
    const char* text;
    std::vector<int> cells;
  };
  const Case cases[] = {
      {"A", {'A' - 32}},
      {" ~", {0, '~' - 32}},
      {"Connecting to 10.0.0.1\xE2\x80\xA6", {'C' - 32, 'o' - 32, 'n' - 32, 'n' - 32, 'e' - 32, 'c' - 32, 't' - 32,
                                              'i' - 32, 'n' - 32, 'g' - 32, 0, 't' - 32, 'o' - 32, 0, '1' - 32,
                                              '0' - 32, '.' - 32, '0' - 32, '.' - 32, '0' - 32, '.' - 32, '1' - 32,
                                              nr::kOverlayEllipsis}},
      // Every other byte, a lone piece of an ellipsis and other UTF-8
      // included, is a question mark, one per byte.
      {"a\tb\x7F", {'a' - 32, '?' - 32, 'b' - 32, '?' - 32}},
      {"\xC3\xA9", {'?' - 32, '?' - 32}},
      {"\xE2\x80x", {'?' - 32, '?' - 32, 'x' - 32}},
      {"x\xE2\x80", {'x' - 32, '?' - 32, '?' - 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(nr::OverlayCells(c.text), c.cells) << c.text;
}

// A short line: the band first, then one cell per glyph but the space,
// side by side at the cell width, on whole pixels, the line centred on 320.
TEST_F(OverlayFixture, ShortLineIsABandThenItsGlyphsCentred) {
  std::vector<nr::DrawCmd> cmds;
  nr::AppendOverlayLine(cmds, *strip, "Player 2 left", 200);
  ASSERT_EQ(cmds.size(), 1u + 11u);  // 13 characters, two spaces
  const nr::DrawCmd& band = cmds[0];
  EXPECT_EQ(band.frame, nr::kOverlayBand);
  EXPECT_LT(band.alpha, 1.0f);
  const float width = 13.0f * static_cast<float>(cw());
  const float left = std::floor(320.0f - width / 2);
  EXPECT_FLOAT_EQ(band.x, left - nr::kOverlayPadX);
  EXPECT_FLOAT_EQ(band.y, 200 - nr::kOverlayPadY);
  EXPECT_FLOAT_EQ(band.scaleX * static_cast<float>(cw()), width + 2 * nr::kOverlayPadX);
  EXPECT_FLOAT_EQ(band.scaleY * 20.0f, 20 + 2 * nr::kOverlayPadY);
  const std::string text = "Player 2 left";
  std::vector<nr::DrawCmd> glyphs = Glyphs(cmds);
  size_t g = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    SCOPED_TRACE(i);
    const nr::DrawCmd& c = glyphs[g++];
    EXPECT_EQ(c.image, strip.get());
    EXPECT_EQ(c.frame, text[i] - 32);
    EXPECT_FLOAT_EQ(c.x, left + static_cast<float>(i * static_cast<size_t>(cw())));
    EXPECT_FLOAT_EQ(c.y, 200);
    EXPECT_FLOAT_EQ(c.scaleX, 1);
    EXPECT_FLOAT_EQ(c.scaleY, 1);
    EXPECT_FLOAT_EQ(c.alpha, 1);
    EXPECT_EQ(c.x, std::floor(c.x));
  }
  // The glyphs' span is centred within a pixel.
  const float mid = (glyphs.front().x + glyphs.back().x + static_cast<float>(cw())) / 2;
  EXPECT_NEAR(mid, 320.0f, 0.5f);
}

// Centring for lines of odd and even length, and nothing at all for none.
TEST_F(OverlayFixture, CentresEveryLength) {
  for (const std::string text : {"x", "xy", "Waiting for player 2 on port 7640", "out of sync at frame 1234: pelota.x"}) {
    SCOPED_TRACE(text);
    std::vector<nr::DrawCmd> cmds;
    nr::AppendOverlayLine(cmds, *strip, text, 0);
    const nr::DrawCmd& band = cmds.front();
    const float bandMid = band.x + band.scaleX * static_cast<float>(cw()) / 2;
    EXPECT_NEAR(bandMid, 320.0f, 0.5f);
    const float w = static_cast<float>(text.size() * static_cast<size_t>(cw()));
    EXPECT_FLOAT_EQ(cmds[1].x, std::floor(320 - w / 2));
  }
  std::vector<nr::DrawCmd> none;
  nr::AppendOverlayLine(none, *strip, "", 0);
  EXPECT_TRUE(none.empty());
}

// A line longer than the screen holds keeps its start and ends in "…"; the
// band with its margins stays on the screen. One that just fits is whole.
TEST_F(OverlayFixture, TooLongLineIsCutWithAnEllipsis) {
  const size_t fit = static_cast<size_t>((640 - 2 * nr::kOverlayPadX) / static_cast<float>(cw()));
  for (const size_t n : {fit, fit + 1, 3 * fit}) {
    SCOPED_TRACE(n);
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    std::vector<nr::DrawCmd> cmds;
    nr::AppendOverlayLine(cmds, *strip, text, 10);
    const std::vector<nr::DrawCmd> glyphs = Glyphs(cmds);
    ASSERT_EQ(glyphs.size(), fit);
    for (size_t i = 0; i + 1 < fit; ++i) EXPECT_EQ(glyphs[i].frame, text[i] - 32) << i;
    EXPECT_EQ(glyphs.back().frame, n == fit ? text.back() - 32 : nr::kOverlayEllipsis);
    const nr::DrawCmd& band = cmds.front();
    EXPECT_GE(band.x, 0.0f);
    EXPECT_LE(band.x + band.scaleX * static_cast<float>(cw()), 640.0f);
  }
}

// Rendered on the software rasterizer over a mid-grey screen: the letters'
// cores are bright, the band darkens what is behind it, the lit pixels are
// centred on 320, and nothing outside the band changes.
TEST_F(OverlayFixture, RenderedLineIsBrightAndCentred) {
  const int W = 640, H = 480;
  std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i % 4 == 3) ? 255 : 96;
  const std::vector<uint8_t> before = rgba;
  std::vector<nr::DrawCmd> cmds;
  const float top = 230;
  nr::AppendOverlayLine(cmds, *strip, "Waiting for player 2 on port 7640", top);
  nr::Rasterize(cmds, rgba.data(), W, H);
  if (const char* dir = std::getenv("NR_OVERLAY_PNG")) nr::WritePng(dir, W, H, rgba.data());

  auto px = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * W + x) * 4]; };
  const nr::DrawCmd& band = cmds.front();
  const int bx0 = static_cast<int>(band.x), bx1 = static_cast<int>(band.x + band.scaleX * static_cast<float>(cw()));
  const int by0 = static_cast<int>(band.y), by1 = static_cast<int>(band.y + band.scaleY * 20.0f);
  int bright = 0, lit0 = W, lit1 = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t* p = px(x, y);
      const bool inBand = x >= bx0 - 1 && x <= bx1 && y >= by0 - 1 && y <= by1;
      if (!inBand) {
        ASSERT_EQ(std::memcmp(p, &before[(static_cast<size_t>(y) * W + x) * 4], 4), 0) << x << "," << y;
        continue;
      }
      if (p[0] >= 200 && p[1] >= 230 && p[2] >= 230) {
        ++bright;
        lit0 = std::min(lit0, x);
        lit1 = std::max(lit1, x);
      }
    }
  EXPECT_GT(bright, 30 * 8);  // a few lit pixels in each of the 30 glyphs
  EXPECT_NEAR((lit0 + lit1 + 1) / 2.0, 320.0, 6.0);
  // Between the words and above the letters, the band is darker than the
  // ground it covers.
  const uint8_t* gap = px(bx0 + 3, static_cast<int>(top) - 1);
  EXPECT_LT(gap[0], 60);
  EXPECT_LT(gap[2], 60);
}

}  // namespace
