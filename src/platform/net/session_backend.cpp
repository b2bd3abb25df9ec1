// SPDX-License-Identifier: Zlib
#include "platform/net/session_backend.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/state.h"

namespace nr::net {
namespace {

// Every event into two sinks: the game's and the session's own record of
// the local player.
class TeeSink final : public InputSink {
 public:
  TeeSink(InputSink& a, InputSink& b) : a_(a), b_(b) {}
  void key(int code, bool down) override { a_.key(code, down), b_.key(code, down); }
  void joyAttached(int port, bool attached) override {
    a_.joyAttached(port, attached), b_.joyAttached(port, attached);
  }
  void joyAxis(int port, int axis, int raw) override { a_.joyAxis(port, axis, raw), b_.joyAxis(port, axis, raw); }
  void joyButton(int port, int button, bool down) override {
    a_.joyButton(port, button, down), b_.joyButton(port, button, down);
  }

 private:
  InputSink& a_;
  InputSink& b_;
};

}  // namespace

int SessionBackend::openJoysticks(InputSink& input) {
  TeeSink tee(input, local_);
  return inner_->openJoysticks(tee);
}

void SessionBackend::present(const std::vector<DrawCmd>& frame, InputSink& input) {
  if (!live_) {
    TeeSink tee(input, local_);
    inner_->present(frame, tee);
    return;
  }
  // The game's input is the session's to set; the player's goes to its record.
  inner_->renumber(clock_.presented(), false);
  inner_->present(frame, local_);
  clock_.present();
}

void SessionBackend::presentHeld(const std::vector<DrawCmd>& frame) {
  inner_->renumber(clock_.presented() - 1, false);
  inner_->present(frame, local_);
}

int SessionBackend::millis() {
  if (!live_) return static_cast<int>(inner_->millis() + offset_);
  // A wait on the clock with no frame in between still ends, as on the
  // harness's clock.
  return static_cast<int>(clock_.read());
}

int SessionBackend::clockNow() {
  return live_ ? static_cast<int>(clock_.now()) : static_cast<int>(inner_->clockNow() + offset_);
}

// While a session runs the clock is saved as the headless backend's is, so
// that the recorded input replayed offline computes the same state.
void SessionBackend::saveState(ByteWriter& w) const {
  if (!live_) return inner_->saveState(w);
  clock_.save(w);
  // Joysticks opened, none attached: the session's input is keys.
  ScriptedSticks{true, {}}.save(w);
}

void SessionBackend::restoreState(ByteReader& r) {
  if (!live_) return inner_->restoreState(r);
  clock_.restore(r);
  ScriptedSticks ignored;
  ignored.restore(r);
}

void SessionBackend::restoreVoice(int voice, const Sound* sound, int64_t startMs, bool active) {
  if (!live_) return inner_->restoreVoice(voice, sound, startMs, active);
  voices_.restore(voice, sound, startMs, active);
}

void SessionBackend::goLive(long frame) {
  clock_.reset(inner_->clockNow() + offset_, frame);
  live_ = true;
  voices_.clear();
}

void SessionBackend::endLive() {
  if (!live_) return;
  live_ = false;
  offset_ = clock_.now() - inner_->clockNow();
  HandInputBack(local_);
}

void SessionBackend::detach() {
  endLive();
  attached_ = false;
}

LocalControls SessionBackend::takeControls() {
  LocalControls c;
  for (size_t k = 0; k < local_.keys.size(); ++k) {
    c.held[k] = local_.keys[k].down;
    c.hit[k] = local_.keys[k].hits > 0;
    local_.keys[k].hits = 0;
  }
  // The first joystick attached: its stick and first two buttons.
  for (JoyState& j : local_.joys) {
    if (!j.attached) continue;
    c.stickX = j.raw[0];
    c.stickY = j.raw[1];
    for (size_t b = 0; b < c.button.size(); ++b) {
      c.button[b] = j.down[b];
      c.buttonHit[b] = j.hits[b] > 0;
      j.hits[b] = 0;
    }
    break;
  }
  return c;
}

int SessionBackend::play(const Sound& sound, int voice) {
  if (!live_ || !attached_) return inner_->play(sound, voice);
  if (voice < 0) voices_.forgetEnded(kFirstFresh, clock_.now());
  const int v = voice >= 0 ? voice : nextFresh_++;
  voices_.start(v, sound, clock_.now());
  const long frame = FramesPresented();
  if (correcting_) {
    // A correction plays only the sounds the first run of its frames did not.
    if (auto* list = sounds_.find(frame))
      for (Played& p : *list)
        if (!p.seen && p.sound == &sound && p.channel == voice) {
          p.seen = true;
          return v;
        }
    // A sound a correction brings is heard now, and the trace has it at its frame.
    TraceHeldSound(sound, voice);
  }
  Played p{&sound, voice, inner_->play(sound, voice), ++serial_, true};
  if (p.innerVoice >= 0) {
    // Fresh voices are numbered anew each time: forget the ended ones.
    if (lastOnVoice_.size() > 256)
      std::erase_if(lastOnVoice_, [&](const auto& kv) { return !inner_->playing(kv.first); });
    lastOnVoice_[p.innerVoice] = p.serial;
  }
  sounds_.at(frame).push_back(p);
  return v;
}

void SessionBackend::beginCorrection(long from, long to) {
  correcting_ = true;
  for (long f = from; f < to; ++f)
    if (auto* list = sounds_.find(f))
      for (Played& p : *list) p.seen = false;
}

void SessionBackend::endCorrection(long from, long to) {
  correcting_ = false;
  for (long f = from; f < to; ++f)
    if (auto* list = sounds_.find(f))
      for (Played& p : *list)
        // Still playing on its voice, and nothing started there since.
        if (!p.seen && p.innerVoice >= 0 && lastOnVoice_[p.innerVoice] == p.serial && inner_->playing(p.innerVoice))
          inner_->stop(p.innerVoice);
}

void SessionBackend::stop(int voice) {
  if (!live_ || !attached_) return inner_->stop(voice);
  voices_.stop(voice);
  if (!correcting_) inner_->stop(voice);
}

bool SessionBackend::playing(int voice) {
  if (!live_) return inner_->playing(voice);
  return voices_.playing(voice, clock_.now());
}

}  // namespace nr::net
