// SPDX-License-Identifier: Zlib
#include "platform/sdl/video.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace nr {
namespace {

const char* EnvOrNull(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Whether the compositor's socket exists, as libwayland would look for it.
bool WaylandSocketThere(std::string& why) {
  const char* name = EnvOrNull("WAYLAND_DISPLAY");
  if (!name) name = "wayland-0";
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = EnvOrNull("XDG_RUNTIME_DIR");
    if (!runtime) {
      why = "XDG_RUNTIME_DIR is not set";
      return false;
    }
    path = std::string(runtime) + "/" + name;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    why = "no compositor socket at " + path;
    return false;
  }
  return true;
}

}  // namespace

// Weak, so that a build without the sanitizer needs none of it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

ForeignAllocations::ForeignAllocations() {
  if (__lsan_disable) __lsan_disable();
}

ForeignAllocations::~ForeignAllocations() {
  if (__lsan_enable) __lsan_enable();
}

bool StartVideo(std::string& error) {
  // SDL's own handlers would turn SIGINT and SIGTERM into quit events that
  // only an event pump sees; the program's callers handle signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::vector<const char*> drivers;
  if (const char* chosen = EnvOrNull("SDL_VIDEODRIVER")) drivers.push_back(chosen);
  else {
    if (EnvOrNull("DISPLAY")) drivers.push_back("x11");
    if (EnvOrNull("WAYLAND_DISPLAY")) drivers.push_back("wayland");
  }
  if (drivers.empty()) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  std::string tried;
  const ForeignAllocations foreign;
  for (const char* d : drivers) {
    std::string why;
    if (std::strcmp(d, "wayland") == 0 && !WaylandSocketThere(why)) {
      // libwayland would print its own complaint first; say it once, here.
      if (!tried.empty()) tried += "; ";
      tried += "wayland: " + why;
      continue;
    }
    if (!EnvOrNull("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (!tried.empty()) tried += "; ";
    tried += std::string(d) + ": " + SDL_GetError();
  }
  const char* display = EnvOrNull("DISPLAY");
  const char* wayland = EnvOrNull("WAYLAND_DISPLAY");
  error = std::string("cannot connect to DISPLAY=") + (display ? display : "(unset)") +
          " WAYLAND_DISPLAY=" + (wayland ? wayland : "(unset)") + " (" + tried + ")";
  return false;
}

}  // namespace nr
