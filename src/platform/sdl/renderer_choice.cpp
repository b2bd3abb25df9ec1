// SPDX-License-Identifier: Zlib
#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/gl_window.h"

namespace nr {
namespace {

// As Mesa reads a boolean variable.
bool Truthy(const std::string& v) {
  std::string s = v;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s == "1" || s == "true" || s == "y" || s == "yes";
}

bool RenderNodeThere() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string("/dev/dri/") + e->d_name;
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

XErrorTrap* gTrap = nullptr;

extern "C" int TrapHandler(Display* display, XErrorEvent* e) {
  if (gTrap) gTrap->note(display, e->error_code, e->request_code, e->minor_code);
  return 0;
}

}  // namespace

bool ParseRendererRequest(const char* text, RendererRequest& out) {
  if (std::strcmp(text, "auto") == 0) out = RendererRequest::kAuto;
  else if (std::strcmp(text, "gl") == 0) out = RendererRequest::kGl;
  else if (std::strcmp(text, "soft") == 0) out = RendererRequest::kSoft;
  else return false;
  return true;
}

DisplayFacts ProbeDisplay(const std::string& videoDriver) {
  DisplayFacts f;
  f.videoDriver = videoDriver;
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE")) f.alwaysSoftware = v;
  f.renderNode = RenderNodeThere();
  if (videoDriver == "x11") {
    // A connection of our own for one request: SDL's is not reachable
    // without a window, and a window made for OpenGL would load it.
    const ForeignAllocations foreign;
    if (Display* d = XOpenDisplay(nullptr)) {
      int n = 0;
      if (char** names = XListExtensions(d, &n)) {
        for (int i = 0; i < n; ++i) {
          const std::string name = names[i];
          f.glx |= name == "GLX";
          f.dri2 |= name == "DRI2";
          f.dri3 |= name == "DRI3";
          f.nvGlx |= name == "NV-GLX";
        }
        XFreeExtensionList(names);
        f.xQueried = true;
      }
      XCloseDisplay(d);
    }
  }
  return f;
}

RendererDecision ChooseRenderer(RendererRequest request, const DisplayFacts& f) {
  if (request == RendererRequest::kSoft) return {true, "--renderer soft"};
  if (request == RendererRequest::kGl) return {false, "--renderer gl"};
  if (Truthy(f.alwaysSoftware))
    return {true, "LIBGL_ALWAYS_SOFTWARE is set, so OpenGL would draw in software"};
  if (f.videoDriver == "x11" && f.xQueried) {
    if (!f.glx) return {true, "the X server offers no GLX"};
    // Mesa renders in software when it can reach the GPU neither way;
    // NVIDIA's own driver talks through NV-GLX.
    if (!f.dri2 && !f.dri3 && !f.nvGlx)
      return {true, "the X server offers no direct rendering (DRI2, DRI3), so OpenGL would draw in software"};
    return {false, "the X server offers direct rendering"};
  }
  if (f.videoDriver == "wayland") {
    if (!f.renderNode) return {true, "no GPU render node in /dev/dri, so OpenGL would draw in software"};
    return {false, "a GPU render node is there"};
  }
  return {false, "OpenGL to be tried"};
}

bool IsSoftwareGlRenderer(const std::string& glRenderer) {
  std::string s = glRenderer;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (s.find(name) != std::string::npos) return true;
  return false;
}

// ---- X errors ------------------------------------------------------------------

XErrorTrap::XErrorTrap() {
  gTrap = this;
  previous_ = reinterpret_cast<void*>(XSetErrorHandler(TrapHandler));
}

XErrorTrap::~XErrorTrap() {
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
  if (count_++ > 0) return;
  errorDisplay_ = display;
  code_ = code;
  major_ = major;
  minor_ = minor;
}

std::string XErrorTrap::text() const {
  if (!count_) return "";
  char name[160] = "";
  XGetErrorText(static_cast<Display*>(errorDisplay_), code_, name, sizeof name);
  char line[256];
  std::snprintf(line, sizeof line, "X error %s in request %d.%d", name, major_, minor_);
  return line;
}

// ---- Standard error ---------------------------------------------------------------

StderrHold::StderrHold() {
  std::fflush(stderr);
  file_ = memfd_create("neonrally-stderr", MFD_CLOEXEC);
  if (file_ < 0) return;
  saved_ = dup(2);
  if (saved_ < 0 || dup2(file_, 2) < 0) {
    if (saved_ >= 0) close(saved_);
    close(file_);
    saved_ = file_ = -1;
  }
}

StderrHold::~StderrHold() {
  // Nobody took it: it goes where it was going.
  const std::string held = take();
  if (!held.empty()) {
    const ssize_t n = write(2, held.data(), held.size());
    (void)n;
  }
}

std::string StderrHold::take() {
  if (saved_ < 0) return "";
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  saved_ = -1;
  std::string held;
  if (lseek(file_, 0, SEEK_SET) == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0) held.append(buf, static_cast<size_t>(n));
  }
  close(file_);
  file_ = -1;
  return held;
}

}  // namespace nr
