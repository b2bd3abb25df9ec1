// SPDX-License-Identifier: Zlib
#include "platform/net/time_sync.h"

namespace nr::net {

void TimeSync::begin(long frame) {
  peerFrame_ = frame;
  advantage_ = 0;
  nextWait_ = frame;
}

void TimeSync::peerAt(long theirs, long now, int roundTripMs) {
  if (theirs <= peerFrame_) return;
  peerFrame_ = theirs;
  const float rttFrames = static_cast<float>(roundTripMs) * 60.0f / 1000.0f;
  const float estimate = static_cast<float>(theirs) + rttFrames / 2;
  // A running average: one late packet does not make a side wait.
  advantage_ = advantage_ * 0.9f + (static_cast<float>(now) - estimate) * 0.1f;
}

}  // namespace nr::net
