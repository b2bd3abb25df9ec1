// SPDX-License-Identifier: Zlib
#include "platform/sdl/gl_window.h"

#include <SDL.h>

#include "platform/sdl/stderr_hold.h"
#include "platform/sdl/video.h"
#include "platform/sdl/x11.h"

namespace nr {

GlWindow::~GlWindow() { close(); }

bool GlWindow::open(const char* title, const WindowPlace& place, int pictureWidth, int pictureHeight,
                    std::string& what, std::string& why) {
  // Any earlier window, context and renderer go first, so a second open never leaks the first.
  close();
  const ForeignAllocations foreign;
  StderrHold held;
  XErrorTrap trap;
  // Every failure path returns through here: pending X errors are flushed and added unless the
  // reason already names them, libGL's first complaint is pulled from the held standard error, and
  // everything opened so far is closed.
  const auto fail = [&](const char* failed, std::string reason) {
    trap.sync();
    if (trap.caught() && reason.find(trap.text()) == std::string::npos) reason += "; " + trap.text();
    // libGL's own first complaint says why, in its words.
    const std::string said = held.take();
    const size_t at = said.find("libGL error: ");
    // 13 skips the prefix "libGL error: " and the count stops at the next newline; with none, find
    // gives npos and substr takes everything to the end.
    if (at != std::string::npos) reason += " (libGL: " + said.substr(at + 13, said.find('\n', at) - at - 13) + ")";
    what = failed;
    why = reason;
    close();
    return false;
  };
  // These attributes are read when the window and context are created, so they are set before
  // either; no depth or stencil buffer is asked for, as the renderer draws into its own
  // framebuffer.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  window_ = OpenSdlWindow(title, place.x, place.y, place.width, place.height,
                           SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | place.flags);
  if (!window_) return fail("cannot open a window", SDL_GetError());
  trap.watch(window_);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return fail("no OpenGL 3.3", SDL_GetError());
  SDL_GL_MakeCurrent(window_, context_);
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
    if (const unsigned char* name = getString(kGlRenderer)) rendererName_ = reinterpret_cast<const char*>(name);
  renderer_ = std::make_unique<GlRenderer>(pictureWidth, pictureHeight);
  pictureWidth_ = pictureWidth;
  // Kept for draw, which letterboxes a picture of this size into the drawable.
  pictureHeight_ = pictureHeight;
  std::string error;
  if (!renderer_->init([](const char* name) { return SDL_GL_GetProcAddress(name); }, error))
    return fail("OpenGL renderer", error);
  // A context made in spite of an X error is not one to draw with.
  trap.sync();
  if (trap.caught()) return fail("no OpenGL 3.3", trap.text());
  return true;
}

void GlWindow::makeCurrent() {
  if (window_ && context_) SDL_GL_MakeCurrent(window_, context_);
}

void GlWindow::close() {
  // The renderer's objects belong to this context: make it current first.
  if (renderer_ && context_) SDL_GL_MakeCurrent(window_, context_);
  renderer_.reset();
  if (context_) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  rendererName_.clear();
}

void GlWindow::draw(const std::vector<DrawCmd>& commands) {
  if (!renderer_) return;
  renderer_->render(commands);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const Letterbox box = FitPicture(dw, dh, pictureWidth_, pictureHeight_);
  // GL counts rows from the bottom.
  renderer_->showIn(dw, dh, box.x, dh - box.y - box.height, box.width, box.height);
}

void GlWindow::show() {
  if (window_) SDL_GL_SwapWindow(window_);
}

int GlWindow::refreshHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // 0 when the window's display or its mode cannot be found.
  return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
}

// Acts on the context current on this thread; false when the driver refuses the interval.
bool GlWindow::syncToRetrace(bool on) { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

std::vector<uint8_t> GlWindow::readPixels() const {
  std::vector<uint8_t> rgba;
  if (renderer_) renderer_->readPixels(rgba);
  return rgba;
}

int GlWindow::drawCalls() const { return renderer_ ? renderer_->drawCalls() : 0; }

}  // namespace nr
