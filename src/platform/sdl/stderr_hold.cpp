// SPDX-License-Identifier: Zlib
#include "platform/sdl/stderr_hold.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace nr {

StderrHold::StderrHold() {
  // Flushing first sends anything stdio still buffers to the real standard error, not into the
  // hold.
  std::fflush(stderr);
  file_ = memfd_create("neonrally-stderr", MFD_CLOEXEC);
  if (file_ < 0) return;
  saved_ = dup(2);
  // On any failure both descriptors are closed and set to -1, so take() returns empty and
  // descriptor 2 is left as it was.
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
  // Writes left the offset at the end, so reading starts from the beginning.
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
