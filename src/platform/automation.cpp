// SPDX-License-Identifier: Zlib
#include "platform/automation.h"

#include <cstdio>
#include <cstdlib>

namespace nr {

// Frames count from 0, so with frames_ at 3 the program exits with status 0 after frame 2, the
// third presented.
void ExitAfterFrames::afterPresent(long frame) {
  if (frame + 1 < frames_) return;
  const long long first = automation_.firstFrameMonotonicUs();
  UninstallBackend();
  std::printf("first frame at %lld us\n", first);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace nr
