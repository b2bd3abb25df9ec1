// SPDX-License-Identifier: Zlib
#include "platform/sdl/soft_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/render/soft_raster.h"
#include "platform/sdl/video.h"
#include "platform/sdl/x11.h"

namespace nr {
namespace {

// Sixteen bytes, and as many 16-bit lanes: a product of a byte and a weight
// of at most 256 fits.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Lanes16 = uint16_t __attribute__((vector_size(32)));

using Tap = PictureScaler::Tap;

std::vector<Tap> Taps(int texels, int pixels) {
  std::vector<Tap> taps(static_cast<size_t>(pixels));
  // 16.16 fixed point: texel position of pixel i's centre, less half a texel.
  const int64_t step = (int64_t{texels} << 16) / pixels;
  const int64_t last = int64_t{texels - 1} << 16;
  for (int i = 0; i < pixels; ++i) {
    const int64_t pos = std::clamp<int64_t>(step / 2 - 32768 + step * i, 0, last);
    taps[static_cast<size_t>(i)] = {static_cast<int>(pos >> 16), static_cast<uint32_t>((pos >> 8) & 255)};
  }
  return taps;
}

// A pixel in the image's order: as it is, or with red and blue swapped;
// the fourth byte set.
template <bool Swap>
inline uint32_t Order(uint32_t p) {
  if constexpr (Swap) {
    const uint32_t rb = p & 0x00FF00FFu;
    return (((rb << 16) | (rb >> 16)) & 0x00FF00FFu) | (p & 0x0000FF00u) | 0xFF000000u;
  } else {
    return p | 0xFF000000u;
  }
}

// The two loops below touch every pixel of the window each frame. Left
// out of the sanitizers' checks (their bounds and sums are the tests' to
// hold), a sanitized game still plays at 60 frames a second; so they call
// nothing, which would not be inlined into them.
#define NR_PIXEL_LOOP __attribute__((no_sanitize("address", "undefined")))

// One picture row scaled across, two pixels at a time in 16-bit lanes: a
// channel's a * (256 - frac) + b * frac + 128 is at most 65408, so a lane
// holds it whole, as the scalar tail's halves of a word do. The result in
// the image's order, its fourth byte set.
template <bool Swap>
NR_PIXEL_LOOP void ScaleRow(const uint32_t* row, const Tap* taps, size_t count, uint32_t* out) {
  using Lanes8 = uint16_t __attribute__((vector_size(16)));
  using Bytes8 = uint8_t __attribute__((vector_size(8)));
  const Bytes8 opaque = {0, 0, 0, 255, 0, 0, 0, 255};
  size_t x = 0;
  for (; x + 2 <= count; x += 2) {
    const uint32_t left[2] = {row[taps[x].first], row[taps[x + 1].first]};
    const uint32_t right[2] = {row[taps[x].first + 1], row[taps[x + 1].first + 1]};
    Bytes8 lb, rb;
    std::memcpy(&lb, left, 8);
    std::memcpy(&rb, right, 8);
    const uint16_t f0 = static_cast<uint16_t>(taps[x].frac), f1 = static_cast<uint16_t>(taps[x + 1].frac);
    const Lanes8 wb = {f0, f0, f0, f0, f1, f1, f1, f1};
    const Lanes8 wa = 256 - wb;
    const Lanes8 v = (__builtin_convertvector(lb, Lanes8) * wa + __builtin_convertvector(rb, Lanes8) * wb + 128) >> 8;
    Bytes8 px = __builtin_convertvector(v, Bytes8);
    if constexpr (Swap) px = __builtin_shufflevector(px, px, 2, 1, 0, 3, 6, 5, 4, 7);
    px |= opaque;
    std::memcpy(out + x, &px, 8);
  }
  for (; x < count; ++x) {
    const uint32_t a = row[taps[x].first], b = row[taps[x].first + 1], wb = taps[x].frac, wa = 256 - wb;
    uint32_t rb = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u)) & 0xFF00FF00u;
    if constexpr (Swap) rb = ((rb << 16) | (rb >> 16)) & 0x00FF00FFu;
    out[x] = rb | ga | 0xFF000000u;
  }
}

// Two scaled rows blended down into one row of the image, sixteen bytes at
// a time.
NR_PIXEL_LOOP void BlendRows(const uint8_t* top, const uint8_t* bottom, uint32_t frac, uint8_t* out, size_t bytes) {
  const uint16_t b = static_cast<uint16_t>(frac), a = static_cast<uint16_t>(256 - b);
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Bytes16 t, u;
    std::memcpy(&t, top + i, 16);
    std::memcpy(&u, bottom + i, 16);
    const Lanes16 v = (__builtin_convertvector(t, Lanes16) * a + __builtin_convertvector(u, Lanes16) * b + 128) >> 8;
    const Bytes16 mixed = __builtin_convertvector(v, Bytes16);
    std::memcpy(out + i, &mixed, 16);
  }
  for (; i < bytes; ++i) out[i] = static_cast<uint8_t>((top[i] * a + bottom[i] * b + 128) >> 8);
}

}  // namespace

