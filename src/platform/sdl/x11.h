// SPDX-License-Identifier: Zlib
// The few things the SDL backend asks of X11 directly, past SDL: the
// server's extension list, X errors caught instead of fatal, and a
// full-screen window opened without SDL's wait. Platform-private; no X11
// header is needed to include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace nr {

// SDL_CreateWindow, except that on X11 a desktop full-screen window is
// made hidden, marked full screen for the window manager before it is
// mapped (as the window manager conventions let a client ask), and then
// shown. SDL's own way maps the window first and then asks for full
// screen, polling up to 100 ms for the window to change; the window is
// already at the monitor's size, so nothing changes and the wait runs out,
// and leaving full screen at close waits as long again. The window looks
// the same either way: borderless at the monitor's bounds, full screen
// under a window manager.
SDL_Window* OpenSdlWindow(const char* title, int x, int y, int width, int height, uint32_t flags);

// The names of the extensions the X server of DISPLAY offers, on a
// connection of its own that is closed again. False when there is no
// server to ask.
bool ListXExtensions(std::vector<std::string>& names);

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

}  // namespace nr
