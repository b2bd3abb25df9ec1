// SPDX-License-Identifier: Zlib
// Where the game's voices meet: the volume each voice is mixed at, and the
// make-up gain and limiter that every mixed buffer goes through, in the real
// backend (SDL_mixer's post-mix hook) and in the harness's offline mix alike
// (sdl/offline_mix.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nr {

// The mixer's rate and layout, which the harness's mix copies.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;

// Each voice goes into the sum at this volume, on SDL_mixer's 0 ... 128
// scale: an eighth. SDL_mixer clamps the running sum to 16 bits while it
// adds voices, before any hook sees it, so the headroom has to be made
// there: eight voices at full scale, ten of the loudest effect (0.8 of full
// scale), fit in the sum. The most the game was seen to reach is a ball
// caught in a corner between a paddle driven down and the bottom band, a
// ping and a bounce every frame: a sum of 4.2 times full scale.
constexpr int kVoiceVolume = 16;
constexpr int kFullVolume = 128;
// After the sum, the level is brought back up by this much: a lone voice
// sounds at kVoiceVolume / kFullVolume * kMakeUpGain = 0.75 of its file's
// level (2.5 dB down), so that the loudest single effect (0.8) stays below
// the limiter's ceiling and only overlapping voices are ever limited.
constexpr float kMakeUpGain = 6.0f;
// The limiter's ceiling, 1 dB below full scale.
constexpr float kLimiterCeiling = 0.891f * 32767.0f;

// A look-ahead peak limiter with the make-up gain in front. The gain comes
// down over the look-ahead before a peak that would pass the ceiling and
// rises again over about 60 ms, so a burst of voices is turned down smoothly
// instead of being cut flat. It delays its input by latency() frames.
class Limiter {
 public:
  Limiter(int rate, int channels);
  // Interleaved 16-bit frames, in place.
  void process(int16_t* samples, size_t frames);
  int latency() const { return lookAhead_; }
  int channels() const { return channels_; }
  // Frames whose gain was below 1 so far.
  int64_t limitedFrames() const { return limited_; }

 private:
  int channels_;
  int lookAhead_;
  float release_;
  int64_t n_ = 0;
  float env_ = 1;
  double envSum_;
  std::vector<float> envRing_;   // the last lookAhead_ + 1 envelope values
  std::vector<float> delay_;     // the last lookAhead_ input frames
  std::vector<int64_t> minAt_;   // a monotonic queue of (frame, need) for
  std::vector<float> minNeed_;   // the sliding minimum of the needed gain
  size_t minHead_ = 0, minCount_ = 0;
  int64_t limited_ = 0;
};

// One voice added into a 32-bit sum as SDL's mixing adds it at `volume`
// (0 ... 128): scaled and truncated towards zero.
inline int32_t VoiceSample(int16_t s, int volume) { return s * volume / kFullVolume; }

}  // namespace nr
