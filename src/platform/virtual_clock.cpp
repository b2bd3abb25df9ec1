// SPDX-License-Identifier: Zlib
#include "platform/virtual_clock.h"

#include "platform/state.h"

namespace nr {

int64_t VirtualClock::read() {
  // The count passes kSpinsPerMs only on the 1001st reading at one time. That reading returns now_
  // plus one and starts the count again.
  if (++spin_ > kSpinsPerMs) {
    spin_ = 0;
    ++now_;
  }
  return now_;
}

long VirtualClock::present() {
  // The clock jumps to the schedule's next frame time after now_, and any spin so far is dropped.
  now_ = schedule_.nextAfter(now_);
  spin_ = 0;
  return ++presented_;
}

void VirtualClock::reset(int64_t now, long presented) {
  now_ = now;
  spin_ = 0;
  presented_ = presented;
}

void VirtualClock::save(ByteWriter& w) const {
  w.i64(now_);
  w.i32(spin_);
  w.i64(presented_);
}

void VirtualClock::restore(ByteReader& r) {
  now_ = r.i64();
  spin_ = r.i32();
  presented_ = static_cast<long>(r.i64());
}

// The restore below must read in this same order: the opened byte first, then each port's two
// axes, port by port.
void ScriptedSticks::save(ByteWriter& w) const {
  w.u8(opened ? 1 : 0);
  for (const auto& port : axes)
    for (int raw : port) w.i32(raw);
}

void ScriptedSticks::restore(ByteReader& r) {
  opened = r.u8() != 0;
  for (auto& port : axes)
    for (int& raw : port) raw = r.i32();
}

}  // namespace nr