void PictureScaler::fit(int width, int height, int boxWidth, int boxHeight) {
  if (width == width_ && height == height_ && boxWidth == boxWidth_ && boxHeight == boxHeight_) return;
  width_ = width;
  height_ = height;
  boxWidth_ = boxWidth;
  boxHeight_ = boxHeight;
  columns_ = Taps(width, boxWidth);
  rows_ = Taps(height, boxHeight);
  // Output pixel i reads texels first and first + 1, and `first` never
  // falls as i grows: where each texel is first read from.
  const auto reach = [](const std::vector<Tap>& taps, int texels) {
    std::vector<int> from(static_cast<size_t>(texels) + 1, static_cast<int>(taps.size()));
    for (size_t i = taps.size(); i-- > 0;)
      for (int t = taps[i].first; t >= 0 && from[static_cast<size_t>(t)] > static_cast<int>(i); --t)
        from[static_cast<size_t>(t)] = static_cast<int>(i);
    return from;
  };
  columnFrom_ = reach(columns_, width);
  rowFrom_ = reach(rows_, height);
  padded_.assign(static_cast<size_t>(width) + 1, 0);
  for (auto& a : across_) a.assign(static_cast<size_t>(boxWidth), 0);
}

PictureScaler::Part PictureScaler::reached(int x0, int y0, int x1, int y1) const {
  // Pixels reading a texel of [x0, x1): those whose first texel is x0 - 1 ... x1 - 1.
  const auto range = [](const std::vector<int>& from, int t0, int t1, int& o0, int& o1) {
    o0 = from[static_cast<size_t>(std::max(t0 - 1, 0))];
    o1 = from[static_cast<size_t>(t1)];
  };
  Part p;
  range(columnFrom_, x0, x1, p.x0, p.x1);
  range(rowFrom_, y0, y1, p.y0, p.y1);
  return p;
}

template <bool Swap>
void PictureScaler::scale(const uint32_t* picture, uint8_t* image, int pitch, int boxX, int boxY, const Part& part) {
  if (part.x0 >= part.x1 || part.y0 >= part.y1) return;
  if (boxWidth_ == width_ && boxHeight_ == height_) {
    for (int y = part.y0; y < part.y1; ++y) {
      const uint32_t* in = picture + static_cast<size_t>(y) * width_;
      uint32_t* out = reinterpret_cast<uint32_t*>(image + static_cast<size_t>(boxY + y) * pitch) + boxX;
      for (int x = part.x0; x < part.x1; ++x) out[x] = Order<Swap>(in[x]);
    }
    return;
  }
  // Each picture row is scaled across once, into one of two rows kept for
  // the output rows that fall between it and its neighbour; each source
  // row has a copy of its last texel after it, so a tap reads two.
  int held[2] = {-1, -1};
  const size_t x0 = static_cast<size_t>(part.x0), count = static_cast<size_t>(part.x1 - part.x0);
  const auto scaled = [&](int r) -> const uint8_t* {
    for (int k = 0; k < 2; ++k)
      if (held[k] == r) return reinterpret_cast<const uint8_t*>(across_[k].data() + x0);
    // Replace the one that is not the other row asked for now.
    const int k = held[0] < held[1] ? 0 : 1;
    // Only the texels this part reads.
    const int t0 = columns_[x0].first, t1 = columns_[x0 + count - 1].first + 2;
    std::copy(picture + static_cast<size_t>(r) * width_ + t0, picture + static_cast<size_t>(r) * width_ + std::min(t1, width_),
              padded_.begin() + t0);
    padded_[static_cast<size_t>(width_)] = padded_[static_cast<size_t>(width_) - 1];
    ScaleRow<Swap>(padded_.data(), columns_.data() + x0, count, across_[k].data() + x0);
    held[k] = r;
    return reinterpret_cast<const uint8_t*>(across_[k].data() + x0);
  };
  const size_t bytes = count * 4;
  for (int y = part.y0; y < part.y1; ++y) {
    const Tap& r = rows_[static_cast<size_t>(y)];
    uint8_t* out = image + static_cast<size_t>(boxY + y) * pitch + (static_cast<size_t>(boxX) + x0) * 4;
    const uint8_t* top = scaled(r.first);
    if (r.frac == 0 || r.first + 1 >= height_) {
      std::memcpy(out, top, bytes);
      continue;
    }
    BlendRows(top, scaled(r.first + 1), r.frac, out, bytes);
  }
}

void PictureScaler::scale(const uint32_t* picture, uint8_t* image, int pitch, int boxX, int boxY, const Part& part,
                          bool swapRedBlue) {
  if (swapRedBlue) scale<true>(picture, image, pitch, boxX, boxY, part);
  else scale<false>(picture, image, pitch, boxX, boxY, part);
}

void ScalePicture(const uint32_t* picture, int width, int height, uint8_t* image, int pitch, int boxX,
                  int boxY, int boxWidth, int boxHeight, bool swapRedBlue) {
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return;
  PictureScaler scaler;
  scaler.fit(width, height, boxWidth, boxHeight);
  scaler.scale(picture, image, pitch, boxX, boxY, PictureScaler::Part{0, 0, boxWidth, boxHeight}, swapRedBlue);
}

