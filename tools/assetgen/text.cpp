// SPDX-License-Identifier: Zlib
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ag {

// Holds the FreeType library handle; it is defined here, so text.h needs only a forward
// declaration.
struct Fonts::Library {
  FT_Library ft = nullptr;
};

class Face {
 public:
  // A font that cannot be opened ends the whole generator with exit status 1. A Face cannot be
  // copied because it owns face_ and releases it in its destructor.
  Face(FT_Library lib, const std::string& path) : lib_(lib) {
    if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) {
      std::fprintf(stderr, "assetgen: cannot open font %s\n", path.c_str());
      std::exit(1);
    }
  }
  ~Face() { FT_Done_Face(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face ft() const { return face_; }
  FT_Library lib() const { return lib_; }

 private:
  FT_Library lib_;
  FT_Face face_ = nullptr;
};

Fonts::Fonts(const std::string& dir) : lib_(std::make_unique<Library>()) {
  if (FT_Init_FreeType(&lib_->ft) != 0) {
    std::fprintf(stderr, "assetgen: FreeType does not start\n");
    std::exit(1);
  }
  sans_ = std::make_unique<Face>(lib_->ft, dir + "/DejaVuSans.ttf");
  sansBold_ = std::make_unique<Face>(lib_->ft, dir + "/DejaVuSans-Bold.ttf");
  monoBold_ = std::make_unique<Face>(lib_->ft, dir + "/DejaVuSansMono-Bold.ttf");
  serifBold_ = std::make_unique<Face>(lib_->ft, dir + "/DejaVuSerif-Bold.ttf");
}

// The faces are released before the library, because FT_Done_FreeType discards every face that
// still belongs to it, and the Face destructors would then free them a second time.
Fonts::~Fonts() {
  sans_.reset();
  sansBold_.reset();
  monoBold_.reset();
  serifBold_.reset();
  FT_Done_FreeType(lib_->ft);
}

namespace {

// The lead byte sets the number of continuation bytes (below 0x80 none, below 0xE0 one, below 0xF0
// two, otherwise three), and its low bits start the code point. Example: C3 A9 gives 0x03, then
// (0x03 << 6) | 0x29 = 0xE9. A sequence cut short at the end uses the bytes that are present.
std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
    for (int k = 1; k <= n && i + static_cast<size_t>(k) < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3Fu);
    out.push_back(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

// Converts to 26.6 fixed point: 1.5 becomes 96.
FT_Pos To26(float v) { return static_cast<FT_Pos>(std::lround(v * 64.0f)); }

void SetSize(const TextStyle& st) {
  // At 72 dpi a point equals a pixel, so st.size is the em size in pixels.
  FT_Set_Char_Size(st.face->ft(), 0, To26(st.size), 72, 72);
}

// Walks the glyphs of a string, calling f(glyphIndex, penX) for each.
template <typename F>
float Walk(const TextStyle& st, std::string_view utf8, F&& f) {
  FT_Face face = st.face->ft();
  SetSize(st);
  float pen = 0;
  FT_UInt prev = 0;
  for (char32_t cp : Decode(utf8)) {
    const FT_UInt gi = FT_Get_Char_Index(face, cp);
    // Kerning is applied only between two glyphs that both exist in the font, and it is scaled by
    // scaleX like the advance.
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, gi, FT_KERNING_UNFITTED, &k);
      pen += static_cast<float>(k.x) / 64.0f * st.scaleX;
    }
    // A glyph that fails to load is skipped: the pen does not move and prev keeps the earlier
    // glyph.
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    f(face, pen);
    // linearHoriAdvance is unhinted 16.16, so the pen keeps fractional positions. Tracking follows
    // every glyph, the last one included, so the returned width contains it too.
    pen += static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f * st.scaleX + st.tracking;
    prev = gi;
  }
  return pen;
}

}  // namespace

float TextAdvance(const TextStyle& style, std::string_view utf8) {
  // Runs the same walk without drawing, so its result matches what DrawText returns for the same
  // style.
  return Walk(style, utf8, [](FT_Face, float) {});
}

float DrawText(Mask& m, const TextStyle& st, std::string_view utf8, float x, float y, Ink ink,
               float radius) {
  FT_Stroker stroker = nullptr;
  // A stroker is made only for Outline and Inner; Fill rasterises the glyph shapes directly.
  if (ink != Ink::Fill) {
    FT_Stroker_New(st.face->lib(), &stroker);
    FT_Stroker_Set(stroker, To26(radius), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  }
  const float adv = Walk(st, utf8, [&](FT_Face face, float pen) {
    FT_Glyph glyph;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return;
    FT_Matrix mat{static_cast<FT_Fixed>(std::lround(st.scaleX * 65536.0f)), 0, 0, 0x10000};
    // FreeType's y axis points up and the mask's points down, so the baseline is moved to -y; rows
    // are then mapped back through -top + r.
    FT_Vector delta{To26(x + pen), -To26(y)};
    FT_Glyph_Transform(glyph, &mat, &delta);
    if (ink == Ink::Outline) FT_Glyph_Stroke(&glyph, stroker, 1);
    // Passing 1 as the inside flag keeps only the border inside the contours.
    if (ink == Ink::Inner) FT_Glyph_StrokeBorder(&glyph, stroker, 1, 1);
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
      FT_Done_Glyph(glyph);
      return;
    }
    const auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bm = bg->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int ty = -bg->top + static_cast<int>(r);
      if (ty < 0 || ty >= m.h) continue;
      for (unsigned c = 0; c < bm.width; ++c) {
        const int tx = bg->left + static_cast<int>(c);
        if (tx < 0 || tx >= m.w) continue;
        const float v = static_cast<float>(bm.buffer[static_cast<int>(r) * bm.pitch + static_cast<int>(c)]) / 255.0f;
        float& d = m.at(tx, ty);
        // Overlapping glyphs keep the larger coverage instead of adding up, so the mask never
        // exceeds 1.
        d = std::max(d, v);
      }
    }
    FT_Done_Glyph(glyph);
  });
  if (stroker) FT_Stroker_Done(stroker);
  return adv;
}

