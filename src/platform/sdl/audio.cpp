// SPDX-License-Identifier: Zlib
#include "platform/sdl/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/sound.h"
#include "platform/sound_mix.h"

namespace nr {
namespace {

constexpr int kStartChannels = 32;

// SDL tries one audio driver after another, and the libraries behind them
// report their own failures on standard error as they go: with no sound
// card ALSA alone prints eight lines before SDL gives up, and any other
// library SDL tries may add its own. Those lines are for whoever debugs
// the library; a player needs one line saying the game plays silently. So
// standard error points at /dev/null while the device is opened, and only
// then: once, on the main thread while the game loads, before any thread of
// the game's own runs. (ALSA's own error handler would silence ALSA alone,
// and only by linking libasound, which SDL loads by itself.)
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// SDL_mixer's post-mix hook: the mixed buffer, on the mixer's thread.
void SDLCALL LimitMix(void* limiter, Uint8* stream, int len) {
  auto* l = static_cast<Limiter*>(limiter);
  const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(l->channels());
  l->process(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / frameBytes);
}

}  // namespace

MixerAudio::MixerAudio(std::function<int64_t()> nowMs) : nowMs_(std::move(nowMs)) {}

MixerAudio::~MixerAudio() { close(); }

bool MixerAudio::open() {
  if (tried_) return open_;
  tried_ = true;
  {
    QuietStderr quiet;
    // A small buffer: the game's sounds answer key presses. On failure the
    // subsystem stays up until close: quitting SDL's ALSA driver waits up
    // to 100 ms for its device watcher, which start-up should not pay.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      subsystem_ = true;
      open_ = Mix_OpenAudio(kMixRate, AUDIO_S16SYS, kMixChannels, 1024) == 0;
    }
  }
  if (!open_) {
    std::fprintf(stderr, "neonrally: no sound device (%s); the game plays silently\n", SDL_GetError());
    return false;
  }
  // The device may have taken another rate or layout; the sample format is
  // always 16-bit, which SDL converts to where the device wants another.
  int rate = kMixRate, channels = kMixChannels;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  limiter_ = std::make_unique<Limiter>(rate, channels);
  Mix_SetPostMix(LimitMix, limiter_.get());
  ensureChannels(kStartChannels);
  return true;
}

void MixerAudio::close(bool processEnds) {
  if (open_) {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    for (Chunk& c : chunks_)
      if (c.chunk) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
  }
  if (subsystem_ && !processEnds) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
  chunks_.clear();
  channelVoice_.clear();
  silent_.clear();
  limiter_.reset();
  open_ = false;
  tried_ = false;
  reserved_ = 0;
}

void MixerAudio::ensureChannels(int wanted) {
  if (static_cast<int>(channelVoice_.size()) >= wanted) return;
  Mix_AllocateChannels(wanted);
  // New channels start at full volume: every one gets the voices' share.
  Mix_Volume(-1, kVoiceVolume);
  channelVoice_.resize(static_cast<size_t>(wanted), -1);
}

void MixerAudio::prepare(Sound& sound) {
  if (!open()) return;
  SDL_RWops* rw = SDL_RWFromConstMem(sound.file, static_cast<int>(sound.fileSize));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  chunks_.push_back(Chunk{&sound, chunk});
  sound.backendHandle = chunks_.size();
}

// The handle is checked against the table: the sound may have been
// prepared by an earlier backend.
Mix_Chunk* MixerAudio::chunkFor(const Sound& sound) {
  const size_t slot = sound.backendHandle;
  if (slot > 0 && slot <= chunks_.size() && chunks_[slot - 1].sound == &sound)
    return chunks_[slot - 1].chunk;
  prepare(const_cast<Sound&>(sound));
  return chunks_.empty() ? nullptr : chunks_.back().chunk;
}

int MixerAudio::channelOf(int voice) const {
  if (voice < 0) return -1;
  if (voice < kFreshBase) return voice < reserved_ ? voice : -1;
  auto at = std::find(channelVoice_.begin(), channelVoice_.end(), voice);
  return at == channelVoice_.end() ? -1 : static_cast<int>(at - channelVoice_.begin());
}

int MixerAudio::play(const Sound& sound, int voice) {
  const bool fresh = voice < 0;
  if (fresh) voice = nextFresh_++;
  Mix_Chunk* chunk = open() ? chunkFor(sound) : nullptr;
  if (!chunk) {
    // Silent: the voice sounds, inaudibly, for the sound's length.
    if (fresh && silent_.size() > 64)
      std::erase_if(silent_, [&](const auto& kv) { return kv.first >= kFreshBase && !playing(kv.first); });
    silent_[voice] = Silent{nowMs_(), sound.frames, std::max(1, sound.rate), true};
    return voice;
  }
  int channel = fresh ? Mix_PlayChannel(-1, chunk, 0) : Mix_PlayChannel(voice, chunk, 0);
  if (fresh && channel < 0) {
    // Every free channel is sounding: grow rather than drop a sound.
    ensureChannels(static_cast<int>(channelVoice_.size()) * 2);
    channel = Mix_PlayChannel(-1, chunk, 0);
  }
  if (channel >= 0 && channel < static_cast<int>(channelVoice_.size()))
    channelVoice_[static_cast<size_t>(channel)] = voice;
  return voice;
}

int MixerAudio::reserve() {
  const int voice = reserved_++;
  if (open()) {
    ensureChannels(std::max(static_cast<int>(channelVoice_.size()), reserved_ + kStartChannels));
    Mix_ReserveChannels(reserved_);
  }
  return voice;
}

void MixerAudio::stop(int voice) {
  auto s = silent_.find(voice);
  if (s != silent_.end()) s->second.active = false;
  if (!open_) return;
  const int channel = channelOf(voice);
  if (channel >= 0) Mix_HaltChannel(channel);
}

bool MixerAudio::playing(int voice) {
  auto s = silent_.find(voice);
  if (s != silent_.end() && s->second.active) {
    const Silent& v = s->second;
    if ((nowMs_() - v.start) * v.rate < v.frames * 1000) return true;
  }
  if (!open_) return false;
  const int channel = channelOf(voice);
  if (channel < 0) return false;
  if (voice < kFreshBase && channelVoice_[static_cast<size_t>(channel)] != voice) return false;
  return Mix_Playing(channel) != 0;
}

}  // namespace nr
