// SPDX-License-Identifier: Zlib
// The bookkeeping of rollback play, apart from any game, platform or
// network: which input each side gave for each frame, what the peer's input
// is predicted to be where it is not known yet, which frame a late input
// proves wrong, and which frames are final.
//
// Frames are the host's numbers. A session begins at `start`; the frames up
// to start + delay carry no input from either side (the delay's queue is
// empty). Each side's input for a frame is known to it `delay` frames early;
// the peer's arrives later, and until it does the frame runs with a
// prediction: the last known input held on, with nothing newly pressed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "platform/net/protocol.h"

namespace nr::net {

constexpr int kRing = 128;         // frames of saved states and records kept
constexpr int kMaxPredicted = 8;   // frames run ahead of the peer's last known input

// Keeps one T per frame for the last kRing frames.
template <class T>
class FrameRing {
 public:
  T& at(long frame) {
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    if (s.frame != frame) {
      s.frame = frame;
      s.value = T{};
    }
    return s.value;
  }
  // The slot of `frame`, keeping the old value's storage for reuse.
  T& reuse(long frame) {
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    s.frame = frame;
    return s.value;
  }
  T* find(long frame) {
    if (frame < 0) return nullptr;
    Slot& s = slots_[static_cast<size_t>(frame % kRing)];
    return s.frame == frame ? &s.value : nullptr;
  }
  void clear() {
    for (Slot& s : slots_) s.frame = -1;
  }

 private:
  struct Slot {
    long frame = -1;
    T value{};
  };
  std::array<Slot, kRing> slots_{};
};

class InputSync {
 public:
  // A session begins after frame `start` was presented, with `delay` frames
  // of local input delay: everything from a session before is forgotten.
  void begin(long start, int delay);
  long start() const { return start_; }
  // The last frame with no input from either side.
  long neutralEnd() const { return neutralEnd_; }

  // This side's input for `frame` (the present frame plus the delay).
  void addLocal(long frame, PadInput input);
  PadInput local(long frame) const;

  // The peer's input for `frame`: known, or predicted.
  PadInput remote(long frame, bool& known) const;
  // `frame` is being run (again) with `remote` as the peer's input.
  void running(long frame, PadInput remote);

  // A packet of the peer's: it holds this side's inputs below `ack`, and
  // these are its inputs from frame `first` on; this side is at frame `now`.
  // An input that contradicts what a frame already ran with marks that frame
  // for correction.
  void receive(long ack, long first, const std::vector<PadInput>& inputs, long now);
  // The earliest frame a late input proved wrong since the last call; -1: none.
  long takeCorrection();

  // Whether frame `now` may run: the peer is not too far behind.
  bool canAdvance(long now) const { return now - remoteContig_ <= kMaxPredicted; }

  // Frames up to this one may be final at frame `now`: every input known,
  // and run with them (a late input's correction runs before confirmation).
  long confirmableUpTo(long now) const { return std::min(remoteContig_, now - 1); }
  void confirmed(long frame) { confirmed_ = frame; }
  long lastConfirmed() const { return confirmed_; }

  // What to send: the ack and this side's inputs the peer may not hold.
  void fill(Inputs& out) const;

 private:
  struct Ran {
    bool ran = false;
    PadInput remote;
  };

  long start_ = 0;
  long neutralEnd_ = 0;
  std::map<long, PadInput> local_, remote_;
  long localLatest_ = 0;    // the last frame with a local input
  long remoteContig_ = 0;   // every remote input up to here is known
  long peerAck_ = 0;        // the peer holds our inputs below this
  long correctFrom_ = -1;
  long confirmed_ = 0;      // frames up to here are final
  FrameRing<Ran> ran_;
};

}  // namespace nr::net
