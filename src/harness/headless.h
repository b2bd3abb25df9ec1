// SPDX-License-Identifier: Zlib
// The headless backend: a virtual clock, scripted input, a sound log that
// follows each sound's length on that clock, and the software rasterizer
// for pictures on demand. Fully deterministic.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "platform/sound.h"
#include "platform/virtual_clock.h"

namespace nr {

class OfflineMix;

struct InputEvent {
  enum Kind { kPress, kRelease, kAxis, kButton, kUnbutton };
  long frame = 0;
  Kind kind = kPress;
  int key = 0;  // key code (press, release)
  int port = 0, index = 0, value = 0;  // axis: index = axis, value = raw; buttons: index
};

class HeadlessBackend final : public Backend {
 public:
  static constexpr int kStartMs = static_cast<int>(VirtualClock::kStartMs);
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  explicit HeadlessBackend(std::vector<InputEvent> events = {}, int joysticks = 0);

  // Delivers the scripted events of `frame` (the harness does frame 0
  // before the program starts; present() does every later one).
  void deliver(long frame, InputSink& input);

  int openJoysticks(InputSink& input) override;
  void openDisplay(int, int, bool) override { open_ = true; }
  void closeDisplay() override { open_ = false; }
  void hideMouse() override {}
  void present(const std::vector<DrawCmd>& frame, InputSink& input) override;
  int millis() override;
  int clockNow() override { return static_cast<int>(clock_.now()); }

  void prepareSound(Sound&) override {}
  int play(const Sound& sound, int voice) override;
  int reserveVoice() override;
  void stop(int voice) override;
  bool playing(int voice) override;
  void saveState(ByteWriter& w) const override;
  void restoreState(ByteReader& r) override;
  void restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) override;
  void renumber(long frame, bool dropEarlier) override;

  // Paces presentations at 60 Hz on the wall clock, as a display would
  // (an online session then meets real network timing).
  void setRealtime(bool on) { realtime_ = on; }

  // Every sound started or stopped from now on also goes into `mix`, at
  // its time on the virtual clock (null: none).
  void recordSounds(OfflineMix* mix) { mix_ = mix; }

  bool displayOpen() const { return open_; }
  // The commands since the last clear, as of the last presentation.
  const std::vector<DrawCmd>& picture() const { return picture_; }
  // Rasterizes picture() into 640 x 480 RGBA.
  std::vector<uint8_t> rasterize() const;

 private:
  std::vector<InputEvent> events_;  // sorted by frame
  size_t nextEvent_ = 0;
  int joysticks_;
  ScriptedSticks sticks_;  // opened: the game has asked for its joysticks
  bool open_ = false;
  VirtualClock clock_;
  std::vector<DrawCmd> picture_;
  VoiceClock voices_;
  int reserved_ = 0;
  int nextFresh_ = 1000;
  OfflineMix* mix_ = nullptr;
  bool realtime_ = false;
  int64_t wallStartUs_ = -1;
  long wallFrames_ = 0;
};

}  // namespace nr
