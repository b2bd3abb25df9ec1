// SPDX-License-Identifier: Zlib
#include "harness/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sound_mix.h"

namespace nr {

namespace {

// Writes a 16-bit PCM WAV. open reserves a 44-byte header of zeros, write appends samples as
// little-endian bytes and counts frames, and close seeks back and fills the header with lengths
// taken from that count. Put32 and Put16 store values least significant byte first. A short write,
// a stream error or a failed close sets failed_, which close reports.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  uint8_t header[44] = {};
  std::fwrite(header, 1, sizeof header, file_);  // filled in by close()
  return true;
}

void WavWriter::write(const int16_t* samples, size_t frames) {
  if (!file_) return;
  // Little-endian on disk whatever the machine.
  std::vector<uint8_t> bytes(frames * kMixChannels * 2);
  // The cast keeps the bit pattern, so a sample of -1 is stored as the bytes FF FF.
  for (size_t k = 0; k < frames * kMixChannels; ++k) Put16(&bytes[2 * k], static_cast<uint16_t>(samples[k]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  frames_ += frames;
}

bool WavWriter::close() {
  if (!file_) return false;
  // The cap keeps 36 plus the data length within 32 bits; for example, 1000 frames of two channels
  // give 4000 data bytes and a RIFF size of 4036.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames_ * kMixChannels * 2, 0xffffffffu - 36));
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, kMixChannels);
  Put32(h + 24, kMixRate);
  Put32(h + 28, kMixRate * kMixChannels * 2);
  Put16(h + 32, kMixChannels * 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace nr
