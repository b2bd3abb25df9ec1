// SPDX-License-Identifier: Zlib
#include "platform/soft_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl_backend.h"
#include "platform/soft_raster.h"

namespace nr {
namespace {

// Two pixels as eight 16-bit lanes; four as bytes.
using Lanes = uint16_t __attribute__((vector_size(16)));
using Half = uint16_t __attribute__((vector_size(8)));
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));

// Where output pixel i samples: texels `first` and first + 1, weighted
// 256 - frac and frac. Texel centres onto pixel centres, edges clamped.
struct Tap {
  int first;
  uint16_t frac;
};

std::vector<Tap> Taps(int texels, int pixels) {
  std::vector<Tap> taps(static_cast<size_t>(pixels));
  // 16.16 fixed point: texel position of pixel i's centre, less half a texel.
  const int64_t step = (int64_t{texels} << 16) / pixels;
  const int64_t last = int64_t{texels - 1} << 16;
  for (int i = 0; i < pixels; ++i) {
    const int64_t pos = std::clamp<int64_t>(step / 2 - 32768 + step * i, 0, last);
    taps[static_cast<size_t>(i)] = {static_cast<int>(pos >> 16), static_cast<uint16_t>((pos >> 8) & 255)};
  }
  return taps;
}

}  // namespace

// Expects picture to hold width * height pixels and the box to lie wholly inside image, whose rows
// are pitch bytes apart; any non-positive size draws nothing.
void ScalePicture(const uint32_t* picture, int width, int height, uint8_t* image, int pitch, int boxX,
                  int boxY, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // At the picture's own size no filtering is needed: each source row is copied whole into the
  // box.
  if (boxWidth == width && boxHeight == height) {
    for (int y = 0; y < height; ++y)
      std::memcpy(image + static_cast<size_t>(boxY + y) * pitch + static_cast<size_t>(boxX) * 4,
                  picture + static_cast<size_t>(y) * width, rowBytes);
    return;
  }
  // Worked example, 320 texels onto 640 pixels: step is half a texel, so the taps run (0, 0), (0,
  // 64), (0, 192), (1, 64) and so on. The clamp puts the last pixel on texel 319 with frac 0.
  const std::vector<Tap> columns = Taps(width, boxWidth), rows = Taps(height, boxHeight);
  // Each column's weights are built once and reused for every row: 256 - frac on the first texel's
  // four bytes and frac on the second's.
  std::vector<Lanes> weights(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const uint16_t a = static_cast<uint16_t>(256 - columns[i].frac), b = columns[i].frac;
    weights[i] = Lanes{a, a, a, a, b, b, b, b};
  }
  // One source row blended vertically, and a copy of its last texel, so
  // that every tap reads two whole texels.
  std::vector<uint32_t> line(static_cast<size_t>(width) + 2);
  for (int y = 0; y < boxHeight; ++y) {
    const Tap& r = rows[static_cast<size_t>(y)];
    const uint8_t* top = reinterpret_cast<const uint8_t*>(picture + static_cast<size_t>(r.first) * width);
    uint8_t* mixed = reinterpret_cast<uint8_t*>(line.data());
    // The clamp in Taps gives the last row only with frac 0, so bottom is never read past the
    // picture's end.
    if (r.frac == 0 || r.first + 1 >= height) {
      std::memcpy(mixed, top, rowBytes);
    } else {
      const uint8_t* bottom = top + rowBytes;
      const uint16_t b = r.frac, a = static_cast<uint16_t>(256 - b);
      int x = 0;
      for (; x + 2 <= width; x += 2) {
        Bytes8 tb, bb;
        std::memcpy(&tb, top + x * 4, 8);
        std::memcpy(&bb, bottom + x * 4, 8);
        // The weights sum to 256, so the largest lane is 255 * 256 + 128 = 65408, which still fits
        // 16 bits. For example 200 on top and 100 below at frac 64 give (200 * 192 + 100 * 64 +
        // 128) >> 8 = 175.
        const Lanes v = (__builtin_convertvector(tb, Lanes) * a + __builtin_convertvector(bb, Lanes) * b + 128) >> 8;
        const Bytes8 out = __builtin_convertvector(v, Bytes8);
        std::memcpy(mixed + x * 4, &out, 8);
      }
      // When the width is odd, the last texel is blended one byte at a time.
      for (; x < width; ++x)
        for (int c = 0; c < 4; ++c)
          mixed[x * 4 + c] = static_cast<uint8_t>((top[x * 4 + c] * a + bottom[x * 4 + c] * b + 128) >> 8);
    }
    // A tap on the last texel reads eight bytes from there, so the slot past the row's end holds
    // that texel again.
    line[static_cast<size_t>(width)] = line[static_cast<size_t>(width) - 1];
    uint8_t* out = image + static_cast<size_t>(boxY + y) * pitch + static_cast<size_t>(boxX) * 4;
    for (int x = 0; x < boxWidth; ++x) {
      Bytes8 pair;
      std::memcpy(&pair, mixed + columns[static_cast<size_t>(x)].first * 4, 8);
      const Lanes p = __builtin_convertvector(pair, Lanes) * weights[static_cast<size_t>(x)];
      // lo is the first texel's four weighted channels and hi the second's; adding them and
      // rounding gives one blended pixel.
      const Half lo = __builtin_shufflevector(p, p, 0, 1, 2, 3), hi = __builtin_shufflevector(p, p, 4, 5, 6, 7);
      const Bytes4 px = __builtin_convertvector((lo + hi + 128) >> 8, Bytes4);
      std::memcpy(out + x * 4, &px, 4);
    }
  }
}

