// SPDX-License-Identifier: Zlib
// Time sync: two machines that start a session a little apart, or whose
// clocks drift, would leave one of them always waiting for the other's
// input. Each side estimates how many frames it runs ahead of the peer (the
// peer's frame from its last packet, plus half the round trip) and, while
// clearly ahead, waits a frame now and then.
#pragma once

namespace nr::net {

class TimeSync {
 public:
  static constexpr float kAhead = 1.5f;  // frames ahead, on average, that call for a wait
  static constexpr int kCooldown = 20;   // frames between two waits

  // A session begins at `frame`, both sides there.
  void begin(long frame);
  // A packet of the peer's said it was at `theirs` while this side is at
  // `now`; the link's round trip is `roundTripMs`. An older frame than one
  // already heard says nothing new.
  void peerAt(long theirs, long now, int roundTripMs);
  // Whether this side should wait a frame now.
  bool waitNow(long now) const { return advantage_ > kAhead && now >= nextWait_; }
  // It waited at `now`.
  void waited(long now) { nextWait_ = now + kCooldown; }
  float advantage() const { return advantage_; }

 private:
  long peerFrame_ = 0;
  float advantage_ = 0;  // frames we run ahead of the peer, averaged
  long nextWait_ = 0;
};

}  // namespace nr::net
