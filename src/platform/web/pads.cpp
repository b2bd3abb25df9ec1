// SPDX-License-Identifier: Zlib
#include "platform/web/pads.h"

#include <algorithm>
#include <cmath>

namespace nr {

int StandardButton(int native) {
  // Indexed by the native controller's number.
  static constexpr int kStandard[kNativeButtons] = {0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5};
  // A number outside 0 to kNativeButtons-1 gives -1.
  return native >= 0 && native < kNativeButtons ? kStandard[native] : -1;
}

int StickRaw(float value, bool minus, bool plus) {
  // The d-pad wins over the stick when exactly one of its two directions is held. With both
  // directions held, or neither, the stick's value is used.
  if (minus != plus) return minus ? -32768 : 32767;
  if (!std::isfinite(value)) return 0;
  // For example, 0.5 gives lround(16383.5) = 16384. The stick alone bottoms out at -32767; only
  // the d-pad reaches -32768.
  return static_cast<int>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

void PadReader::read(const std::array<PadReading, kWebPads>& now, InputSink& input) {
  for (int p = 0; p < kWebPads; ++p) {
    const PadReading& r = now[static_cast<size_t>(p)];
    Port& port = ports_[static_cast<size_t>(p)];
    // A change in connection resets the port, so after a reattach any off-centre axis and any held
    // button is reported again.
    if (r.connected != port.attached) {
      port = Port{};
      port.attached = r.connected;
      input.joyAttached(p, r.connected);
    }
    if (!port.attached) continue;
    const auto held = [&r](int b) { return (r.buttons >> b & 1u) != 0; };
    const int raw[2] = {StickRaw(r.axes[0], held(kDpadLeft), held(kDpadRight)),
                        StickRaw(r.axes[1], held(kDpadUp), held(kDpadDown))};
    for (int a = 0; a < 2; ++a) {
      // Events are sent only for changes, and port.raw keeps the last value sent.
      if (raw[a] == port.raw[a]) continue;
      port.raw[a] = raw[a];
      input.joyAxis(p, a, raw[a]);
    }
    for (int b = 0; b < kNativeButtons; ++b) {
      const bool down = held(StandardButton(b));
      if (down == ((port.down >> b & 1u) != 0)) continue;
      // The bit is known to differ here, so flipping it stores the new state.
      port.down ^= 1u << b;
      input.joyButton(p, b, down);
    }
  }
}

int PadReader::attached() const {
  return static_cast<int>(std::count_if(ports_.begin(), ports_.end(), [](const Port& p) { return p.attached; }));
}

}  // namespace nr
