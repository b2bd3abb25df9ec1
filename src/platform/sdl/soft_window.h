// SPDX-License-Identifier: Zlib
// The software presentation: each frame drawn by the software rasterizer
// into a 640 x 480 picture, scaled into the window's own image and handed
// to the display, with no OpenGL anywhere.
//
// The window's image is SDL's window surface: on X11 a shared-memory image
// the server copies from. Scaling straight into it writes each window
// pixel once; SDL's 2D renderer would add a texture copy, a full clear and
// a bilinear stretch that costs about 10 ms a frame at 960 x 720 (its
// nearest-neighbour one 1.7 ms, with uneven pixels). Platform-private.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/gl_window.h"

struct SDL_Window;
struct SDL_Surface;

namespace nr {

// Scales a `width` x `height` picture of RGBA pixels bilinearly into the
// box (boxX, boxY, boxWidth, boxHeight) of a 32-bit image whose rows are
// `pitch` bytes apart: texel centres mapped onto pixel centres and the
// edges clamped, as OpenGL's linear blit does. The pixels keep their byte
// order, or have red and blue swapped (for an X8R8G8B8 image); the fourth
// byte is set.
void ScalePicture(const uint32_t* picture, int width, int height, uint8_t* image, int pitch, int boxX,
                  int boxY, int boxWidth, int boxHeight, bool swapRedBlue = false);

class SoftWindow {
 public:
  SoftWindow() = default;
  ~SoftWindow();
  SoftWindow(const SoftWindow&) = delete;
  SoftWindow& operator=(const SoftWindow&) = delete;

  // Opens a window (no OpenGL) for a `pictureWidth` x `pictureHeight`
  // picture. False with why; nothing is left open then.
  bool open(const char* title, const GlWindow::Place& place, int pictureWidth, int pictureHeight,
            std::string& why);
  void close();

  // Draws `commands` over the picture (a clear paints it black) and scales
  // it, letterboxed, into the window's image.
  void draw(const std::vector<DrawCmd>& commands);
  // Hands the image to the display: the picture's box, or all of the
  // window after it was resized or exposed.
  void show();
  // The window's contents were lost (exposed): show it all again.
  void exposed() { wholeWindow_ = true; }

  SDL_Window* window() const { return window_; }
  // The picture, RGBA rows top to bottom.
  const std::vector<uint8_t>& picture() const { return rgba_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's, as last seen
  int surfaceW_ = 0, surfaceH_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> rgba_;
  int box_[4] = {0, 0, 0, 0};
  bool wholeWindow_ = true;
};

}  // namespace nr
