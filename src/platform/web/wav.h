// SPDX-License-Identifier: Zlib
// RIFF WAVE files of PCM samples, read without SDL: the browser has no SDL
// loader, and the web mix plays the samples itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nr {

struct WavPcm {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  const uint8_t* data = nullptr;  // the samples, interleaved, little-endian
  size_t bytes = 0;               // whole sample frames only
};

// False unless the file is integer PCM (8, 16, 24 or 32 bits) with a format
// and a data chunk; a data chunk longer than the file counts to its end.
bool ParseWav(const uint8_t* file, size_t size, WavPcm& out);

}  // namespace nr
