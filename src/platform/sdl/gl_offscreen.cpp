// SPDX-License-Identifier: Zlib
#include "platform/sdl/gl_offscreen.h"

#include <SDL.h>

#include "platform/render/gl_renderer.h"
#include "platform/sdl/gl_window.h"
#include "platform/sdl/video.h"

namespace nr {

OffscreenGl::OffscreenGl() : window_(std::make_unique<GlWindow>()) {}

OffscreenGl::~OffscreenGl() { close(); }

bool OffscreenGl::open(int width, int height, std::string& error) {
  // Reopening first releases the earlier window and the video start it held, so each open begins
  // from nothing.
  close();
  const ForeignAllocations foreign;
  if (!StartVideo(error)) return false;
  // Set only once StartVideo has succeeded, so close quits the video subsystem only when this
  // object started it.
  videoStarted_ = true;
  // Never shown: the window only carries the context; the renderer draws
  // into its own framebuffer of the picture's size.
  std::string what, why;
  if (!window_->open("Neon Rally (offscreen)",
                     WindowPlace{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                 SDL_WINDOW_HIDDEN},
                     width, height, what, why)) {
    error = what + ": " + why;
    // The window has already closed itself on failure; this undoes the video start.
    close();
    return false;
  }
  open_ = true;
  return true;
}

void OffscreenGl::close() {
  window_->close();
  open_ = false;
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

void OffscreenGl::render(const std::vector<DrawCmd>& commands) {
  // Does nothing until open has succeeded; readPixels and finish follow the same rule.
  if (!open_) return;
  window_->makeCurrent();
  window_->renderer()->render(commands);
}

std::vector<uint8_t> OffscreenGl::picture(const std::vector<DrawCmd>& commands) {
  std::vector<DrawCmd> fromBlack;
  fromBlack.reserve(commands.size() + 1);
  // render draws over whatever the last frame left, so a leading clear makes the picture depend on
  // these commands alone.
  fromBlack.push_back(DrawCmd{});  // a clear
  fromBlack.insert(fromBlack.end(), commands.begin(), commands.end());
  render(fromBlack);
  return readPixels();
}

std::vector<uint8_t> OffscreenGl::readPixels() {
  std::vector<uint8_t> rgba;
  if (!open_) return rgba;
  window_->makeCurrent();
  window_->renderer()->readPixels(rgba);
  return rgba;
}

// Zero while closed, since render then draws nothing.
int OffscreenGl::drawCalls() const { return open_ ? window_->renderer()->drawCalls() : 0; }

void OffscreenGl::finish() {
  if (open_) window_->renderer()->finish();
}

}  // namespace nr
