// SPDX-License-Identifier: Zlib
// The installed backend, wrapped for online play. Before and after a session
// it passes everything through (the clock with the offset a session left);
// while one runs it keeps the game's clock and channels on the frame count,
// keeps this machine's player's input for the session to read, and decides
// which sounds really play when frames are run again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/front_end.h"
#include "platform/net/session.h"
#include "platform/net/sync.h"
#include "platform/sound.h"
#include "platform/virtual_clock.h"

namespace nr::net {

class SessionBackend final : public Backend {
 public:
  explicit SessionBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

  int openJoysticks(InputSink& input) override;
  void openDisplay(int w, int h, bool fullscreen) override { inner_->openDisplay(w, h, fullscreen); }
  void closeDisplay() override { inner_->closeDisplay(); }
  void hideMouse() override { inner_->hideMouse(); }
  void present(const std::vector<DrawCmd>& frame, InputSink& input) override;

  int millis() override;
  int clockNow() override;

  void prepareSound(Sound& sound) override { inner_->prepareSound(sound); }
  int play(const Sound& sound, int voice) override;
  int reserveVoice() override { return inner_->reserveVoice(); }
  void stop(int voice) override;
  bool playing(int voice) override;

  void saveState(ByteWriter& w) const override;
  void restoreState(ByteReader& r) override;
  void restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) override;
  void renumber(long frame, bool dropEarlier) override { inner_->renumber(frame, dropEarlier); }

  // ---- the session's side ----
  // A session's frames begin after frame `frame` was presented.
  void goLive(long frame);
  // Back to the backend's clock, going on from where the session's stood,
  // and the game's input back to this machine's player as they hold it now.
  void endLive();
  // Back to the backend's clock as it stood before goLive.
  void abandonLive() { live_ = false; }
  // The session is over for good: only the clock's offset is left to keep.
  void detach();
  bool live() const { return live_; }
  // A frame passes without a presentation (one run again).
  void advance() { clock_.present(); }
  // Shows `frame` again while the game waits: no frame passes.
  void presentHeld(const std::vector<DrawCmd>& frame);
  // This machine's player's controls as the backend delivered them; what
  // was pressed is spent by the read.
  LocalControls takeControls();
  void forgetKeyPresses() {
    for (KeyState& k : local_.keys) k.hits = 0;
  }

  // Corrections: the sounds of frames [from, to) are compared with what the
  // new run plays; those it no longer plays are stopped.
  void beginCorrection(long from, long to);
  void endCorrection(long from, long to);
  // Sounds are kept by frame from `frame` on (a session begins).
  void clearSounds() { sounds_.clear(); }

 private:
  // A sound the session started for real, for a correction to compare with.
  struct Played {
    const Sound* sound = nullptr;
    int channel = -1;      // the channel's voice; -1: a fresh voice
    int innerVoice = -1;   // the backend's voice it plays on
    uint64_t serial = 0;
    bool seen = false;     // produced again by the correction running now
  };

  std::unique_ptr<Backend> inner_;
  bool attached_ = true;  // false once the session is over: only passing through
  InputState local_;
  bool live_ = false;
  bool correcting_ = false;
  VirtualClock clock_;
  int64_t offset_ = 0;
  VoiceClock voices_;
  static constexpr int kFirstFresh = 1 << 24;  // above any backend's own voices
  int nextFresh_ = kFirstFresh;
  std::map<int, uint64_t> lastOnVoice_;
  uint64_t serial_ = 0;
  FrameRing<std::vector<Played>> sounds_;
};

}  // namespace nr::net
