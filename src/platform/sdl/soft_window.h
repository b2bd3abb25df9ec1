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
#include "platform/render/soft_raster.h"
#include "platform/sdl/presenter.h"

struct SDL_Surface;
struct SDL_Rect;

namespace nr {

// Scales a `width` x `height` picture of RGBA pixels bilinearly into the
// box (boxX, boxY, boxWidth, boxHeight) of a 32-bit image whose rows are
// `pitch` bytes apart: texel centres mapped onto pixel centres and the
// edges clamped, as OpenGL's linear blit does. The pixels keep their byte
// order, or have red and blue swapped (for an X8R8G8B8 image); the fourth
// byte is set.
void ScalePicture(const uint32_t* picture, int width, int height, uint8_t* image, int pitch, int boxX,
                  int boxY, int boxWidth, int boxHeight, bool swapRedBlue = false);

// ScalePicture's work for one size of picture and box, made once, and
// done on any part of the box: only the part a changed stretch of the
// picture reaches need be scaled again.
class PictureScaler {
 public:
  // Output pixels of the box, [x0, x1) x [y0, y1).
  struct Part {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // Where output pixel i samples: texels `first` and first + 1, weighted
  // 256 - frac and frac. Texel centres onto pixel centres, edges clamped.
  struct Tap {
    int first;
    uint32_t frac;
  };
  void fit(int width, int height, int boxWidth, int boxHeight);
  // The output pixels that read any texel of [x0, x1) x [y0, y1).
  Part reached(int x0, int y0, int x1, int y1) const;
  // Writes `part` of the box (placed at boxX, boxY in the image) as
  // ScalePicture writes it.
  void scale(const uint32_t* picture, uint8_t* image, int pitch, int boxX, int boxY, const Part& part,
             bool swapRedBlue);

 private:
  template <bool Swap>
  void scale(const uint32_t* picture, uint8_t* image, int pitch, int boxX, int boxY, const Part& part);

  int width_ = 0, height_ = 0, boxWidth_ = 0, boxHeight_ = 0;
  std::vector<Tap> columns_, rows_;
  std::vector<int> columnFrom_, rowFrom_;  // per texel, the first output pixel reading it
  std::vector<uint32_t> padded_;
  std::vector<uint32_t> across_[2];
};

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
  FrameRaster raster_;
  PictureScaler scaler_;
  int box_[4] = {0, 0, 0, 0};
  std::vector<PictureScaler::Part> changed_;  // of the box, in the last frame
  std::vector<SDL_Rect> rects_;
  bool wholeWindow_ = true;
};

}  // namespace nr
