// SPDX-License-Identifier: Zlib
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "neon.h"
#include "pngio.h"
#include "shapes.h"

namespace ag {

namespace {

// The match's own colours: player 1 green, the other side magenta, a hot
// yellow ball, the magenta centre line.
const Colour kLeft = Rgb(60, 255, 110);
const Colour kRight = Rgb(255, 60, 210);
const Colour kBall = Rgb(255, 215, 40);
const Colour kLine = Rgb(255, 60, 160);

int Snap(float v) { return static_cast<int>(std::lround(v)); }

Box Everywhere(int size) { return Box{0, 0, size - 1, size - 1}; }

// A paddle: at large sizes a neon tube round a faint inside, as the game
// draws its paddles; small ones are solid bars with a whiter spine, since a
// tube one or two pixels wide reads as noise.
void Paddle(Canvas& c, int x0, int y0, int w, int h, Colour colour) {
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x0 + w), fy1 = static_cast<float>(y0 + h);
  const float fw = static_cast<float>(w);
  if (w >= 8) {
    const float r = fw * 0.5f, tube = std::max(1.5f, fw * 0.16f);
    const float inset = tube;
    FillShape(c, Everywhere(c.w), [=](float x, float y) { return RoundBoxSdf(x, y, fx0, fy0, fx1, fy1, r); },
              Solid(colour), 0.3f);
    NeonStroke(c, Everywhere(c.w),
               [=](float x, float y) {
                 return std::fabs(RoundBoxSdf(x, y, fx0 + inset, fy0 + inset, fx1 - inset, fy1 - inset, r - inset));
               },
               tube, Solid(colour), 0.75f);
    return;
  }
  // Square corners on whole pixels: every edge is sharp.
  FillShape(c, Everywhere(c.w), [=](float x, float y) { return RoundBoxSdf(x, y, fx0, fy0, fx1, fy1, 0.0f); },
            Solid(colour));
  if (w >= 3) {
    const int mid = x0 + (w - 1) / 2, spine = w >= 5 ? 2 : 1;
    for (int y = y0 + 1; y < y0 + h - 1; ++y)
      for (int x = mid; x < mid + spine; ++x) c.over(x, y, Hot(colour, 0.6f), 1.0f);
  }
}

// A ball of diameter d with its top-left corner on (x0, y0): whiter inside.
void Ball(Canvas& c, float x0, float y0, float d, float alpha) {
  const float r = d * 0.5f, cx = x0 + r, cy = y0 + r;
  FillShape(c, Everywhere(c.w), [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; },
            [=](float x, float y) { return Hot(kBall, 0.75f * std::max(0.0f, 1.0f - std::hypot(x - cx, y - cy) / r)); },
            alpha);
}

}  // namespace

Canvas DrawIcon(int size) {
  const float s = static_cast<float>(size);
  Canvas icon(size, size);

  // Ground: a deep violet square with a thin neon edge, blue at the top to
  // red at the bottom like the playfield's bands.
  const float radius = std::max(2.0f, std::round(s * 0.16f));
  const float edge = std::max(1.0f, std::round(s * 0.025f));
  FillShape(icon, Everywhere(size), [=](float x, float y) { return RoundBoxSdf(x, y, 0, 0, s, s, radius); },
            [=](float, float y) { return Mix(Rgb(40, 120, 255), Rgb(255, 40, 70), y / s); });
  FillShape(icon, Everywhere(size),
            [=](float x, float y) { return RoundBoxSdf(x, y, edge, edge, s - edge, s - edge, radius - edge); },
            [=](float, float y) { return Mix(Rgb(16, 10, 40), Rgb(6, 4, 18), y / s); });

  // The play, on whole pixels: the paddles' and the ball's edges fall on
  // pixel boundaries at every size, so the small icons stay sharp.
  Canvas play(size, size);
  const int pw = std::max(2, Snap(s * 0.11f));
  const int ph = Snap(s * 0.42f);
  const int px = std::max(2, Snap(s * 0.14f));
  const int top = Snap(s * 0.18f);
  if (size >= 48) {
    // A dashed centre line, too fine to keep at the smallest sizes.
    const int lw = std::max(1, Snap(s / 64.0f)), dash = std::max(2, Snap(s / 16.0f));
    const int lx = (size - lw) / 2;
    for (int y = Snap(s * 0.12f); y + dash <= size - Snap(s * 0.12f); y += 2 * dash)
      for (int j = 0; j < dash; ++j)
        for (int i = 0; i < lw; ++i) play.over(lx + i, y + j, kLine, 0.45f);
  }
  Paddle(play, px, top, pw, ph, kLeft);
  Paddle(play, size - px - pw, size - top - ph, pw, ph, kRight);
  // The ball, heading for the right paddle, its trail fading behind it.
  const float d = static_cast<float>(std::max(3, Snap(s * 0.18f)));
  const float bx = static_cast<float>(Snap(s * 0.55f)), by = static_cast<float>(Snap(s * 0.34f));
  if (size >= 24) {
    const int trail = 2;
    for (int i = trail; i >= 1; --i) {
      const float k = 1.0f - 0.18f * static_cast<float>(i);
      const float td = std::max(1.0f, std::round(d * k));
      const float step = d * 0.8f * static_cast<float>(i);
      Ball(play, std::round(bx - step + (d - td) / 2), std::round(by - step * 0.45f + (d - td) / 2), td,
           0.7f - 0.17f * static_cast<float>(i));
    }
  }
  Ball(play, bx, by, d, 1.0f);

  // The glow of neon: soft and wide at large sizes; at the smallest sizes a
  // halo would only muddy the few pixels there are.
  if (size >= 32) {
    Canvas glow = Glow(play, {{s * 0.015f, 0.6f}, {s * 0.045f, 0.5f}});
    // Light only falls on the ground, never beyond the square's edge.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float a = icon.at(x, y)[3];
        float* g = glow.at(x, y);
        for (int k = 0; k < 4; ++k) g[k] *= a;
      }
    Add(icon, glow);
  }
  Over(icon, play);
  return icon;
}

bool WriteIcons(const std::string& dir) {
  std::filesystem::create_directories(dir);
  for (int size : kIconSizes) {
    const std::string path = dir + "/neonrally-" + std::to_string(size) + ".png";
    if (!WritePng(path, Quantise(DrawIcon(size)))) {
      std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace ag
