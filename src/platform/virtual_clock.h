// SPDX-License-Identifier: Zlib
// A clock that follows the frames rather than the wall: what the headless
// backend runs on, and what an online session's frames run on, so that the
// two compute the same state from the same input.
#pragma once

#include <array>
#include <cstdint>

#include "platform/schedule.h"

namespace nr {

class ByteWriter;
class ByteReader;

class VirtualClock {
 public:
  static constexpr int64_t kStartMs = 100000;

  // The time as MilliSecs would read it, without counting as a reading.
  int64_t now() const { return now_; }
  // A reading. A game waiting on the clock reads it over and over with
  // nothing else in between: after kSpinsPerMs readings at one time the
  // clock moves on a millisecond, so such a wait ends as in real time.
  int64_t read();
  // A frame is presented: the clock goes to the next frame's time; returns
  // the number of the frame presented now.
  long present();
  long presented() const { return presented_; }
  void setPresented(long frame) { presented_ = frame; }
  // Starts again at `now`, `presented` frames in.
  void reset(int64_t now, long presented);

  void save(ByteWriter& w) const;
  void restore(ByteReader& r);

 private:
  static constexpr int kSpinsPerMs = 1000;
  int64_t now_ = kStartMs;
  int spin_ = 0;
  long presented_ = 0;
  FrameSchedule schedule_{kStartMs, 1000};
};

// The scripted joysticks' part of a virtual backend's saved state, after the
// clock's: whether they were opened, and where each port's stick stands.
struct ScriptedSticks {
  static constexpr int kPorts = 8;
  bool opened = false;
  std::array<std::array<int, 2>, kPorts> axes{};

  void save(ByteWriter& w) const;
  void restore(ByteReader& r);
};

}  // namespace nr
