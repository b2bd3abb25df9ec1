// SPDX-License-Identifier: Zlib
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace ag {

Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Hot(Colour c, float t) { return Mix(c, Colour{1, 1, 1}, t); }

// Stores colour premultiplied by alpha and blends source-over. Pixels off the canvas and alpha of
// zero or less are skipped, and alpha above 1 is capped. For example, painting red at a = 0.5 on
// an empty pixel gives r = 0.5 and alpha = 0.5, and painting it again gives r = 0.75 and alpha =
// 0.75.
void Canvas::over(int x, int y, Colour c, float a) {
  if (a <= 0 || x < 0 || y < 0 || x >= w || y >= h) return;
  a = std::min(a, 1.0f);
  float* d = at(x, y);
  const float k = 1.0f - a;
  d[0] = c.r * a + d[0] * k;
  d[1] = c.g * a + d[1] * k;
  d[2] = c.b * a + d[2] * k;
  d[3] = a + d[3] * k;
}

Paint Solid(Colour c) {
  return [c](float, float) { return c; };
}

// The clamp makes rows above y0 take c0 and rows below y1 take c1. The x coordinate is ignored.
Paint VerticalGradient(Colour c0, float y0, Colour c1, float y1) {
  return [=](float, float y) { return Mix(c0, c1, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

// Each mask value times `alpha` is the coverage. The mask is shifted by (ox, oy), and the paint is
// sampled at the centre of the destination pixel, so gradients follow canvas rows and not mask
// rows.
void Fill(Canvas& dst, const Mask& m, const Paint& paint, float alpha, int ox, int oy) {
  for (int y = 0; y < m.h; ++y) {
    const int ty = y + oy;
    if (ty < 0 || ty >= dst.h) continue;
    for (int x = 0; x < m.w; ++x) {
      const float a = m.v[static_cast<size_t>(y) * m.w + x] * alpha;
      if (a <= 0) continue;
      const int tx = x + ox;
      if (tx < 0 || tx >= dst.w) continue;
      dst.over(tx, ty, paint(static_cast<float>(tx) + 0.5f, static_cast<float>(ty) + 0.5f), a);
    }
  }
}

// Treats `src` as premultiplied: its colour is scaled by `gain`, and its alpha is scaled and
// capped at 1. The loop runs over `dst`'s pixels, so `src` needs at least as many.
void Over(Canvas& dst, const Canvas& src, float gain) {
  for (size_t i = 0; i < dst.p.size(); i += 4) {
    const float a = std::min(1.0f, src.p[i + 3] * gain);
    const float k = 1.0f - a;
    for (int c = 0; c < 3; ++c) dst.p[i + c] = src.p[i + c] * gain + dst.p[i + c] * k;
    dst.p[i + 3] = a + dst.p[i + 3] * k;
  }
}

// Puts `src` behind `dst`, weighted by how transparent `dst` still is, so a pixel that is already
// opaque stays unchanged.
void Under(Canvas& dst, const Canvas& src, float gain) {
  for (size_t i = 0; i < dst.p.size(); i += 4) {
    const float k = 1.0f - dst.p[i + 3];
    for (int c = 0; c < 3; ++c) dst.p[i + c] += src.p[i + c] * gain * k;
    dst.p[i + 3] += std::min(1.0f, src.p[i + 3] * gain) * k;
  }
}

// Colour channels add without a cap, and only alpha is capped at 1.
void Add(Canvas& dst, const Canvas& src, float gain) {
  for (size_t i = 0; i < dst.p.size(); i += 4) {
    for (int c = 0; c < 4; ++c) dst.p[i + c] += src.p[i + c] * gain;
    dst.p[i + 3] = std::min(1.0f, dst.p[i + 3]);
  }
}

void Scale(Canvas& c, float gain) {
  for (float& v : c.p) v *= gain;
}

namespace {

std::vector<float> Kernel(float sigma) {
  // The radius is ceil(3 sigma), at least 1. For example, sigma 1.3 gives r = 4, which is 9 taps
  // normalised to sum 1.
  const int r = std::max(1, static_cast<int>(std::ceil(sigma * 3.0f)));
  std::vector<float> k(static_cast<size_t>(2 * r + 1));
  float sum = 0;
  for (int i = -r; i <= r; ++i) {
    const float v = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
    k[static_cast<size_t>(i + r)] = v;
    sum += v;
  }
  for (float& v : k) v /= sum;
  return k;
}

// Blurs `n` interleaved channels of a w x h buffer, first along x, then y.
void BlurChannels(std::vector<float>& data, int w, int h, int n, float sigma) {
  const std::vector<float> k = Kernel(sigma);
  const int r = static_cast<int>(k.size() / 2);
  std::vector<float> tmp(data.size(), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Taps beyond the edge are dropped without renormalising, so blurred values lose weight near
      // the borders.
      const int lo = std::max(0, x - r), hi = std::min(w - 1, x + r);
      for (int c = 0; c < n; ++c) {
        float s = 0;
        for (int i = lo; i <= hi; ++i)
          s += data[(static_cast<size_t>(y) * w + i) * n + c] * k[static_cast<size_t>(i - x + r)];
        tmp[(static_cast<size_t>(y) * w + x) * n + c] = s;
      }
    }
  // The vertical pass reads the horizontal results in `tmp`, which makes the blur separable.
  for (int y = 0; y < h; ++y) {
    const int lo = std::max(0, y - r), hi = std::min(h - 1, y + r);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        float s = 0;
        for (int i = lo; i <= hi; ++i)
          s += tmp[(static_cast<size_t>(i) * w + x) * n + c] * k[static_cast<size_t>(i - y + r)];
        data[(static_cast<size_t>(y) * w + x) * n + c] = s;
      }
  }
}

}  // namespace

Canvas Blur(const Canvas& src, float sigma) {
  Canvas out = src;
  BlurChannels(out.p, out.w, out.h, 4, sigma);
  return out;
}

Mask Blur(const Mask& src, float sigma) {
  Mask out = src;
  BlurChannels(out.v, out.w, out.h, 1, sigma);
  return out;
}

// Only the blurred copies are summed, never `src` itself, so the result is a halo to lay under or
// over the sharp picture.
Canvas Glow(const Canvas& src, std::initializer_list<std::pair<float, float>> sigmaGain) {
  Canvas out(src.w, src.h);
  for (const auto& [sigma, gain] : sigmaGain) Add(out, Blur(src, sigma), gain);
  return out;
}

void FadeBorder(Canvas& c, float margin) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // `d` is the distance from the pixel centre to the nearest edge. The smoothstep scales all
      // four channels. With margin 3, an edge pixel has d = 0.5, t ≈ 0.17 and k ≈ 0.074, while
      // pixels with d ≥ 3 are untouched.
      const float d = static_cast<float>(std::min(std::min(x, c.w - 1 - x), std::min(y, c.h - 1 - y))) + 0.5f;
      if (d >= margin) continue;
      const float t = d / margin;
      const float k = t * t * (3.0f - 2.0f * t);
      float* px = c.at(x, y);
      for (int i = 0; i < 4; ++i) px[i] *= k;
    }
}

Mask Max(const Mask& a, const Mask& b) {
  Mask out = a;
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = std::max(a.v[i], b.v[i]);
  return out;
}

// Subtracts `b` and clamps at zero. Like `Max`, it indexes `b` across all of `a`, so `b` needs at
// least as many pixels.
Mask Minus(const Mask& a, const Mask& b) {
  Mask out = a;
  for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = std::max(0.0f, a.v[i] - b.v[i]);
  return out;
}

bool InkBox(const Mask& m, float threshold, Box& box) {
  // The box starts inverted, so a mask with no value strictly above `threshold` leaves x1 at -1
  // and returns false.
  box = Box{m.w, m.h, -1, -1};
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.v[static_cast<size_t>(y) * m.w + x] > threshold) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box.x1 >= 0;
}

bool AlphaBox(const Canvas& c, float threshold, Box& box) {
  // Works the same way on the alpha channel, so `AlphaBox` with threshold 0.5 gives the rows and
  // columns that are counted as solid.
  box = Box{c.w, c.h, -1, -1};
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y)[3] > threshold) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box.x1 >= 0;
}

}  // namespace ag
