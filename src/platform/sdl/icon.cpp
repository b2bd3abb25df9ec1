// SPDX-License-Identifier: Zlib
#include "platform/sdl/icon.h"

#include <SDL.h>

#include "platform/codec.h"

namespace nr {

// The PNG's bytes, written into the build from data/icons (CMakeLists.txt).
extern const unsigned char kWindowIconPng[];
extern const size_t kWindowIconPngSize;

void SetWindowIcon(SDL_Window* window) {
  if (!window) return;
  static const std::shared_ptr<PixelBuffer> icon = DecodePng(kWindowIconPng, kWindowIconPngSize, false);
  if (!icon) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(icon->rgba.data()), icon->width, icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  // SDL copies the pixels into the window's property at once.
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace nr
