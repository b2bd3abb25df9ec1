// SPDX-License-Identifier: Zlib
#include "platform/render/soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/geometry.h"
#include "platform/image.h"
#include "platform/platform.h"

namespace nr {
namespace {

// A texel or sample, 0 ... 255 per channel.
struct Rgba {
  int r, g, b, a;
};

// An opaque black pixel as a word: bytes 0, 0, 0, 255 in memory.
inline uint32_t Opaque() {
  const uint8_t bytes[4] = {0, 0, 0, 255};
  uint32_t w;
  std::memcpy(&w, bytes, 4);
  return w;
}

// x / 255 rounded down, exact for 0 <= x < 65535, without a division.
inline int Div255(int x) { return (x + 1 + (x >> 8)) >> 8; }

// The global alpha, in 0 ... 255 for blending and exact for the mask test,
// whose threshold a rounded alpha would move.
struct Strength {
  int a8;
  float exact;
};

// The mask test: drawn where texel alpha x global alpha >= 0.5, with the
// texel alpha (0 ... 255) unrounded.
template <int Mode>
inline bool Masked(float texelAlpha, const Strength& alpha) {
  return Mode == MASKBLEND && texelAlpha * alpha.exact < 127.5f;
}

template <int Mode>
inline void Blend(uint8_t* dst, const Rgba& s, const Strength& alpha) {
  const int a = Div255(s.a * alpha.a8 + 127);
  const int src[3] = {s.r, s.g, s.b};
  for (int i = 0; i < 3; ++i) {
    const int d = dst[i];
    int out;
    if constexpr (Mode == MASKBLEND || Mode == SOLIDBLEND) out = src[i];
    else if constexpr (Mode == ALPHABLEND) out = Div255(src[i] * a + d * (255 - a) + 127);
    else if constexpr (Mode == LIGHTBLEND) out = std::min(255, d + Div255(src[i] * a + 127));
    else out = Div255(src[i] * d + 127);
    dst[i] = static_cast<uint8_t>(out);
  }
}

// Two RGBA pixels as eight 16-bit lanes. Every sum below stays under 65408,
// so the lanes give exactly what the scalar blend gives, texel by texel.
using Lanes = uint16_t __attribute__((vector_size(16)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));

inline Lanes Div255(Lanes x) { return (x + 1 + (x >> 8)) >> 8; }

// Blends `n` unscaled texels onto `n` pixels, two at a time. Only for the
// alpha and light blends, where a texel of alpha 0 changes nothing, so the
// transparent ones need no test; the destination's alpha is kept.
template <int Mode>
void BlendSpan(uint8_t* dst, const uint8_t* src, int n, const Strength& alpha) {
  static_assert(Mode == ALPHABLEND || Mode == LIGHTBLEND);
  const Lanes colour = {1, 1, 1, 0, 1, 1, 1, 0};
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    Bytes8 sb, db;
    std::memcpy(&sb, src + i * 4, 8);
    std::memcpy(&db, dst + i * 4, 8);
    const Lanes t = __builtin_convertvector(sb, Lanes), d = __builtin_convertvector(db, Lanes);
    const Lanes ta = __builtin_shufflevector(t, t, 3, 3, 3, 3, 7, 7, 7, 7);
    const Lanes a = Div255(ta * static_cast<uint16_t>(alpha.a8) + 127) * colour;
    Lanes out;
    if constexpr (Mode == ALPHABLEND) {
      out = Div255(t * a + d * (255 - a) + 127);
    } else {
      out = d + Div255(t * a + 127);
      out = out > 255 ? Lanes{} + 255 : out;
    }
    out = colour != 0 ? out : d;
    const Bytes8 ob = __builtin_convertvector(out, Bytes8);
    std::memcpy(dst + i * 4, &ob, 8);
  }
  for (; i < n; ++i) {
    const uint8_t* t = src + i * 4;
    Blend<Mode>(dst + i * 4, Rgba{t[0], t[1], t[2], t[3]}, alpha);
  }
}

using Wide = uint32_t __attribute__((vector_size(16)));
using Filtered = int32_t __attribute__((vector_size(16)));

// The bilinear sample of texels a b (upper row) and c d (lower row), with
// weights wu and wv out of 256: each row's blend in 16-bit lanes (at most
// 255 x 256), the two rows' in 32-bit ones, rounded once at the end.
inline Filtered Filter(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int wu,
                       int wv) {
  uint8_t upper[8], lower[8];
  std::memcpy(upper, a, 4);
  std::memcpy(upper + 4, b, 4);
  std::memcpy(lower, c, 4);
  std::memcpy(lower + 4, d, 4);
  Bytes8 ub, lb;
  std::memcpy(&ub, upper, 8);
  std::memcpy(&lb, lower, 8);
  const uint16_t left = static_cast<uint16_t>(256 - wu), right = static_cast<uint16_t>(wu);
  const Lanes weights = {left, left, left, left, right, right, right, right};
  const Lanes up = __builtin_convertvector(ub, Lanes) * weights;
  const Lanes low = __builtin_convertvector(lb, Lanes) * weights;
  using Half = uint16_t __attribute__((vector_size(8)));
  const Half top = __builtin_shufflevector(up, up, 0, 1, 2, 3) + __builtin_shufflevector(up, up, 4, 5, 6, 7);
  const Half bottom = __builtin_shufflevector(low, low, 0, 1, 2, 3) + __builtin_shufflevector(low, low, 4, 5, 6, 7);
  const Wide sum = __builtin_convertvector(top, Wide) * static_cast<uint32_t>(256 - wv) +
                   __builtin_convertvector(bottom, Wide) * static_cast<uint32_t>(wv) + 32768;
  return __builtin_convertvector(sum >> 16, Filtered);
}

// The pixels a draw covers, [x0, x1) x [y0, y1); empty when x0 >= x1.
struct Span {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Columns [x0, x1) of a row.
struct Run {
  int x0, x1;
};

// Draws the quad's pixels [px0, px1) x [py0, py1) that lie in rows
// [clipY0, clipY1) and in one of the column runs. A pixel comes out the
// same whatever the clip: texel positions are stepped from where the
// unclipped row starts.
template <int Mode>
void DrawRows(const DrawCmd& c, const DrawQuad& q, uint8_t* rgba, int width, int px0, int px1,
              int py0, int py1, int clipY0, int clipY1, const Run* runs, int runCount) {
  const Image& img = *c.image;
  const CellInfo& cell = img.cell(c.frame);
  const float du = (q.u1 - q.u0) / (q.x1 - q.x0);
  const float dv = (q.v1 - q.v0) / (q.y1 - q.y0);
  const bool cull = ZeroAlphaIsNoOp(Mode);
  // At scale 1 on whole texels every sample lands on a texel centre, so
  // filtering reads exactly one texel.
  const float ox = q.x0 - q.u0, oy = q.y0 - q.v0;
  const bool aligned = du == 1.0f && dv == 1.0f && ox == std::floor(ox) && oy == std::floor(oy);
  const int h = img.cellHeight;
  const Strength alpha{static_cast<int>(c.alpha * 255.0f + 0.5f), c.alpha};
  for (int py = std::max(py0, clipY0); py < std::min(py1, clipY1); ++py) {
    const float v = q.v0 + (static_cast<float>(py) + 0.5f - q.y0) * dv;
    // Screen columns [first, last) whose samples on this row can read a
    // texel of non-zero alpha; only used where such texels are no-ops.
    int first = px0, last = px1;
    uint64_t blocks = ~uint64_t{0};
    if (cull) {
      // Texel rows this row's samples read.
      int ta, tb;
      if (aligned || !img.filtered) {
        ta = tb = std::clamp(static_cast<int>(std::floor(v)), 0, h - 1);
      } else {
        ta = std::clamp(static_cast<int>(std::floor(v - 0.5f)), 0, h - 1);
        tb = std::min(ta + 1, h - 1);
      }
      const int lo = std::min(cell.rowFirst[static_cast<size_t>(ta)], cell.rowFirst[static_cast<size_t>(tb)]);
      const int hi = std::max(cell.rowLast[static_cast<size_t>(ta)], cell.rowLast[static_cast<size_t>(tb)]);
      if (lo > hi) continue;
      blocks = cell.rowBlocks[static_cast<size_t>(ta)] | cell.rowBlocks[static_cast<size_t>(tb)];
      // Texels lo - 1 ... hi + 1 may be reached by a bilinear footprint.
      const float uLo = static_cast<float>(lo - 1), uHi = static_cast<float>(hi + 2);
      float a = (uLo - q.u0) / du + q.x0 - 0.5f, b = (uHi - q.u0) / du + q.x0 - 0.5f;
      if (a > b) std::swap(a, b);
      first = std::max(px0, static_cast<int>(std::floor(a)));
      last = std::min(px1, static_cast<int>(std::ceil(b)) + 1);
    }
    for (int r = 0; r < runCount; ++r) {
      const int start = std::max(first, runs[r].x0), end = std::min(last, runs[r].x1);
      if (start >= end) continue;
      uint8_t* row = rgba + static_cast<size_t>(py) * static_cast<size_t>(width) * 4;
      if (aligned) {
        const int ty = static_cast<int>(std::floor(v));
        const int txOff = static_cast<int>(ox);
        // Fetched once a row: stores through the byte pointer below would
        // otherwise make the compiler fetch the image's fields every texel.
        const uint8_t* texRow = img.texel(c.frame, 0, ty);
        if constexpr (Mode == ALPHABLEND || Mode == LIGHTBLEND) {
          // Runs of blocks holding visible texels, blended whole.
          constexpr int kBlock = 1 << CellInfo::kBlockShift;
          for (int px = start; px < end;) {
            const int tx = px - txOff;
            int next = ((tx >> CellInfo::kBlockShift) + 1) * kBlock + txOff;
            if (CellInfo::BlockSet(blocks, tx)) {
              while (next < end && CellInfo::BlockSet(blocks, next - txOff)) next += kBlock;
              next = std::min(next, end);
              BlendSpan<Mode>(row + static_cast<size_t>(px) * 4, texRow + static_cast<size_t>(tx) * 4, next - px,
                              alpha);
            }
            px = next;
          }
          continue;
        }
        for (int px = start; px < end; ++px) {
          const int tx = px - txOff;
          if (!CellInfo::BlockSet(blocks, tx)) {
            px = (tx | ((1 << CellInfo::kBlockShift) - 1)) + txOff;  // on to the next block
            continue;
          }
          const uint8_t* t = texRow + static_cast<size_t>(tx) * 4;
          if (cull && t[3] == 0) continue;
          if (Masked<Mode>(static_cast<float>(t[3]), alpha)) continue;
          Blend<Mode>(row + static_cast<size_t>(px) * 4, Rgba{t[0], t[1], t[2], t[3]}, alpha);
        }
        continue;
      }
      // Texel coordinates step in 16.16 fixed point across the row.
      const int w = img.cellWidth;
      const int32_t du16 = static_cast<int32_t>(std::lround(du * 65536.0f));
      const int32_t u16 = static_cast<int32_t>(
          std::lround((q.u0 + (static_cast<float>(first) + 0.5f - q.x0) * du) * 65536.0f)) + (start - first) * du16;
      if (!img.filtered) {
        const int ty = std::clamp(static_cast<int>(std::floor(v)), 0, h - 1);
        const uint8_t* texRow = img.texel(c.frame, 0, ty);
        int32_t u = u16;
        for (int px = start; px < end; ++px, u += du16) {
          const int tx = std::clamp(u >> 16, 0, w - 1);
          if (!CellInfo::BlockSet(blocks, tx)) continue;
          const uint8_t* t = texRow + tx * 4;
          if (cull && t[3] == 0) continue;
          if (Masked<Mode>(t[3], alpha)) continue;
          Blend<Mode>(row + static_cast<size_t>(px) * 4, Rgba{t[0], t[1], t[2], t[3]}, alpha);
        }
        continue;
      }
      const float fv = v - 0.5f;
      const float iv = std::floor(fv);
      const int wv = static_cast<int>((fv - iv) * 256.0f + 0.5f);
      const uint8_t* rowA = img.texel(c.frame, 0, std::clamp(static_cast<int>(iv), 0, h - 1));
      const uint8_t* rowB = img.texel(c.frame, 0, std::clamp(static_cast<int>(iv) + 1, 0, h - 1));
      int32_t u = u16 - 32768;  // u - 0.5: the texel centres
      for (int px = start; px < end; ++px, u += du16) {
        const int ix = u >> 16;
        const int x0 = std::clamp(ix, 0, w - 1);
        const int x1 = std::clamp(ix + 1, 0, w - 1);
        if (!CellInfo::BlockSet(blocks, x0) && !CellInfo::BlockSet(blocks, x1))
          continue;
        const int wu = (u >> 8) & 255;
        const uint8_t* a = rowA + x0 * 4;
        const uint8_t* b = rowA + x1 * 4;
        const uint8_t* cc = rowB + x0 * 4;
        const uint8_t* d = rowB + x1 * 4;
        if (cull && (a[3] | b[3] | cc[3] | d[3]) == 0) continue;
        const Filtered out = Filter(a, b, cc, d, wu, wv);
        if constexpr (Mode == MASKBLEND) {
          // The threshold sees the filtered alpha at full precision.
          const float fu = static_cast<float>(u) / 65536.0f;
          const float au = fu - std::floor(fu), av = fv - iv;
          const float fa = (a[3] * (1 - au) + b[3] * au) * (1 - av) + (cc[3] * (1 - au) + d[3] * au) * av;
          if (Masked<Mode>(fa, alpha)) continue;
        }
        Blend<Mode>(row + static_cast<size_t>(px) * 4, Rgba{out[0], out[1], out[2], out[3]}, alpha);
      }
    }
  }
}

// The pixels `c` can touch, and its quad; empty when none.
Span Cover(const DrawCmd& c, int width, int height, DrawQuad& q) {
  if (!c.image) return Span{0, 0, width, height};
  if (c.scaleX == 0 || c.scaleY == 0) return Span{};
  q = ResolveQuad(c);
  if (q.empty()) return Span{};
  // Pixels whose centres lie in [x0, x1) x [y0, y1).
  Span s{std::max(0, static_cast<int>(std::ceil(q.x0 - 0.5f))), std::max(0, static_cast<int>(std::ceil(q.y0 - 0.5f))),
         std::min(width, static_cast<int>(std::ceil(q.x1 - 0.5f))),
         std::min(height, static_cast<int>(std::ceil(q.y1 - 0.5f)))};
  if (s.x0 >= s.x1 || s.y0 >= s.y1) return Span{};
  return s;
}

// Opaque black, the picture's alpha byte kept at 255.
void Clear(uint8_t* rgba, int width, const Span& clip) {
  using Pixels4 = uint32_t __attribute__((vector_size(16)));
  const Pixels4 black = Pixels4{} + Opaque();
  for (int y = clip.y0; y < clip.y1; ++y) {
    uint8_t* row = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(clip.x0)) * 4;
    const int n = clip.x1 - clip.x0;
    int i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(row + i * 4, &black, 16);
    for (; i < n; ++i) std::memcpy(row + i * 4, &black, 4);
  }
}

void DrawOne(const DrawCmd& c, const DrawQuad& q, const Span& cover, uint8_t* rgba, int width, int clipY0,
             int clipY1, const Run* runs, int runCount) {
  if (!c.image) {
    for (int r = 0; r < runCount; ++r) Clear(rgba, width, Span{runs[r].x0, clipY0, runs[r].x1, clipY1});
    return;
  }
  const int px0 = cover.x0, px1 = cover.x1, py0 = cover.y0, py1 = cover.y1;
  const auto rows = [&](auto draw) { draw(c, q, rgba, width, px0, px1, py0, py1, clipY0, clipY1, runs, runCount); };
  switch (c.blend) {
    case MASKBLEND: rows(DrawRows<MASKBLEND>); break;
    case SOLIDBLEND: rows(DrawRows<SOLIDBLEND>); break;
    case ALPHABLEND: rows(DrawRows<ALPHABLEND>); break;
    case LIGHTBLEND: rows(DrawRows<LIGHTBLEND>); break;
    case SHADEBLEND: rows(DrawRows<SHADEBLEND>); break;
    default: break;
  }
}

}  // namespace

