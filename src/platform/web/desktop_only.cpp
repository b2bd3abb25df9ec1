// SPDX-License-Identifier: Zlib
// The replay harness built for node (the golden replays' parity) has no SDL:
// its OpenGL renderer and its offline mix stay desktop tools. Asked for, they
// say so (--renderer gl) or stop the run with a message (--audio); the
// harness's soft renderer and traces work as on the desktop.
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/gl_offscreen.h"
#include "platform/sdl/gl_window.h"
#include "platform/sdl/offline_mix.h"

namespace nr {

// No window, and so no renderer, is ever made: OpenGL's entry points are
// never loaded.
struct GlFunctions {};
GlRenderer::~GlRenderer() = default;
GlWindow::~GlWindow() = default;

OffscreenGl::OffscreenGl() = default;
OffscreenGl::~OffscreenGl() = default;

bool OffscreenGl::open(int, int, std::string& error) {
  error = "the OpenGL renderer is not in the web build (use --renderer soft)";
  return false;
}

// Never reached: nothing is drawn through a renderer that did not open.
std::vector<uint8_t> OffscreenGl::picture(const std::vector<DrawCmd>&) { return {}; }

OfflineMix::OfflineMix() {
  std::fputs("neonrally-replay: --audio: the offline mix is not in the web build (the desktop harness makes it)\n",
             stderr);
  std::exit(2);
}
OfflineMix::~OfflineMix() = default;
void OfflineMix::start(const Sound&, int, int64_t) {}
void OfflineMix::stop(int, int64_t) {}
MixStats OfflineMix::render(int64_t, const Sink&) const { return {}; }

}  // namespace nr
