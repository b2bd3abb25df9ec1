// SPDX-License-Identifier: Zlib
// Keyboard translation and joystick ports of the real backend.
#include <SDL_keycode.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/sdl/backend.h"

namespace nr {

// Only the keys the game reads (platform.h); any other has no code, so
// that it can never alias one. Letters are SDL's lower-case characters,
// whatever the shift state.
int TranslateKey(int32_t sdlKeycode) {
  // Only these eight keys get a code. Any other returns -1, so callers can tell it apart from
  // every KEY_ value by its sign.
  switch (sdlKeycode) {
    case SDLK_ESCAPE: return KEY_ESCAPE;
    case SDLK_SPACE: return KEY_SPACE;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_UP: return KEY_UP;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_a: return KEY_A;
    case SDLK_q: return KEY_Q;
    default: return -1;
  }
}

// A linear search over ports_. attach calls find(-1) to get a free port, which is why portOf and
// isController refuse negative devices before searching: otherwise an empty port would read as
// attached.
PadPorts::Port* PadPorts::find(int32_t device) {
  for (Port& p : ports_)
    if (p.device == device) return &p;
  return nullptr;
}

const PadPorts::Port* PadPorts::find(int32_t device) const {
  for (const Port& p : ports_)
    if (p.device == device) return &p;
  return nullptr;
}

int PadPorts::portOf(int32_t device) const {
  const Port* p = device < 0 ? nullptr : find(device);
  // The port number is the slot's index in ports_, taken by pointer difference.
  return p ? static_cast<int>(p - ports_.data()) : -1;
}

bool PadPorts::isController(int32_t device) const {
  const Port* p = device < 0 ? nullptr : find(device);
  return p && p->controller;
}

int PadPorts::attach(int32_t device, bool controller, InputSink& input) {
  // A negative device, one already attached, or a full set of ports all give -1, and the sink is
  // not told.
  if (device < 0 || find(device)) return -1;
  Port* free = find(-1);
  if (!free) return -1;
  *free = Port{};
  free->device = device;
  free->controller = controller;
  const int port = static_cast<int>(free - ports_.data());
  input.joyAttached(port, true);
  return port;
}

int PadPorts::detach(int32_t device, InputSink& input) {
  const int port = portOf(device);
  if (port < 0) return -1;
  // Resetting the slot frees it for the next attach's find(-1); then the sink hears that the port
  // went away.
  ports_[static_cast<size_t>(port)] = Port{};
  input.joyAttached(port, false);
  return port;
}

void PadPorts::deliverAxes(int port, InputSink& input) {
  const Port& p = ports_[static_cast<size_t>(port)];
  for (size_t a = 0; a < 2; ++a) {
    // The d-pad overrides the stick on each axis. Pad -1 sends -32768, +1 sends 32767, and 0
    // passes the stick through. For example, stick 1000 with left held sends -32768.
    const int raw = p.pad[a] < 0 ? -32768 : p.pad[a] > 0 ? 32767 : p.stick[a];
    input.joyAxis(port, static_cast<int>(a), raw);
  }
}

void PadPorts::stick(int32_t device, int axis, int raw, InputSink& input) {
  const int port = portOf(device);
  if (port < 0 || axis < 0 || axis > 1) return;
  // The stick value is clamped to the 16-bit range, then both axes are sent again, since the d-pad
  // may be masking this one.
  ports_[static_cast<size_t>(port)].stick[static_cast<size_t>(axis)] = std::clamp(raw, -32768, 32767);
  deliverAxes(port, input);
}

void PadPorts::button(int32_t device, int button, bool down, InputSink& input) {
  const int port = portOf(device);
  if (port >= 0 && button >= 0) input.joyButton(port, button, down);
}

void PadPorts::dpad(int32_t device, bool left, bool right, bool up, bool down, InputSink& input) {
  const int port = portOf(device);
  if (port < 0) return;
  Port& p = ports_[static_cast<size_t>(port)];
  // Each axis is right minus left, and down minus up. Holding both directions cancels to 0, so the
  // stick shows through.
  p.pad = {(right ? 1 : 0) - (left ? 1 : 0), (down ? 1 : 0) - (up ? 1 : 0)};
  deliverAxes(port, input);
}

int PadPorts::attached() const {
  // Counts the slots that hold a device, that is, those whose device is not negative.
  return static_cast<int>(std::count_if(ports_.begin(), ports_.end(),
                                        [](const Port& p) { return p.device >= 0; }));
}

}  // namespace nr
