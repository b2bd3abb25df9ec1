// SPDX-License-Identifier: Zlib
#include "platform/sound_mix.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound.h"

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

// ---- The harness's mix ---------------------------------------------------------

OfflineMix::OfflineMix() = default;
OfflineMix::~OfflineMix() = default;

// Converted by SDL to the mixer's format, as SDL_mixer converts a chunk it
// loads; an undecodable sound is silence.
const std::vector<int16_t>* OfflineMix::converted(const Sound& sound) {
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
    std::vector<Uint8> buf(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(buf.data(), pcm, bytes);
    cvt.buf = buf.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
      const size_t out = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : bytes;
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
  stop(voice, ms);
  const std::vector<int16_t>* pcm = converted(sound);
  plays_.push_back(Play{pcm, at, at + static_cast<int64_t>(pcm->size() / kMixChannels)});
  lastPlay_[voice] = plays_.size() - 1;
}

void OfflineMix::stop(int voice, int64_t ms) {
  auto it = lastPlay_.find(voice);
  if (it == lastPlay_.end()) return;
  Play& p = plays_[it->second];
  p.end = std::max(p.start, std::min(p.end, SampleAt(ms)));
}

MixStats OfflineMix::render(int64_t ms, const Sink& sink) const {
  constexpr int64_t kBlock = 4096;
  MixStats stats;
  int64_t total = SampleAt(ms);
  for (const Play& p : plays_) total = std::max(total, p.end);
  stats.frames = total;

  Limiter limiter(kMixRate, kMixChannels);
  const int64_t latency = limiter.latency();
  std::vector<int32_t> sum(static_cast<size_t>(kBlock) * kMixChannels);
  std::vector<int16_t> out(sum.size());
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
    std::erase_if(active, [&](size_t i) { return plays_[i].end <= b1; });
    int sounding = 0;
    for (size_t f = 0; f < n; ++f) {
      sounding += starts[f];
      stats.voices = std::max(stats.voices, sounding);
    }
    for (size_t k = 0; k < n * kMixChannels; ++k) {
      const int32_t s = sum[k];
      stats.sumPeak = std::max(stats.sumPeak, std::abs(s));
      if (s > 32767 || s < -32768) ++stats.sumOverflows;
      out[k] = static_cast<int16_t>(std::clamp(s, -32768, 32767));
    }
    limiter.process(out.data(), n);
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

// ---- WAV files --------------------------------------------------------------------

namespace {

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
  for (size_t k = 0; k < frames * kMixChannels; ++k) Put16(&bytes[2 * k], static_cast<uint16_t>(samples[k]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  frames_ += frames;
}

bool WavWriter::close() {
  if (!file_) return false;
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
