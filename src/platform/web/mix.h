// SPDX-License-Identifier: Zlib
// The voices mixed as the native mixer mixes them: each sound converted to
// the mix's rate and layout, each voice added at the same volume with the
// same 16-bit clamp, the sum through the same make-up gain and limiter
// (sound_mix.h). The page only plays the finished buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_mix.h"

namespace nr {

// The PCM of a RIFF WAVE file of 16-bit samples as kMixRate stereo (linear
// interpolation between the file's frames when its rate differs); empty
// when the file is not one.
std::vector<int16_t> MixReady(const uint8_t* file, size_t size);

class WebMix {
 public:
  WebMix() : limiter_(kMixRate, kMixChannels) {}

  // The sound's converted samples, kept under a handle stored in the sound.
  void prepare(Sound& sound);
  // `voice` starts `sound` from its beginning at the next mixed frame.
  void start(int voice, const Sound& sound);
  void stop(int voice);
  // Mixes the next `frames` stereo frames into `out` (interleaved).
  void mix(int16_t* out, size_t frames);
  size_t sounding() const { return voices_.size(); }

 private:
  struct Voice {
    const std::vector<int16_t>* pcm = nullptr;
    size_t at = 0;  // samples into pcm
  };
  std::vector<std::unique_ptr<std::vector<int16_t>>> pcm_;  // by handle - 1
  std::map<int, Voice> voices_;
  std::vector<int32_t> sum_;
  Limiter limiter_;
};

}  // namespace nr
