// SPDX-License-Identifier: Zlib
#include "platform/web/wav.h"

#include <algorithm>
#include <cstring>

#include "platform/codec.h"

namespace nr {
namespace {

// The top byte is widened to uint32_t first, so the shift by 24 is not done on a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ParseWav(const uint8_t* file, size_t size, WavPcm& out) {
  out = WavPcm{};
  // The 12-byte RIFF/WAVE header comes before the first chunk.
  if (!file || size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0) return false;
  bool format = false;
  for (size_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = file + at;
    // A declared length is clamped to the bytes that remain, so a truncated file is read as far as
    // it goes.
    const size_t length = std::min<size_t>(Le32(chunk + 4), size - at - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      if (Le16(chunk + 8) != 1) return false;  // integer PCM only
      out.channels = Le16(chunk + 10);
      out.rate = static_cast<int>(Le32(chunk + 12));
      out.bits = Le16(chunk + 22);
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !out.data) {
      out.data = chunk + 8;
      out.bytes = length;
    }
    // Chunks are padded to an even length. The loop ends once fewer than 8 bytes remain for a
    // chunk header.
    at += 8 + length + (length & 1);
  }
  const size_t frameBytes = static_cast<size_t>(out.channels) * static_cast<size_t>(out.bits / 8);
  if (!format || !out.data || out.channels < 1 || out.rate <= 0 || frameBytes == 0 ||
      (out.bits != 8 && out.bits != 16 && out.bits != 24 && out.bits != 32))
    return false;
  // The data is trimmed to whole frames. For example, 1001 bytes of 16-bit stereo, at 4 bytes a
  // frame, become 1000.
  out.bytes -= out.bytes % frameBytes;
  return true;
}

bool DecodeWav(const uint8_t* data, size_t size, Sound& sound) {
  WavPcm pcm;
  if (!ParseWav(data, size, pcm)) return false;
  sound.channels = pcm.channels;
  sound.rate = pcm.rate;
  sound.bits = pcm.bits;
  const int64_t frameBytes = int64_t{sound.channels} * (sound.bits / 8);
  sound.frames = static_cast<int64_t>(pcm.bytes) / frameBytes;
  // The length rounds up, so 1 frame at 44100 Hz counts as 1 ms.
  sound.lengthMs = static_cast<int>((sound.frames * 1000 + sound.rate - 1) / sound.rate);
  sound.file = data;
  sound.fileSize = size;
  return true;
}

}  // namespace nr