void Rasterize(const std::vector<DrawCmd>& commands, uint8_t* rgba, int width, int height) {
  const Run all{0, width};
  for (const DrawCmd& c : commands) {
    DrawQuad q{};
    const Span cover = Cover(c, width, height, q);
    if (cover.x0 < cover.x1) DrawOne(c, q, cover, rgba, width, 0, height, &all, 1);
  }
}

FrameRaster::Drawn FrameRaster::Record(const DrawCmd& c, int x0, int y0, int x1, int y1) {
  Drawn d;
  if (c.image) {
    const Image& img = *c.image;
    const CellInfo& cell = img.cell(c.frame);
    d.pixels = img.pixels;
    d.cellX = cell.x0;
    d.cellY = cell.y0;
    d.cellW = img.cellWidth;
    d.cellH = img.cellHeight;
    d.filtered = img.filtered;
    d.x = c.x;
    d.y = c.y;
    d.alpha = c.alpha;
    d.scaleX = c.scaleX;
    d.scaleY = c.scaleY;
    d.handleX = c.handleX;
    d.handleY = c.handleY;
    d.blend = c.blend;
  }
  d.x0 = x0;
  d.y0 = y0;
  d.x1 = x1;
  d.y1 = y1;
  return d;
}

void FrameRaster::mark(const Drawn& d) {
  if (d.x0 >= d.x1) return;
  const int across = tilesAcross();
  for (int ty = d.y0 / kTile; ty <= (d.y1 - 1) / kTile; ++ty)
    std::memset(drawn_.data() + static_cast<size_t>(ty) * static_cast<size_t>(across) + static_cast<size_t>(d.x0 / kTile), 1,
                static_cast<size_t>((d.x1 - 1) / kTile - d.x0 / kTile + 1));
}

