// SPDX-License-Identifier: Zlib
#include "platform/sound_mix.h"


#include <algorithm>
#include <cmath>


namespace nr {

// ---- The limiter ------------------------------------------------------------

namespace {

constexpr double kLookAheadSeconds = 0.0015;
constexpr double kReleaseSeconds = 0.060;

}  // namespace

Limiter::Limiter(int rate, int channels)
    : channels_(std::max(1, channels)),
      lookAhead_(std::max(1, static_cast<int>(std::lround(std::max(1, rate) * kLookAheadSeconds)))),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (std::max(1, rate) * kReleaseSeconds)))),
      envSum_(lookAhead_ + 1),
      envRing_(static_cast<size_t>(lookAhead_) + 1, 1.0f),
      delay_(static_cast<size_t>(lookAhead_) * static_cast<size_t>(channels_), 0.0f),
      minAt_(static_cast<size_t>(lookAhead_) + 1),
      minNeed_(static_cast<size_t>(lookAhead_) + 1) {}

// The gain a frame needs is ceiling / peak where it would pass the ceiling.
// The gain applied to a frame leaving the delay line is the mean, over the
// look-ahead window, of an envelope that never exceeds the least need in
// the window behind it; every one of those windows holds the leaving frame,
// so the mean is no more than that frame's need and the output never passes
// the ceiling, while the mean makes each descent a smooth ramp.
void Limiter::process(int16_t* samples, size_t frames) {
  const size_t window = static_cast<size_t>(lookAhead_) + 1;
  const size_t ch = static_cast<size_t>(channels_);
  for (size_t f = 0; f < frames; ++f) {
    int16_t* frame = samples + f * ch;
    const size_t slot = static_cast<size_t>(n_ % static_cast<int64_t>(window));
    float peak = 0;
    for (size_t c = 0; c < ch; ++c) {
      const float x = static_cast<float>(frame[c]) * kMakeUpGain;
      peak = std::max(peak, std::fabs(x));
    }
    const float need = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;

    // Sliding minimum of the need over frames n - lookAhead ... n.
    if (minCount_ > 0 && minAt_[minHead_] < n_ - lookAhead_) {
      minHead_ = (minHead_ + 1) % window;
      --minCount_;
    }
    while (minCount_ > 0 && minNeed_[(minHead_ + minCount_ - 1) % window] >= need) --minCount_;
    minAt_[(minHead_ + minCount_) % window] = n_;
    minNeed_[(minHead_ + minCount_) % window] = need;
    ++minCount_;
    const float least = minNeed_[minHead_];

    // An exponential rise never arrives: the last ten-thousandth is a step.
    float rise = env_ + (1.0f - env_) * release_;
    if (rise > 0.9999f) rise = 1.0f;
    env_ = std::min(least, rise);
    envSum_ += static_cast<double>(env_) - envRing_[slot];
    envRing_[slot] = env_;
    const float gain = std::min(1.0f, static_cast<float>(envSum_ / static_cast<double>(window)));
    if (gain < 1.0f) ++limited_;

    // The delay line's slot holds the frame that entered lookAhead_ frames ago.
    const size_t line = static_cast<size_t>(n_ % lookAhead_) * ch;
    for (size_t c = 0; c < ch; ++c) {
      const float out = delay_[line + c] * gain;
      delay_[line + c] = static_cast<float>(frame[c]) * kMakeUpGain;
      frame[c] = static_cast<int16_t>(std::clamp(std::lround(out), -32768L, 32767L));
    }
    ++n_;
    // Rounding in the running sum must not build up over hours of sound.
    if (slot == window - 1) {
      envSum_ = 0;
      for (float e : envRing_) envSum_ += e;
    }
  }
}

}  // namespace nr
