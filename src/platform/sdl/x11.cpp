// SPDX-License-Identifier: Zlib
#include "platform/sdl/x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace nr {
namespace {

// The trap the handler reports to. Each constructor takes it over and each destructor clears it to
// null.
XErrorTrap* gTrap = nullptr;

// Returning leaves the process running. With no trap alive, the error is dropped.
extern "C" int TrapHandler(Display* display, XErrorEvent* e) {
  if (gTrap) gTrap->note(display, e->error_code, e->request_code, e->minor_code);
  return 0;
}

}  // namespace

SDL_Window* OpenSdlWindow(const char* title, int x, int y, int width, int height, uint32_t flags) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Both bits of SDL_WINDOW_FULLSCREEN_DESKTOP must be set. Plain SDL_WINDOW_FULLSCREEN shares
  // only one of them, so it takes SDL's usual path.
  const bool desktopFull = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!desktopFull || (flags & SDL_WINDOW_HIDDEN) || !driver || std::strcmp(driver, "x11") != 0)
    return SDL_CreateWindow(title, x, y, width, height, flags);
  // Made hidden and without the full-screen flag, so SDL neither maps the window nor polls for the
  // change.
  SDL_Window* window = SDL_CreateWindow(title, x, y, width, height,
                                        (flags & ~static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP)) | SDL_WINDOW_HIDDEN);
  if (!window) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* d = info.info.x11.display;
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    // The state list is replaced with the one full-screen atom while the window is still unmapped.
    XChangeProperty(d, info.info.x11.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&full), 1);
  }
  // When no X11 window info can be had, the window is simply shown without the full-screen mark.
  SDL_ShowWindow(window);
  return window;
}

bool ListXExtensions(std::vector<std::string>& names) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  int n = 0;
  char** list = XListExtensions(d, &n);
  const bool listed = list != nullptr;
  if (listed) {
    for (int i = 0; i < n; ++i) names.emplace_back(list[i]);
    XFreeExtensionList(list);
  }
  XCloseDisplay(d);
  return listed;
}

XErrorTrap::XErrorTrap() {
  gTrap = this;
  // The previous handler is kept as void*, so the header needs no Xlib type.
  previous_ = reinterpret_cast<void*>(XSetErrorHandler(TrapHandler));
}

XErrorTrap::~XErrorTrap() {
  // The round trip comes before the old handler is restored, so errors from this scope's requests
  // still reach TrapHandler.
  sync();
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
  gTrap = nullptr;
}

void XErrorTrap::watch(void* sdlWindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdlWindow && SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) &&
      info.subsystem == SDL_SYSWM_X11)
    display_ = info.info.x11.display;
}

void XErrorTrap::sync() {
  if (display_) XSync(static_cast<Display*>(display_), False);
}

void XErrorTrap::note(void* display, int code, int major, int minor) {
  // Only the first error is recorded; count_ goes on counting the later ones.
  if (count_++ > 0) return;
  errorDisplay_ = display;
  code_ = code;
  major_ = major;
  minor_ = minor;
}

std::string XErrorTrap::text() const {
  if (!count_) return "";
  char name[160] = "";
  // The text is looked up on the connection the error came from, which need not be the watched
  // one.
  XGetErrorText(static_cast<Display*>(errorDisplay_), code_, name, sizeof name);
  char line[256];
  std::snprintf(line, sizeof line, "X error %s in request %d.%d", name, major_, minor_);
  return line;
}

}  // namespace nr