void ReorderPixels(const uint8_t* rgba, size_t count, uint32_t* out, int redShift, int greenShift,
                   int blueShift) {
  // Every bit outside the three colour bytes is set. With shifts 16, 8 and 0, fill is 0xFF000000,
  // so the bytes 1, 2, 3 become 0xFF010203; the fourth input byte is never read.
  const uint32_t fill = ~((0xFFu << redShift) | (0xFFu << greenShift) | (0xFFu << blueShift));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + i * 4;
    out[i] = fill | uint32_t{p[0]} << redShift | uint32_t{p[1]} << greenShift | uint32_t{p[2]} << blueShift;
  }
}

SoftWindow::~SoftWindow() { close(); }

bool SoftWindow::open(const char* title, const GlWindow::Place& place, int pictureWidth, int pictureHeight,
                      std::string& why) {
  // Opening again first lets go of any window already open.
  close();
  const ForeignAllocations foreign;
  // The window's image in the client's memory, never an OpenGL texture
  // that SDL might otherwise put behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow(title, place.x, place.y, place.width, place.height, place.flags);
  if (!window_ || !SDL_GetWindowSurface(window_)) {
    why = SDL_GetError();
    close();
    return false;
  }
  width_ = pictureWidth;
  height_ = pictureHeight;
  // The picture starts opaque black: every fourth byte, the alpha, is set to 255.
  rgba_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
  ordered_.assign(static_cast<size_t>(width_) * height_, 0);
  // A null surface_ and a pending whole-window update make the next draw clear the bars and the
  // next show send the whole window.
  surface_ = nullptr;
  wholeWindow_ = true;
  return true;
}

void SoftWindow::close() {
  // Only the pointers are cleared, since the window's surface belongs to it and goes with it.
  if (window_) SDL_DestroyWindow(window_);  // its surface with it
  window_ = nullptr;
  surface_ = nullptr;
}

void SoftWindow::draw(const std::vector<DrawCmd>& commands) {
  if (!window_) return;
  Rasterize(commands, rgba_.data(), width_, height_);
  // SDL makes a new image after a resize.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  // A new or resized surface, or a whole-window update not yet sent, gets its bars painted black
  // again before the picture goes on top.
  if (s != surface_ || s->w != surfaceW_ || s->h != surfaceH_ || wholeWindow_) {
    surface_ = s;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    wholeWindow_ = true;
  }
  // The box is kept so that show can send only the picture's rectangle.
  const Letterbox box = FitPicture(s->w, s->h, width_, height_);
  box_[0] = box.x;
  box_[1] = box.y;
  box_[2] = box.width;
  box_[3] = box.height;
  if (box.width <= 0 || box.height <= 0) return;
  const SDL_PixelFormat& f = *s->format;
  // This direct path needs 32-bit pixels whose red, green and blue each fill one whole byte at a
  // byte boundary, so that ReorderPixels can lay them out as the surface does.
  const bool bytes = f.BytesPerPixel == 4 && f.Rshift % 8 == 0 && f.Gshift % 8 == 0 && f.Bshift % 8 == 0 &&
                     f.Rmask >> f.Rshift == 0xFF && f.Gmask >> f.Gshift == 0xFF && f.Bmask >> f.Bshift == 0xFF;
  if (bytes) {
    ReorderPixels(rgba_.data(), ordered_.size(), ordered_.data(), f.Rshift, f.Gshift, f.Bshift);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    ScalePicture(ordered_.data(), width_, height_, static_cast<uint8_t*>(s->pixels), s->pitch, box.x, box.y,
                 box.width, box.height);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return;
  }
  // Any other depth: scaled as 32-bit pixels, then converted by SDL.
  SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormat(0, box.width, box.height, 32, SDL_PIXELFORMAT_RGB888);
  if (!tmp) return;
  // Shifts 16, 8 and 0 match SDL_PIXELFORMAT_RGB888, the temporary surface's layout; the blit then
  // converts to the window's format.
  ReorderPixels(rgba_.data(), ordered_.size(), ordered_.data(), 16, 8, 0);
  ScalePicture(ordered_.data(), width_, height_, static_cast<uint8_t*>(tmp->pixels), tmp->pitch, 0, 0,
               box.width, box.height);
  SDL_Rect at{box.x, box.y, box.width, box.height};
  SDL_BlitSurface(tmp, nullptr, s, &at);
  SDL_FreeSurface(tmp);
}

void SoftWindow::show() {
  if (!window_ || !surface_) return;
  if (wholeWindow_) {
    // wholeWindow_ stays set until a full update succeeds, so a failed one is tried again on the
    // next show.
    if (SDL_UpdateWindowSurface(window_) == 0) wholeWindow_ = false;
    return;
  }
  // The bars do not change: only the picture goes to the display.
  const SDL_Rect r{box_[0], box_[1], box_[2], box_[3]};
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

}  // namespace nr
