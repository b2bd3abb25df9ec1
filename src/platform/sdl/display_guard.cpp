// SPDX-License-Identifier: Zlib
#include "platform/sdl/display_guard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace nr {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Xlib's own path would print its complaint and run the exit handlers,
// whose window and context teardown talks to the dead connection.
[[noreturn]] void LostDisplay(Display* display) {
  const int err = errno;
  const char* name = display ? DisplayString(display) : nullptr;
  char line[300];
  int n = 0;
  if (err != 0 && err != EAGAIN)
    n = std::snprintf(line, sizeof line, "neonrally: lost the display: connection to X server %s broken (%s)\n",
                      name ? name : "?", std::strerror(err));
  else
    n = std::snprintf(line, sizeof line, "neonrally: lost the display: X server %s closed the connection\n",
                      name ? name : "?");
  if (n > 0) {
    const ssize_t written = write(STDERR_FILENO, line, std::min(static_cast<size_t>(n), sizeof line - 1));
    (void)written;
  }
  _exit(1);
}

extern "C" int OnIoError(Display* display) { LostDisplay(display); }

#if defined(NR_HAVE_XIO_EXIT_HANDLER)
extern "C" void OnIoErrorExit(Display* display, void*) { LostDisplay(display); }
#endif

}  // namespace
#endif

void GuardDisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(OnIoError);
#if defined(NR_HAVE_XIO_EXIT_HANDLER)
  // Per connection, and called even if someone replaces the handler above
  // with one that returns.
  XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
#endif
#else
  (void)window;
#endif
}

}  // namespace nr
