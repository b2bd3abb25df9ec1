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

// Clamps the joystick count to 0..8. The sort is stable, so events on the same frame keep their
// script order: a press and a release written for one frame arrive in that order.
HeadlessBackend::HeadlessBackend(std::vector<InputEvent> events, int joysticks)
    : events_(std::move(events)), joysticks_(std::clamp(joysticks, 0, 8)) {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
}

// Hands over every event whose frame is at or before `frame`, not only those equal to it, so
// events on a frame that was skipped arrive on the next call. Key events are always passed on.
// Stick events are passed on only for a port below the joystick count.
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
        // An axis value is stored even before the game opens its joysticks, so openJoysticks can
        // report where the stick stands.
        if (!attached || e.index < 0 || e.index > 1) break;
        sticks_.axes[static_cast<size_t>(e.port)][static_cast<size_t>(e.index)] = e.value;
        if (sticks_.opened) input.joyAxis(e.port, e.index, e.value);
        break;
      case InputEvent::kButton:
      case InputEvent::kUnbutton:
        // Buttons pressed before the joysticks are opened are dropped, not stored.
        if (attached && sticks_.opened) input.joyButton(e.port, e.index, e.kind == InputEvent::kButton);
        break;
    }
  }
}

int HeadlessBackend::openJoysticks(InputSink& input) {
  sticks_.opened = true;
  // Like a real device, an opened stick reads where it stands now.
  for (int p = 0; p < joysticks_; ++p) {
    input.joyAttached(p, true);
    for (int a = 0; a < 2; ++a) input.joyAxis(p, a, sticks_.axes[static_cast<size_t>(p)][static_cast<size_t>(a)]);
  }
  return joysticks_;
}

void HeadlessBackend::present(const std::vector<DrawCmd>& frame, InputSink& input) {
  // The last command without an image marks a clear. The picture becomes that clear and everything
  // after it. For the frame [A, clear, B, clear, C] the picture is [clear, C]. A frame with no
  // clear is added to the previous picture.
  auto clear = std::find_if(frame.rbegin(), frame.rend(), [](const DrawCmd& c) { return !c.image; });
  if (clear != frame.rend()) picture_.assign(clear.base() - 1, frame.end());
  else picture_.insert(picture_.end(), frame.begin(), frame.end());
  const long presented = clock_.present();
  if (realtime_) {
    using Clock = std::chrono::steady_clock;
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    if (wallStartUs_ < 0) wallStartUs_ = us;
    // Frame n of the schedule is due n/60 s after the first paced presentation: with 60 frames
    // counted, it is due one second after the start.
    const int64_t due = wallStartUs_ + ++wallFrames_ * 1000000 / 60;
    if (due > us) std::this_thread::sleep_for(std::chrono::microseconds(due - us));
    // Far behind (a stopped debugger): start the schedule again from now.
    else if (us - due > 100000) wallStartUs_ = us, wallFrames_ = 0;
  }
  // The input for a frame is delivered after that frame is presented, under the number the clock
  // gives it.
  deliver(presented, input);
}

// With dropEarlier set, events up to and including `frame` are skipped without being delivered.
void HeadlessBackend::renumber(long frame, bool dropEarlier) {
  clock_.setPresented(frame);
  if (!dropEarlier) return;
  while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= frame) ++nextEvent_;
}

int HeadlessBackend::millis() { return static_cast<int>(clock_.read()); }

int HeadlessBackend::play(const Sound& sound, int voice) {
  if (voice < 0) {
    // A voice below 0 asks for a fresh number, counted up from 1000.
    voice = nextFresh_++;
    voices_.forgetEnded(1000, clock_.now());
  }
  voices_.start(voice, sound, clock_.now());
  // The mix is timed from kStartMs, so its timeline begins at zero.
  if (mix_) mix_->start(sound, voice, clock_.now() - kStartMs);
  return voice;
}

int HeadlessBackend::reserveVoice() { return reserved_++; }

void HeadlessBackend::stop(int voice) {
  voices_.stop(voice);
  if (mix_) mix_->stop(voice, clock_.now() - kStartMs);
}

bool HeadlessBackend::playing(int voice) { return voices_.playing(voice, clock_.now()); }

void HeadlessBackend::saveState(ByteWriter& w) const {
  clock_.save(w);
  sticks_.save(w);
}

// The script goes on from the restored frame: its events are a function of
// the frame number.
void HeadlessBackend::restoreState(ByteReader& r) {
  clock_.restore(r);
  sticks_.restore(r);
  // The scan restarts from the first event, so a restore to an earlier or a later frame both land
  // on the right next event.
  nextEvent_ = 0;
  while (nextEvent_ < events_.size() && events_[nextEvent_].frame <= clock_.presented()) ++nextEvent_;
}

void HeadlessBackend::restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) {
  voices_.restore(voice, sound, startMs, active);
}

std::vector<uint8_t> HeadlessBackend::rasterize() const {
  // Every pixel starts opaque black, with alpha 255, before the picture is drawn.
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  Rasterize(picture_, rgba.data(), kWidth, kHeight);
  return rgba;
}

}  // namespace nr
