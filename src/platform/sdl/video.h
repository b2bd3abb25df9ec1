// SPDX-License-Identifier: Zlib
// SDL's video on a real display, started the same way by the game's
// window and the offscreen renderer; and the scope in which what the
// display libraries allocate is theirs. Platform-private; no SDL header is
// needed to include it.
#pragma once

#include <string>

namespace nr {

// Starts SDL's video on a real display: the driver named in SDL_VIDEODRIVER
// when the user set one, else x11 or wayland as DISPLAY and WAYLAND_DISPLAY
// say, never SDL's silent fall-back to its offscreen driver. False with one
// line naming both variables when there is none. Undone by
// SDL_QuitSubSystem(SDL_INIT_VIDEO) or SDL_Quit.
bool StartVideo(std::string& error);

// What the X, OpenGL and dbus libraries allocate while starting and never
// free is theirs, not ours to report: LeakSanitizer looks away in this scope.
class ForeignAllocations {
 public:
  ForeignAllocations();
  ~ForeignAllocations();
  ForeignAllocations(const ForeignAllocations&) = delete;
  ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

}  // namespace nr
