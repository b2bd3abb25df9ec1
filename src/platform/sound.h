// SPDX-License-Identifier: Zlib
// The decoded sound behind a TSound, and the voice behind a TChannel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Sound {
 public:
  std::string name;  // embedded name, used by the trace
  int channels = 0;
  int rate = 0;
  int bits = 0;
  int64_t frames = 0;     // sample frames
  int lengthMs = 0;       // decoded length, rounded up to whole milliseconds
  const uint8_t* file = nullptr;  // the embedded RIFF bytes
  size_t fileSize = 0;
  uintptr_t backendHandle = 0;
};

class Channel {
 public:
  int number = -1;  // allocated channels count from 1; -1 is a fresh voice
  int voice = -1;   // the backend's voice playing on it, -1 when none
};

// Voices that play for their sound's length on a clock of milliseconds: the
// headless backend's, and an online session's, where ChannelPlaying must be
// the same on both machines whatever their sound devices do.
class VoiceClock {
 public:
  void start(int voice, const Sound& sound, int64_t now) {
    voices_[voice] = Voice{now, sound.frames, std::max(1, sound.rate), true};
  }
  // As it was: playing `sound` (none: forgotten) since `startMs`, or stopped.
  void restore(int voice, const Sound* sound, int64_t startMs, bool active) {
    if (!sound) voices_.erase(voice);
    else voices_[voice] = Voice{startMs, sound->frames, std::max(1, sound->rate), active};
  }
  void stop(int voice) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.active = false;
  }
  bool playing(int voice, int64_t now) const {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !it->second.active) return false;
    const Voice& v = it->second;
    return (now - v.start) * v.rate < v.frames * 1000;
  }
  // Fresh voices (numbered from `firstFresh`) that have ended are forgotten
  // once there are many, so the table stays small.
  void forgetEnded(int firstFresh, int64_t now) {
    if (voices_.size() > 64)
      std::erase_if(voices_, [&](const auto& kv) { return kv.first >= firstFresh && !playing(kv.first, now); });
  }
  void clear() { voices_.clear(); }

 private:
  struct Voice {
    int64_t start = 0;
    int64_t frames = 0;
    int rate = 1;
    bool active = false;
  };
  std::map<int, Voice> voices_;
};
