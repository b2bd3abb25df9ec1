// SPDX-License-Identifier: Zlib
// A window with an OpenGL 3.3 context and the renderer on it: the game's
// OpenGL presentation, and the offscreen renderer's hidden context.
// Platform-private; no SDL header is needed to include it.
#pragma once

#include <memory>
#include <string>

#include "platform/render/gl_renderer.h"
#include "platform/sdl/presenter.h"

namespace nr {

// A window with an OpenGL 3.3 core context current on it, and the renderer
// drawing into its own framebuffer. Needs StartVideo (video.h) first.
class GlWindow final : public Presenter {
 public:
  GlWindow() = default;
  ~GlWindow() override;
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Opens the window and sets a renderer of a `pictureWidth` x
  // `pictureHeight` picture up on it. False with what failed ("cannot open
  // a window", "no OpenGL 3.3", "OpenGL renderer") and why; nothing is left
  // open then. An X error raised on the way is a failure, not the end of
  // the process; what libGL says on standard error is kept out of the way
  // when it fails (its first complaint goes into why) and let through when
  // it works.
  bool open(const char* title, const WindowPlace& place, int pictureWidth, int pictureHeight,
            std::string& what, std::string& why) override;
  void close() override;
  // Makes the context current on this thread again (another window's may
  // have been).
  void makeCurrent();

  SDL_Window* window() const override { return window_; }
  GlRenderer* renderer() const { return renderer_.get(); }
  // GL_RENDERER of the context: which driver draws ("llvmpipe (LLVM
  // 15.0.6, 256 bits)", "Mesa Intel(R) UHD Graphics 620", ...).
  const std::string& rendererName() const { return rendererName_; }

  void draw(const std::vector<DrawCmd>& commands) override;
  void show() override;
  int refreshHz() const override;
  bool syncToRetrace(bool on) override;
  std::vector<uint8_t> readPixels() const override;
  int drawCalls() const override;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  std::unique_ptr<GlRenderer> renderer_;
  std::string rendererName_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
};

}  // namespace nr
