// SPDX-License-Identifier: Zlib
// The few things the SDL backend asks of X11 directly, past SDL: the
// server's extension list, and X errors caught instead of fatal.
// Platform-private; no X11 header is needed to include it.
#pragma once

#include <string>
#include <vector>

namespace nr {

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
