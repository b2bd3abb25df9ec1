// SPDX-License-Identifier: Zlib
// Time sync alone: which side waits a frame, and how often.
#include <gtest/gtest.h>

#include "platform/net/time_sync.h"

namespace {

using nr::net::TimeSync;

// This side runs `ahead` frames in front of the peer's reported frame, over
// a link of `rttMs`, for `packets` packets (one a frame).
bool WaitsAfter(long ahead, int rttMs, int packets) {
  TimeSync t;
  t.begin(0);
  long now = 100;
  for (int i = 0; i < packets; ++i) {
    ++now;
    t.peerAt(now - ahead, now, rttMs);
  }
  return t.waitNow(now);
}

TEST(NetTimeSync, TheSideClearlyAheadWaitsAndNoOtherDoes) {
  const struct {
    const char* name;
    long ahead;
    int rttMs;
    int packets;
    bool waits;
  } cases[] = {
      {"level", 0, 0, 60, false},
      {"behind", -3, 0, 60, false},
      {"three frames ahead", 3, 0, 60, true},
      {"one frame ahead is within the margin", 1, 0, 60, false},
      {"three frames ahead, but half the round trip is 3 frames of it", 3, 100, 60, false},
      {"one late packet is averaged away", 3, 0, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(WaitsAfter(c.ahead, c.rttMs, c.packets), c.waits) << c.name;
}

TEST(NetTimeSync, AfterAWaitTheNextIsACooldownAway) {
  TimeSync t;
  t.begin(0);
  for (long now = 1; now <= 60; ++now) t.peerAt(now - 4, now, 0);
  ASSERT_TRUE(t.waitNow(60));
  t.waited(60);
  EXPECT_FALSE(t.waitNow(60 + TimeSync::kCooldown - 1));
  EXPECT_TRUE(t.waitNow(60 + TimeSync::kCooldown));
}

TEST(NetTimeSync, AnOldFrameOfThePeersSaysNothingNew) {
  TimeSync t;
  t.begin(0);
  for (long now = 1; now <= 60; ++now) t.peerAt(now, now, 0);
  const float level = t.advantage();
  // A packet from long ago (reordered) would make this side look far ahead.
  t.peerAt(10, 60, 0);
  EXPECT_EQ(t.advantage(), level);
  EXPECT_FALSE(t.waitNow(60));
}

}  // namespace
