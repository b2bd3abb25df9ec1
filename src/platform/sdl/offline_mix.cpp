// SPDX-License-Identifier: Zlib
#include "platform/sdl/offline_mix.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sound.h"

namespace nr {

OfflineMix::OfflineMix() = default;
OfflineMix::~OfflineMix() = default;

// Converted by SDL to the mixer's format, as SDL_mixer converts a chunk it
// loads; an undecodable sound is silence.
const std::vector<int16_t>* OfflineMix::converted(const Sound& sound) {
  // The cache is keyed by the Sound's address. The empty vector is stored before decoding, so a
  // sound that fails to decode stays cached as silence and is never retried.
  auto& slot = pcm_[&sound];
  if (slot) return slot.get();
  slot = std::make_unique<std::vector<int16_t>>();
  SDL_RWops* rw = sound.file ? SDL_RWFromConstMem(sound.file, static_cast<int>(sound.fileSize)) : nullptr;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &bytes)) return slot.get();
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kMixChannels,
                        kMixRate) >= 0) {
    // SDL_ConvertAudio converts in place and may need len_mult times the input size, so the buffer
    // gets that room.
    std::vector<Uint8> buf(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(buf.data(), pcm, bytes);
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
      // When no conversion is needed, the decoded bytes are already 16-bit samples at the mix's
      // rate and channels.
      const size_t out = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : bytes;
      // A trailing partial frame is dropped.
      const size_t frames = out / (sizeof(int16_t) * kMixChannels);
      slot->resize(frames * kMixChannels);
      std::memcpy(slot->data(), buf.data(), frames * kMixChannels * sizeof(int16_t));
    }
  }
  SDL_FreeWAV(pcm);
  return slot.get();
}

void OfflineMix::start(const Sound& sound, int voice, int64_t ms) {
  const int64_t at = SampleAt(ms);
  // The voice's previous play is cut off at this same sample. render needs plays_ in start order,
  // so calls must come with ms that never decrease.
  stop(voice, ms);
  const std::vector<int16_t>* pcm = converted(sound);
  plays_.push_back(Play{pcm, at, at + static_cast<int64_t>(pcm->size() / kMixChannels)});
  // Points the voice at its newest play, so that stop cuts that one.
  lastPlay_[voice] = plays_.size() - 1;
}

void OfflineMix::stop(int voice, int64_t ms) {
  auto it = lastPlay_.find(voice);
  if (it == lastPlay_.end()) return;
  Play& p = plays_[it->second];
  // The end moves earlier but never past the play's start, and is never extended. For example, a
  // 1000-frame play at 0 stopped at 10 ms ends at frame 441. Stopping a play that already ended
  // changes nothing.
  p.end = std::max(p.start, std::min(p.end, SampleAt(ms)));
}

MixStats OfflineMix::render(int64_t ms, const Sink& sink) const {
  constexpr int64_t kBlock = 4096;
  MixStats stats;
  // The mix runs to `ms` or to the last play's end, whichever is later.
  int64_t total = SampleAt(ms);
  for (const Play& p : plays_) total = std::max(total, p.end);
  stats.frames = total;

  Limiter limiter(kMixRate, kMixChannels);
  const int64_t latency = limiter.latency();
  std::vector<int32_t> sum(static_cast<size_t>(kBlock) * kMixChannels);
  std::vector<int16_t> out(sum.size());
  // A difference array: +1 where a play begins in the block and -1 one past its end. Its running
  // sum counts the voices sounding at each frame. It needs kBlock + 1 entries because `to - b0`
  // can equal n.
  std::vector<int> starts(static_cast<size_t>(kBlock) + 1);
  std::vector<size_t> active;
  size_t next = 0;
  // The limiter's delay is made up by running it `latency` frames longer
  // and dropping as many from the front.
  for (int64_t b0 = 0; b0 < total + latency; b0 += kBlock) {
    const int64_t b1 = std::min(b0 + kBlock, total + latency);
    const size_t n = static_cast<size_t>(b1 - b0);
    std::fill(sum.begin(), sum.end(), 0);
    std::fill(starts.begin(), starts.end(), 0);
    while (next < plays_.size() && plays_[next].start < b1) active.push_back(next++);
    for (size_t i : active) {
      const Play& p = plays_[i];
      const int64_t from = std::max(p.start, b0), to = std::min(p.end, b1);
      if (from >= to) continue;
      ++starts[static_cast<size_t>(from - b0)];
      --starts[static_cast<size_t>(to - b0)];
      const int16_t* src = p.pcm->data() + (from - p.start) * kMixChannels;
      int32_t* dst = sum.data() + (from - b0) * kMixChannels;
      for (int64_t k = 0; k < (to - from) * kMixChannels; ++k) dst[k] += VoiceSample(src[k], kVoiceVolume);
    }
    // A play is dropped once a block has reached its end.
    std::erase_if(active, [&](size_t i) { return plays_[i].end <= b1; });
    int sounding = 0;
    for (size_t f = 0; f < n; ++f) {
      sounding += starts[f];
      stats.voices = std::max(stats.voices, sounding);
    }
    for (size_t k = 0; k < n * kMixChannels; ++k) {
      const int32_t s = sum[k];
      stats.sumPeak = std::max(stats.sumPeak, std::abs(s));
      // Counted before the clamp, as the sum the voices really made.
      if (s > 32767 || s < -32768) ++stats.sumOverflows;
      out[k] = static_cast<int16_t>(std::clamp(s, -32768, 32767));
    }
    limiter.process(out.data(), n);
    // Only the first `latency` frames of the whole output are dropped. With a latency of 100,
    // block 0 loses 100 frames and later blocks lose none.
    const int64_t skip = std::clamp<int64_t>(latency - b0, 0, static_cast<int64_t>(n));
    const size_t keep = n - static_cast<size_t>(skip);
    const int16_t* kept = out.data() + skip * kMixChannels;
    for (size_t k = 0; k < keep * kMixChannels; ++k) {
      const int v = kept[k];
      stats.peak = std::max(stats.peak, std::abs(v));
      if (v >= 32767 || v <= -32768) ++stats.clipped;
    }
    if (keep > 0 && sink) sink(kept, keep);
  }
  stats.limitedFrames = limiter.limitedFrames();
  return stats;
}

}  // namespace nr
