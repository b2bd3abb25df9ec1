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
#include "platform/sdl/presenter.h"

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

class SoftWindow final : public Presenter {
 public:
  SoftWindow() = default;
  ~SoftWindow() override;
  SoftWindow(const SoftWindow&) = delete;
  SoftWindow& operator=(const SoftWindow&) = delete;

  // Opens a window (no OpenGL) for a `pictureWidth` x `pictureHeight`
  // picture. False with what failed and why; nothing is left open then.
  bool open(const char* title, const WindowPlace& place, int pictureWidth, int pictureHeight,
            std::string& what, std::string& why) override;
  void close() override;

  // Draws `commands` over the picture (a clear paints it black) and scales
  // it, letterboxed, into the window's image.
  void draw(const std::vector<DrawCmd>& commands) override;
  // Hands the image to the display: the picture's box, or all of the
  // window after it was resized or exposed. An image handed to the X
  // server or compositor waits for no retrace.
  void show() override;
  // The window's contents were lost: show it all again.
  void exposed() override { wholeWindow_ = true; }

  SDL_Window* window() const override { return window_; }
  // The picture, RGBA rows top to bottom.
  std::vector<uint8_t> readPixels() const override;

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
