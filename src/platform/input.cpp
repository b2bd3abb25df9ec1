// SPDX-License-Identifier: Zlib
// Keyboard and joysticks: the counters a backend's events feed, and the
// API that reads them.
#include <algorithm>

#include "platform/front_end.h"

namespace nr {

// Clears every key and joystick and marks joysticks unopened, so the next JoyCount asks the
// backend to open them again.
void InputState::reset() {
  keys = {};
  joys = {};
  opened = false;
}

// A press counts only on an up-to-down change, so repeated down events while held add no hits. A
// release after a press since the last flip marks the key tapped, so KeyDown still sees a key
// pressed and released between two flips. Codes outside the table are dropped.
void InputState::key(int code, bool isDown) {
  if (code < 0 || code >= static_cast<int>(keys.size())) return;
  KeyState& k = keys[static_cast<size_t>(code)];
  if (isDown && !k.down) {
    ++k.hits;
    k.pressedSinceFlip = true;
  }
  if (!isDown && k.down && k.pressedSinceFlip) k.tapped = true;
  k.down = isDown;
}

// A tap survives the flip until KeyDown has read it (tapSeen); only then is it cleared, so a tap
// nobody looked at is seen next frame.
void InputState::beginFrame() {
  for (KeyState& k : keys) {
    k.pressedSinceFlip = false;
    if (k.tapSeen) k.tapped = k.tapSeen = false;
  }
}

// Resets the whole port, so buttons, hits and axes of a stick that was there before do not carry
// over to the next one.
void InputState::joyAttached(int port, bool attached) {
  if (!validPort(port)) return;
  JoyState& j = joys[static_cast<size_t>(port)];
  j = JoyState{};
  j.attached = attached;
}

// Only axis 0 (X) and axis 1 (Y) are kept.
void InputState::joyAxis(int port, int axis, int raw) {
  if (!validPort(port) || axis < 0 || axis > 1) return;
  joys[static_cast<size_t>(port)].raw[static_cast<size_t>(axis)] = std::clamp(raw, -32768, 32767);
}

void InputState::joyButton(int port, int button, bool isDown) {
  if (!validPort(port) || button < 0 || button >= kMaxButtons) return;
  JoyState& j = joys[static_cast<size_t>(port)];
  // Button events of a detached port are ignored, so no hits gather there.
  if (!j.attached) return;
  if (isDown && !j.down[static_cast<size_t>(button)]) ++j.hits[static_cast<size_t>(button)];
  j.down[static_cast<size_t>(button)] = isDown;
}

InputSink& Input() { return S().input; }

// Reads the down flag only: unlike KeyDown it ignores taps, and unlike KeyHit it leaves the hit
// count alone.
bool KeyHeldNow(int code) {
  if (code < 0 || code >= 256) return false;
  return S().input.keys[static_cast<size_t>(code)].down;
}

void DetachJoysticks() {
  InputState& in = S().input;
  // Goes through joyAttached, so each detached port is also cleared.
  for (int p = 0; p < kMaxJoysticks; ++p)
    if (in.joys[static_cast<size_t>(p)].attached) in.joyAttached(p, false);
}

// The game's keys keep only the local down flags; hits and taps start empty, so presses seen by
// the local state do not show as new hits. Joysticks are copied whole, but with their hits zeroed.
void HandInputBack(const InputState& local) {
  InputState& game = S().input;
  for (size_t k = 0; k < game.keys.size(); ++k) {
    game.keys[k] = KeyState{};
    game.keys[k].down = local.keys[k].down;
  }
  game.joys = local.joys;
  for (JoyState& j : game.joys) j.hits = {};
}

}  // namespace nr

using nr::S;

// Hits since the last call, then zero: two presses, then KeyHit gives 2, and the next call gives
// 0.
int KeyHit(int key) {
  if (key < 0 || key >= 256) return 0;
  nr::KeyState& k = S().input.keys[static_cast<size_t>(key)];
  const int hits = k.hits;
  k.hits = 0;
  return hits;
}

bool KeyDown(int key) {
  if (key < 0 || key >= 256) return false;
  nr::KeyState& k = S().input.keys[static_cast<size_t>(key)];
  // Every look within the frame reads the tap alike; the next Flip spends it.
  if (k.tapped) k.tapSeen = true;
  return k.down || k.tapped;
}

int JoyCount() {
  nr::State& s = S();
  // Joysticks are opened on the first call only; until then Joy reports no stick on any port.
  if (!s.input.opened) {
    s.input.opened = true;
    nr::B().openJoysticks(s.input);
  }
  int n = 0;
  for (const nr::JoyState& j : s.input.joys) n += j.attached ? 1 : 0;
  return n;
}

namespace {

const nr::JoyState* Joy(int port) {
  const nr::State& s = S();
  // Null before JoyCount has opened the sticks, on a bad port, or on a detached one; JoyHit and
  // Axis then give 0.
  if (!s.input.opened || !nr::InputState::validPort(port)) return nullptr;
  const nr::JoyState& j = s.input.joys[static_cast<size_t>(port)];
  return j.attached ? &j : nullptr;
}

float Axis(int port, int axis) {
  const nr::JoyState* j = Joy(port);
  if (!j) return 0;
  // SDL reports -32768 at full deflection one way: that must read -1.0 too.
  return std::clamp(static_cast<float>(j->raw[static_cast<size_t>(axis)]) / 32767.0f, -1.0f, 1.0f);
}

}  // namespace

int JoyHit(int button, int port) {
  if (!Joy(port) || button < 0 || button >= nr::kMaxButtons) return 0;
  int& hits = S().input.joys[static_cast<size_t>(port)].hits[static_cast<size_t>(button)];
  const int n = hits;
  hits = 0;
  return n;
}

float JoyX(int port) { return Axis(port, 0); }
float JoyY(int port) { return Axis(port, 1); }
