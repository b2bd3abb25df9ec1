// SPDX-License-Identifier: Zlib
// The harness's --audio file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace nr {

// A 44.1 kHz 16-bit stereo RIFF WAV written block by block.
class WavWriter {
 public:
  ~WavWriter();
  bool open(const std::string& path);
  void write(const int16_t* samples, size_t frames);
  // Fills in the header's lengths; false when anything failed to write.
  bool close();

 private:
  FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace nr
