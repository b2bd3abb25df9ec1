// SPDX-License-Identifier: Zlib
#include "platform/sdl/automation.h"

#include <cstdio>
#include <cstdlib>

namespace nr {

// The main loop is the game's and the platform knows none of its state, so
// the end comes here, after the frame was shown and its events pumped: the
// backend closes as the game's own end would close it, then the process ends.
void ExitAfterFrames::afterPresent(long frame) {
  if (frame + 1 < frames_) return;
  const long long first = automation_.firstFrameMonotonicUs();
  UninstallBackend();
  std::printf("first frame at %lld us\n", first);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace nr
