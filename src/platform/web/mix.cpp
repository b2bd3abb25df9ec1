// SPDX-License-Identifier: Zlib
#include "platform/web/mix.h"

#include <algorithm>
#include <cstring>

#include "platform/web/wav.h"

namespace nr {

std::vector<int16_t> MixReady(const uint8_t* file, size_t size) {
  std::vector<int16_t> out;
  WavPcm wav;
  // Only 16-bit mono or stereo files are converted. Anything else, or a file that ParseWav
  // rejects, gives an empty vector, and such a voice leaves the mix on its first pass.
  if (!ParseWav(file, size, wav) || wav.bits != 16 || wav.channels > 2) return out;
  const int channels = wav.channels;
  const size_t frames = wav.bytes / static_cast<size_t>(2 * channels);
  if (frames == 0) return out;
  const auto sample = [&](size_t frame, int c) {
    const uint8_t* p = wav.data + (frame * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 2;
    return static_cast<int16_t>(p[0] | p[1] << 8);
  };
  const int rate = wav.rate;
  // The output length scales by kMixRate/rate and is rounded down.
  const size_t outFrames = static_cast<size_t>(static_cast<int64_t>(frames) * kMixRate / rate);
  out.resize(outFrames * kMixChannels);
  for (size_t f = 0; f < outFrames; ++f) {
    // Where this output frame falls in the file, in 1/kMixRate steps.
    const int64_t pos = static_cast<int64_t>(f) * rate;
    // i is the file frame at or before this output position, and frac is how far past it, in
    // kMixRate units. Because f*rate stays below frames*kMixRate, i is always less than frames.
    const size_t i = static_cast<size_t>(pos / kMixRate);
    const int64_t frac = pos % kMixRate;
    // On the file's last frame, j stays on that frame, so the tail never reads past the data.
    const size_t j = std::min(i + 1, frames - 1);
    for (int c = 0; c < kMixChannels; ++c) {
      // A mono file feeds both output channels; a stereo file maps each channel to itself.
      const int src = std::min(c, channels - 1);
      const int64_t a = sample(i, src), b = sample(j, src);
      // This is linear interpolation. For example, a=100, b=200 and frac at half of kMixRate give
      // 150.
      out[f * kMixChannels + static_cast<size_t>(c)] = static_cast<int16_t>(a + (b - a) * frac / kMixRate);
    }
  }
  return out;
}

void WebMix::prepare(Sound& sound) {
  // A nonzero handle means the sound is already prepared. Handles are 1-based indexes into pcm_,
  // so 0 keeps meaning none.
  if (sound.backendHandle) return;
  pcm_.push_back(std::make_unique<std::vector<int16_t>>(MixReady(sound.file, sound.fileSize)));
  sound.backendHandle = pcm_.size();
}

void WebMix::start(int voice, const Sound& sound) {
  if (sound.backendHandle == 0 || sound.backendHandle > pcm_.size()) return;
  // Starting a voice that is already sounding replaces it from sample 0.
  voices_[voice] = Voice{pcm_[sound.backendHandle - 1].get(), 0};
}

void WebMix::stop(int voice) { voices_.erase(voice); }

void WebMix::mix(int16_t* out, size_t frames) {
  const size_t samples = frames * kMixChannels;
  sum_.assign(samples, 0);
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    // A voice adds at most its remaining samples, so a voice that is nearly done leaves the rest
    // of sum_ to the others.
    const size_t n = std::min(samples, v.pcm->size() - v.at);
    // The running sum is held to 16 bits as each voice is added, as the
    // native mixer does it.
    for (size_t i = 0; i < n; ++i)
      sum_[i] = std::clamp(sum_[i] + VoiceSample((*v.pcm)[v.at + i], kVoiceVolume), -32768, 32767);
    v.at += n;
    // A finished voice is removed in the same pass, and erase hands back the next iterator.
    it = v.at >= v.pcm->size() ? voices_.erase(it) : std::next(it);
  }
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(sum_[i]);
  // The limiter works on the already clamped 16-bit sum.
  limiter_.process(out, frames);
}

}  // namespace nr
