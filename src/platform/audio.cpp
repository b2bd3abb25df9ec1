// SPDX-License-Identifier: Zlib
// Sounds and channels: decoding, playing through the backend's voices, and
// what each allocated channel plays, for the saved game state.
#include <memory>

#include "platform/codec.h"
#include "platform/embed.h"
#include "platform/front_end.h"

using nr::S;

// Flags are ignored. Each call decodes the embedded file anew and returns a new Sound. A missing
// or undecodable file ends the program through FatalAsset.
TSound LoadSound(const char* name, int /*flags*/) {
  const nr::EmbeddedFile* file = nr::FindEmbedded(name);
  if (!file) nr::FatalAsset(name, "is not in this build");
  auto sound = std::make_shared<Sound>();
  if (!nr::DecodeWav(file->data, file->size, *sound)) nr::FatalAsset(name, "cannot be decoded");
  sound->name = name;
  nr::B().prepareSound(*sound);
  return sound;
}

// Channels are numbered from 1, and channel n's record sits at index n - 1. A voice is reserved at
// once, so the channel keeps one.
TChannel AllocChannel() {
  auto ch = std::make_shared<Channel>();
  ch->number = ++S().channels;
  ch->voice = nr::B().reserveVoice();
  S().channelRecords.push_back(nr::ChannelRecord{ch->voice});
  return ch;
}

// A fresh voice each time, traced under channel -1. The returned channel has no record, so the
// saved state does not restore it.
TChannel PlaySound(const TSound& sound) {
  if (!sound) return nullptr;
  nr::State& s = S();
  if (s.trace) s.trace->sound(s.frames, sound->name, -1);
  auto ch = std::make_shared<Channel>();
  ch->voice = nr::B().play(*sound, -1);
  return ch;
}

// A null channel falls back to a fresh voice, and a null sound leaves the channel untouched.
// Otherwise the record takes the voice, the sound and its start from clockNow, which does not move
// a virtual clock.
TChannel PlaySound(const TSound& sound, const TChannel& channel) {
  if (!channel) return PlaySound(sound);
  if (!sound) return channel;
  nr::State& s = S();
  if (s.trace) s.trace->sound(s.frames, sound->name, channel->number);
  channel->voice = nr::B().play(*sound, channel->voice);
  if (channel->number >= 1 && static_cast<size_t>(channel->number) <= s.channelRecords.size())
    s.channelRecords[static_cast<size_t>(channel->number - 1)] =
        nr::ChannelRecord{channel->voice, sound.get(), nr::B().clockNow(), false};
  return channel;
}

// The record is kept, only marked stopped, so a restore leaves the voice silent.
void StopChannel(const TChannel& channel) {
  if (!channel) return;
  nr::State& s = S();
  if (s.trace) s.trace->stop(s.frames, channel->number);
  nr::B().stop(channel->voice);
  if (channel->number >= 1 && static_cast<size_t>(channel->number) <= s.channelRecords.size())
    s.channelRecords[static_cast<size_t>(channel->number - 1)].stopped = true;
}

// False for a null channel or for a voice of -1, before the backend is asked.
bool ChannelPlaying(const TChannel& channel) {
  return channel && channel->voice >= 0 && nr::B().playing(channel->voice);
}
