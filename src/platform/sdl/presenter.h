// SPDX-License-Identifier: Zlib
// How the SDL backend puts a frame on the screen: one window and one way of
// drawing into it, OpenGL (gl_window.h) or the software picture
// (soft_window.h), behind one interface. The backend holds whichever it
// chose and never asks which. Platform-private; no SDL header is needed to
// include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

struct SDL_Window;

namespace nr {

// Where a window opens.
struct WindowPlace {
  int x, y, width, height;  // SDL window position and size
  uint32_t flags;           // SDL window flags besides the presenter's own
};

// Where the picture goes in a drawable: scaled to fit, aspect kept, centred.
struct Letterbox {
  int x = 0, y = 0, width = 0, height = 0;
};
Letterbox FitPicture(int drawableWidth, int drawableHeight, int pictureWidth, int pictureHeight);

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Opens the window for a `pictureWidth` x `pictureHeight` picture. False
  // with what failed ("cannot open a window", ...) and why; nothing is left
  // open then.
  virtual bool open(const char* title, const WindowPlace& place, int pictureWidth, int pictureHeight,
                    std::string& what, std::string& why) = 0;
  virtual void close() = 0;
  virtual SDL_Window* window() const = 0;

  // Draws a frame's commands over the picture (a clear paints it black) and
  // puts it, letterboxed, into the window's back image.
  virtual void draw(const std::vector<DrawCmd>& commands) = 0;
  // Hands the back image to the display; with retrace sync on, waits for
  // the retrace.
  virtual void show() = 0;
  // The window's contents were lost (exposed, resized).
  virtual void exposed() {}

  // The display's refresh rate in hertz; 0 when unknown, or when show()
  // cannot wait for the retrace at all.
  virtual int refreshHz() const { return 0; }
  // Asks show() to wait for the retrace, or not to; false when refused.
  virtual bool syncToRetrace(bool) { return false; }

  // The last drawn picture, RGBA rows top to bottom; empty when closed.
  virtual std::vector<uint8_t> readPixels() const = 0;
  // Draw calls of the last frame drawn (0 where there are none to count).
  virtual int drawCalls() const { return 0; }
};

}  // namespace nr
