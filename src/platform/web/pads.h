// SPDX-License-Identifier: Zlib
// Gamepads as the game's joysticks: the first two the page reports, read
// through the Gamepad API's standard mapping, turned into the same port,
// axis and button numbers the native backend gives a game controller.
#pragma once

#include <array>
#include <cstdint>

#include "platform/backend.h"

namespace nr {

// One pad as the page read it this frame.
struct PadReading {
  bool connected = false;
  float axes[2] = {0, 0};   // the left stick, -1 ... 1
  uint32_t buttons = 0;     // bit i: the standard mapping's button i is down
};

constexpr int kWebPads = 2;

// The standard mapping's button that is the native controller's button
// `native` (south 0, east 1, west 2, north 3, back 4, guide 5, start 6, left
// stick 7, right stick 8, left shoulder 9, right shoulder 10), or -1.
int StandardButton(int native);
constexpr int kNativeButtons = 11;
// The standard mapping's d-pad: up, down, left, right.
constexpr int kDpadUp = 12, kDpadDown = 13, kDpadLeft = 14, kDpadRight = 15;

// Turns readings into the events of what changed since the last.
class PadReader {
 public:
  // Only once the game has opened its joysticks: until then it sees none.
  void read(const std::array<PadReading, kWebPads>& now, InputSink& input);
  int attached() const;

 private:
  struct Port {
    bool attached = false;
    int raw[2] = {0, 0};
    uint32_t down = 0;  // by native button
  };
  std::array<Port, kWebPads> ports_{};
};

// A stick's -1 ... 1 as the native raw -32768 ... 32767, the d-pad pressing
// it to the end as a hat does.
int StickRaw(float value, bool minus, bool plus);

}  // namespace nr
