// SPDX-License-Identifier: Zlib
#include "harness/headless.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/render/soft_raster.h"
#include "platform/sdl/offline_mix.h"
#include "platform/sound.h"
#include "platform/state.h"

namespace nr {
namespace {

// A game waiting on the clock calls MilliSecs over and over with nothing
// else in between; after this many calls at one time, virtual time moves
// on by a millisecond, so such a wait ends as it would in real time.
constexpr int kSpinCallsPerMs = 1000;

}  // namespace

HeadlessBackend::HeadlessBackend(std::vector<InputEvent> events, int joysticks)
    : events_(std::move(events)), joysticks_(std::clamp(joysticks, 0, 8)) {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
}

void HeadlessBackend::deliver(long frame, InputSink& input) {
  while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= frame) {
    const InputEvent& e = events_[nextEvent_++];
    const bool attached = e.port >= 0 && e.port < joysticks_;
    switch (e.kind) {
      case InputEvent::kPress:
      case InputEvent::kRelease:
        input.key(e.key, e.kind == InputEvent::kPress);
        break;
      case InputEvent::kAxis:
        if (!attached || e.index < 0 || e.index > 1) break;
        axes_[e.port][e.index] = e.value;
        if (joysticksOpen_) input.joyAxis(e.port, e.index, e.value);
        break;
      case InputEvent::kButton:
      case InputEvent::kUnbutton:
        if (attached && joysticksOpen_) input.joyButton(e.port, e.index, e.kind == InputEvent::kButton);
        break;
    }
  }
}

int HeadlessBackend::openJoysticks(InputSink& input) {
  joysticksOpen_ = true;
  // Like a real device, an opened stick reads where it stands now.
  for (int p = 0; p < joysticks_; ++p) {
    input.joyAttached(p, true);
    for (int a = 0; a < 2; ++a) input.joyAxis(p, a, axes_[p][a]);
  }
  return joysticks_;
}

void HeadlessBackend::present(const std::vector<DrawCmd>& frame, InputSink& input) {
  auto clear = std::find_if(frame.rbegin(), frame.rend(), [](const DrawCmd& c) { return !c.image; });
  if (clear != frame.rend()) picture_.assign(clear.base() - 1, frame.end());
  else picture_.insert(picture_.end(), frame.begin(), frame.end());
  now_ = schedule_.nextAfter(now_);
  spin_ = 0;
  if (realtime_) {
    using Clock = std::chrono::steady_clock;
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    if (wallStartUs_ < 0) wallStartUs_ = us;
    const int64_t due = wallStartUs_ + ++wallFrames_ * 1000000 / 60;
    if (due > us) std::this_thread::sleep_for(std::chrono::microseconds(due - us));
    // Far behind (a stopped debugger): start the schedule again from now.
    else if (us - due > 100000) wallStartUs_ = us, wallFrames_ = 0;
  }
  deliver(++presented_, input);
}

void HeadlessBackend::renumber(long frame, bool dropEarlier) {
  presented_ = frame;
  if (!dropEarlier) return;
  while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= frame) ++nextEvent_;
}

int HeadlessBackend::millis() {
  if (++spin_ > kSpinCallsPerMs) {
    spin_ = 0;
    ++now_;
  }
  return static_cast<int>(now_);
}

int HeadlessBackend::play(const Sound& sound, int voice) {
  if (voice < 0) {
    voice = nextFresh_++;
    voices_.forgetEnded(1000, now_);
  }
  voices_.start(voice, sound, now_);
  if (mix_) mix_->start(sound, voice, now_ - kStartMs);
  return voice;
}

int HeadlessBackend::reserveVoice() { return reserved_++; }

void HeadlessBackend::stop(int voice) {
  voices_.stop(voice);
  if (mix_) mix_->stop(voice, now_ - kStartMs);
}

bool HeadlessBackend::playing(int voice) { return voices_.playing(voice, now_); }

void HeadlessBackend::saveState(ByteWriter& w) const {
  w.i64(now_);
  w.i32(spin_);
  w.i64(presented_);
  w.u8(joysticksOpen_ ? 1 : 0);
  for (const auto& port : axes_)
    for (int raw : port) w.i32(raw);
}

// The script goes on from the restored frame: its events are a function of
// the frame number.
void HeadlessBackend::restoreState(ByteReader& r) {
  now_ = r.i64();
  spin_ = r.i32();
  presented_ = static_cast<long>(r.i64());
  joysticksOpen_ = r.u8() != 0;
  for (auto& port : axes_)
    for (int& raw : port) raw = r.i32();
  nextEvent_ = 0;
  while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= presented_) ++nextEvent_;
}

void HeadlessBackend::restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) {
  voices_.restore(voice, sound, startMs, active);
}

std::vector<uint8_t> HeadlessBackend::rasterize() const {
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  Rasterize(picture_, rgba.data(), kWidth, kHeight);
  return rgba;
}

}  // namespace nr
