// SPDX-License-Identifier: Zlib
// Which way a frame reaches the screen: the OpenGL renderer, or the software
// rasterizer's picture handed to the window as an image (soft_window.h).
//
// Where OpenGL would itself be a software renderer (Mesa's llvmpipe,
// softpipe or swrast), our own rasterizer draws the same picture for a
// fraction of the CPU, and without loading LLVM. That is found out before
// any OpenGL library is loaded, from what costs nothing: the environment
// Mesa reads and the extensions the X server offers. Platform-private.
#pragma once

#include <string>

namespace nr {

enum class RendererRequest { kAuto, kGl, kSoft };

// "auto", "gl" or "soft"; false for anything else.
bool ParseRendererRequest(const char* text, RendererRequest& out);

// What the start finds out about the machine without loading OpenGL.
struct DisplayFacts {
  std::string videoDriver;     // SDL's: "x11", "wayland", ...
  std::string alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE, as set
  // X11: the server's extensions were read, and which of them it offers.
  bool xQueried = false;
  bool glx = false, dri2 = false, dri3 = false, nvGlx = false;
  bool renderNode = false;  // a /dev/dri/renderD* node this user may open
};

// Reads the environment, and the X server's extension list on X11 (one
// short-lived connection of its own; no OpenGL library is loaded).
DisplayFacts ProbeDisplay(const std::string& videoDriver);

struct RendererDecision {
  bool soft = false;
  std::string reason;
};

// The renderer to start with. OpenGL, when chosen, may still turn out to
// be a software one (auto then moves to the soft path) or not be had at all
// (any request then falls back to the soft path).
RendererDecision ChooseRenderer(RendererRequest request, const DisplayFacts& facts);

// Whether a GL_RENDERER string names one of Mesa's software rasterizers.
bool IsSoftwareGlRenderer(const std::string& glRenderer);

// Catches the X protocol errors raised while it lives, instead of letting
// Xlib's default handler end the process (which it does for an error in
// GLX context creation on a broken driver). The scope ends with a round
// trip on `watch`'s display, so that no error of its requests arrives later.
class XErrorTrap {
 public:
  XErrorTrap();
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // The SDL window whose X connection the scope's requests go to.
  void watch(void* sdlWindow);
  // Waits for the replies of every request sent so far.
  void sync();
  bool caught() const { return count_ > 0; }
  // The first error, as "X error BadValue (...) in request 150.3"; empty
  // if none.
  std::string text() const;
  // Called by the handler.
  void note(void* display, int code, int major, int minor);

 private:
  void* display_ = nullptr;   // Display*, the watched connection
  void* previous_ = nullptr;  // the handler before this one
  int count_ = 0;
  void* errorDisplay_ = nullptr;
  int code_ = 0, major_ = 0, minor_ = 0;
};

// Holds what libraries write to standard error (file descriptor 2) while
// it lives; take() ends the hold and returns it.
class StderrHold {
 public:
  StderrHold();
  ~StderrHold();
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;
  std::string take();

 private:
  int saved_ = -1, file_ = -1;
};

}  // namespace nr