void FrameRaster::draw(const std::vector<DrawCmd>& commands, uint8_t* rgba, int width, int height) {
  const bool sameSize = width == width_ && height == height_;
  width_ = width;
  height_ = height;
  const int across = tilesAcross(), down = tilesDown();
  drawn_.assign(static_cast<size_t>(across) * static_cast<size_t>(down), 0);
  next_.clear();
  std::vector<DrawQuad> quads(commands.size());
  std::vector<Span> covers(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    covers[i] = Cover(commands[i], width, height, quads[i]);
    const Span& s = covers[i];
    next_.push_back(Record(commands[i], s.x0, s.y0, s.x1, s.y1));
  }
  // Each pixel is what the draws covering it make of a cleared picture;
  // where those are the same as last frame's, in the same order, so is the
  // pixel. The two lists are walked side by side: a draw matched in both
  // leaves its tiles alone, one dropped, added or changed marks its old and
  // new tiles.
  const bool cleared = !commands.empty() && !commands.front().image;
  whole_ = !sameSize || !cleared || last_.empty() || last_.front().pixels;
  if (!whole_) {
    constexpr size_t kLook = 4;  // how far ahead a dropped or added draw is looked for
    size_t i = 0, j = 0;
    while (i < last_.size() || j < next_.size()) {
      if (i < last_.size() && j < next_.size() && last_[i] == next_[j]) {
        ++i;
        ++j;
        continue;
      }
      size_t skip = 0;
      bool dropped = false;
      for (size_t k = 1; k <= kLook && !skip; ++k) {
        if (j < next_.size() && i + k < last_.size() && last_[i + k] == next_[j]) skip = k, dropped = true;
        else if (i < last_.size() && j + k < next_.size() && next_[j + k] == last_[i]) skip = k;
      }
      if (skip) {
        for (size_t k = 0; k < skip; ++k) mark(dropped ? last_[i + k] : next_[j + k]);
        (dropped ? i : j) += skip;
        continue;
      }
      if (i < last_.size()) mark(last_[i++]);
      if (j < next_.size()) mark(next_[j++]);
    }
    // Past about half the picture, drawing it whole costs less.
    const size_t marked = static_cast<size_t>(std::count(drawn_.begin(), drawn_.end(), uint8_t{1}));
    whole_ = marked * 2 > drawn_.size();
  }
  std::swap(last_, next_);
  if (whole_) {
    std::fill(drawn_.begin(), drawn_.end(), uint8_t{1});
    const Run all{0, width};
    for (size_t i = 0; i < commands.size(); ++i)
      if (covers[i].x0 < covers[i].x1) DrawOne(commands[i], quads[i], covers[i], rgba, width, 0, height, &all, 1);
    return;
  }
  // Each draw, a row of tiles at a time, over the runs of marked tiles it
  // covers there.
  std::vector<Run> runs;
  for (size_t i = 0; i < commands.size(); ++i) {
    const Span& s = covers[i];
    if (s.x0 >= s.x1) continue;
    const int tx0 = s.x0 / kTile, tx1 = (s.x1 - 1) / kTile;
    for (int ty = s.y0 / kTile; ty <= (s.y1 - 1) / kTile; ++ty) {
      const uint8_t* row = drawn_.data() + static_cast<size_t>(ty) * static_cast<size_t>(across);
      runs.clear();
      for (int tx = tx0; tx <= tx1;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        const int from = tx;
        while (tx <= tx1 && row[tx]) ++tx;
        runs.push_back(Run{std::max(s.x0, from * kTile), std::min(s.x1, tx * kTile)});
      }
      if (!runs.empty())
        DrawOne(commands[i], quads[i], s, rgba, width, std::max(s.y0, ty * kTile), std::min(s.y1, (ty + 1) * kTile),
                runs.data(), static_cast<int>(runs.size()));
    }
  }
}

}  // namespace nr
