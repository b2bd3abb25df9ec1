// SPDX-License-Identifier: Zlib
// The harness's mix of a run's sounds, as the game's mixer would have made
// it: SDL converts each sound as SDL_mixer does, and the sum goes through the
// game's own limiter. Built into the harness library, never into the game.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/sound_mix.h"

class Sound;

namespace nr {

// What a mix held.
struct MixStats {
  int64_t frames = 0;
  int64_t sumOverflows = 0;  // samples of the voices' sum beyond 16 bits,
                             // which SDL_mixer would have clamped
  int64_t clipped = 0;       // output samples at -32768 or 32767
  int64_t limitedFrames = 0;
  int peak = 0;              // the output's largest magnitude
  int sumPeak = 0;           // the voices' sum's largest magnitude
  int voices = 0;            // the most voices sounding at one time
};

// The harness's mix: every sound started and stopped at the sample its
// virtual time gives, summed at kVoiceVolume and put through the Limiter,
// 44.1 kHz 16-bit stereo.
class OfflineMix {
 public:
  OfflineMix();
  ~OfflineMix();
  OfflineMix(const OfflineMix&) = delete;
  OfflineMix& operator=(const OfflineMix&) = delete;

  // `ms` counts from the start of the mix; a voice already sounding is
  // replaced, as SDL_mixer replaces a channel's sound.
  void start(const Sound& sound, int voice, int64_t ms);
  void stop(int voice, int64_t ms);
  // The output up to `ms`, in blocks handed to `sink` (interleaved stereo,
  // frame count); aligned so that a sound begins exactly at its sample.
  using Sink = std::function<void(const int16_t* samples, size_t frames)>;
  MixStats render(int64_t ms, const Sink& sink) const;

  static int64_t SampleAt(int64_t ms) { return ms * kMixRate / 1000; }

 private:
  struct Play {
    const std::vector<int16_t>* pcm;
    int64_t start, end;  // frames
  };
  const std::vector<int16_t>* converted(const Sound& sound);

  std::map<const Sound*, std::unique_ptr<std::vector<int16_t>>> pcm_;
  std::vector<Play> plays_;  // in order of start
  std::map<int, size_t> lastPlay_;
};

}  // namespace nr
