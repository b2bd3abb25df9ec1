// SPDX-License-Identifier: Zlib
// The native game reads a WAV file's format and length with SDL's loader, the
// one that plays it.
#include <SDL.h>

#include "platform/codec.h"

namespace nr {

bool DecodeWav(const uint8_t* data, size_t size, Sound& sound) {
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return false;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &pcm, &bytes)) return false;
  SDL_FreeWAV(pcm);
  sound.channels = spec.channels;
  sound.rate = spec.freq;
  sound.bits = SDL_AUDIO_BITSIZE(spec.format);
  const int64_t frameBytes = int64_t{sound.channels} * (sound.bits / 8);
  if (frameBytes <= 0 || sound.rate <= 0) return false;
  sound.frames = bytes / frameBytes;
  sound.lengthMs = static_cast<int>((sound.frames * 1000 + sound.rate - 1) / sound.rate);
  sound.file = data;
  sound.fileSize = size;
  return true;
}

}  // namespace nr
