// SPDX-License-Identifier: Zlib
#include "platform/sdl/automation.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/backend.h"

namespace nr {

// What the backend tells anyone; the rest (hideWindow, readPixels,
// audioOpen) reaches inside it, in backend.cpp.
bool Automation::vsyncInUse() const { return backend_.figures().vsync; }
int Automation::lastDrawCalls() const { return backend_.figures().lastDrawCalls; }
bool Automation::softPresentation() const { return backend_.figures().softPresentation; }
std::string Automation::rendererReason() const { return backend_.figures().rendererReason; }
int64_t Automation::firstFrameMonotonicUs() const { return backend_.figures().firstFrameMonotonicUs; }

// The main loop is the game's and the platform knows none of its state, so
// the end comes here, after the frame was shown and its events pumped: the
// backend closes as the game's own end would close it, then the process ends.
void ExitAfterFrames::afterPresent(long frame) {
  if (frame + 1 < frames_) return;
  const long long first = automation_.firstFrameMonotonicUs();
  backend_.closeForExit();
  UninstallBackend();
  std::printf("first frame at %lld us\n", first);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace nr