SoftWindow::~SoftWindow() { close(); }

bool SoftWindow::open(const char* title, const WindowPlace& place, int pictureWidth, int pictureHeight,
                      std::string& what, std::string& why) {
  close();
  const ForeignAllocations foreign;
  // On X11 the window's image is a shared-memory image, never an OpenGL
  // texture that SDL might otherwise put behind it. (Wayland has no such
  // image: there SDL puts its own renderer behind the surface.)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = OpenSdlWindow(title, place.x, place.y, place.width, place.height, place.flags);
  if (!window_ || !SDL_GetWindowSurface(window_)) {
    what = "cannot open a window";
    why = SDL_GetError();
    close();
    return false;
  }
  width_ = pictureWidth;
  height_ = pictureHeight;
  rgba_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
  raster_.forget();
  surface_ = nullptr;
  wholeWindow_ = true;
  return true;
}

void SoftWindow::close() {
  if (window_) SDL_DestroyWindow(window_);  // its surface with it
  window_ = nullptr;
  surface_ = nullptr;
}

void SoftWindow::draw(const std::vector<DrawCmd>& commands) {
  if (!window_) return;
  raster_.draw(commands, rgba_.data(), width_, height_);
  // SDL makes a new image after a resize.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  if (s != surface_ || s->w != surfaceW_ || s->h != surfaceH_ || wholeWindow_) {
    surface_ = s;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    wholeWindow_ = true;
  }
  const Letterbox box = FitPicture(s->w, s->h, width_, height_);
  box_[0] = box.x;
  box_[1] = box.y;
  box_[2] = box.width;
  box_[3] = box.height;
  changed_.clear();
  if (box.width <= 0 || box.height <= 0) return;
  scaler_.fit(width_, height_, box.width, box.height);
  const SDL_PixelFormat& f = *s->format;
  const auto at = [&](uint32_t mask, int shift) { return f.BytesPerPixel == 4 && mask == 0xFFu << shift; };
  const uint32_t* picture = reinterpret_cast<const uint32_t*>(rgba_.data());
  // The usual images, X8R8G8B8 or X8B8G8R8, are written in one pass.
  const bool xrgb = at(f.Rmask, 16) && at(f.Gmask, 8) && at(f.Bmask, 0);
  const bool xbgr = at(f.Rmask, 0) && at(f.Gmask, 8) && at(f.Bmask, 16);
  if (wholeWindow_ || raster_.whole() || !(xrgb || xbgr)) {
    changed_.push_back(PictureScaler::Part{0, 0, box.width, box.height});
  } else {
    // The picture's redrawn tiles, a run to a row of tiles (short gaps
    // taken along: a part costs a request to the display), and the part of
    // the box each reaches.
    constexpr int kGap = 2;
    const int across = raster_.tilesAcross(), tile = FrameRaster::kTile;
    const std::vector<uint8_t>& drawn = raster_.drawnTiles();
    for (int ty = 0; ty < raster_.tilesDown(); ++ty) {
      const uint8_t* row = drawn.data() + static_cast<size_t>(ty) * static_cast<size_t>(across);
      for (int tx = 0; tx < across;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        const int from = tx;
        int to = tx + 1;
        for (int k = to; k < across && k <= to + kGap; ++k)
          if (row[k]) to = k + 1;
        tx = to;
        changed_.push_back(scaler_.reached(from * tile, ty * tile, std::min(width_, to * tile),
                                           std::min(height_, (ty + 1) * tile)));
      }
    }
  }
  if (xrgb || xbgr) {
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (const PictureScaler::Part& part : changed_)
      scaler_.scale(picture, static_cast<uint8_t*>(s->pixels), s->pitch, box.x, box.y, part, xrgb);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return;
  }
  // Any other: scaled as X8R8G8B8, then converted by SDL.
  SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, box.width, box.height, 32, SDL_PIXELFORMAT_RGB888);
  if (!tmp) return;
  scaler_.scale(picture, static_cast<uint8_t*>(tmp->pixels), tmp->pitch, 0, 0, changed_.front(), true);
  SDL_Rect to{box.x, box.y, box.width, box.height};
  SDL_BlitSurface(tmp, nullptr, s, &to);
  SDL_FreeSurface(tmp);
}

std::vector<uint8_t> SoftWindow::readPixels() const {
  return window_ ? rgba_ : std::vector<uint8_t>();
}

void SoftWindow::show() {
  if (!window_ || !surface_) return;
  if (wholeWindow_) {
    if (SDL_UpdateWindowSurface(window_) == 0) wholeWindow_ = false;
    return;
  }
  // The bars do not change: only the parts of the picture drawn again go
  // to the display.
  if (changed_.empty()) return;
  rects_.clear();
  for (const PictureScaler::Part& p : changed_)
    rects_.push_back(SDL_Rect{box_[0] + p.x0, box_[1] + p.y0, p.x1 - p.x0, p.y1 - p.y0});
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

}  // namespace nr