namespace {

// Ink box of the text drawn with its origin at (0, 0), in pixels relative to
// that origin.
struct Ink2 {
  float x0, y0, x1, y1;  // x1, y1 exclusive
};

Ink2 Measure(const TextStyle& st, std::string_view utf8, float radius) {
  const float adv = TextAdvance(st, utf8);
  // The scratch mask leaves room for an em plus the outline on both sides and 8 pixels of margin,
  // and the baseline sits 1.2 em below the top pad, so the ink stays inside the mask.
  const int pad = static_cast<int>(std::ceil(st.size + radius * 2 + 8));
  const int w = static_cast<int>(std::ceil(adv + st.size)) + 2 * pad;
  const int h = static_cast<int>(std::ceil(st.size * 2)) + 2 * pad;
  Mask m(w, h);
  const float ox = static_cast<float>(pad), oy = static_cast<float>(pad) + st.size * 1.2f;
  if (radius > 0)
    DrawText(m, st, utf8, ox, oy, Ink::Outline, radius);
  DrawText(m, st, utf8, ox, oy);
  Box b;
  // Any coverage byte of 1/255 or more counts as ink. Text with no ink measures as an empty box at
  // the origin.
  if (!InkBox(m, 0.5f / 255.0f, b)) return {0, 0, 0, 0};
  return {static_cast<float>(b.x0) - ox, static_cast<float>(b.y0) - oy,
          static_cast<float>(b.x1 + 1) - ox, static_cast<float>(b.y1 + 1) - oy};
}

}  // namespace

Layout FitText(const Face& face, std::string_view utf8, const Box& box, float radius,
               float maxStretch, float minStretch, float tracking) {
  const float bw = static_cast<float>(box.width()), bh = static_cast<float>(box.height());
  TextStyle st{&face, bh, 1.0f, tracking};
  Ink2 ink{};
  // The outline adds a fixed width, so the size is found by a few rounds.
  for (int round = 0; round < 4; ++round) {
    ink = Measure(st, utf8, radius);
    const float ih = ink.y1 - ink.y0;
    // A height no greater than the outline alone leaves nothing to scale, so the rounds stop.
    if (ih <= 2 * radius) break;
    // The outline adds a fixed 2 * radius to the height, so only the glyph part is scaled.
    // Example: bh 40, radius 2, measured height 56 gives size *= 36 / 52.
    st.size *= (bh - 2 * radius) / (ih - 2 * radius);
  }
  for (int round = 0; round < 4; ++round) {
    ink = Measure(st, utf8, radius);
    const float iw = ink.x1 - ink.x0;
    const float want = (bw - 2 * radius) / (iw - 2 * radius);
    const bool tooWide = iw > bw;
    if (!tooWide && maxStretch <= 1.0f) break;
    // The stretch is kept between minStretch and the larger of 1 and maxStretch. Example: scaleX
    // 1, want 0.5, minStretch 0.6 gives size *= 0.5 / 0.6 and scaleX 0.6.
    float s = std::clamp(st.scaleX * want, minStretch, std::max(1.0f, maxStretch));
    if (tooWide && st.scaleX * want < minStretch) {
      // Narrowing alone is not enough: make the letters smaller as well.
      st.size *= st.scaleX * want / minStretch;
      s = minStretch;
    }
    st.scaleX = s;
  }
  // Shrinks until the ink is within the box, then centres it.
  for (int round = 0; round < 8; ++round) {
    ink = Measure(st, utf8, radius);
    if (ink.x1 - ink.x0 <= bw && ink.y1 - ink.y0 <= bh) break;
    // Each round shrinks by 2 percent. After eight rounds, about 15 percent in all, the loop stops
    // whether or not the ink fits.
    st.size *= 0.98f;
  }
  Layout l;
  l.style = st;
  // Places the ink's left edge half the spare width in from box.x0. Example: box.x0 10, bw 100,
  // ink x0 -3 and x1 77 gives l.x 23, so the ink spans 20 to 100.
  l.x = static_cast<float>(box.x0) + (bw - (ink.x1 - ink.x0)) * 0.5f - ink.x0;
  l.y = static_cast<float>(box.y0) + (bh - (ink.y1 - ink.y0)) * 0.5f - ink.y0;
  // Whole pixels keep the measured ink box exactly where it was measured.
  l.x = std::round(l.x);
  l.y = std::round(l.y);
  return l;
}

}  // namespace ag
