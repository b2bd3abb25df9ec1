// SPDX-License-Identifier: Zlib
// The sync layer alone: the peer's inputs arriving late, lost, twice or out
// of order, against the frame each arrival proves wrong.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/sync.h"

namespace {

using nr::net::InputSync;
using nr::net::Inputs;
using nr::net::kUp;
using nr::net::PadInput;

// The session begins at frame 0 with one frame of delay: frames 0 and 1 carry
// no input. The peer then holds UP from frame 5 (pressed there) to 7, and
// claims UP for frame 1 too, which must count for nothing.
constexpr long kStart = 0;
constexpr int kDelay = 1;
PadInput Peer(long frame) {
  if (frame == 1 || frame == 5) return {kUp, kUp};
  if (frame == 6 || frame == 7) return {kUp, 0};
  return {};
}

struct Step {
  enum Kind { kRun, kGet } kind;
  long a = 0, b = 0;  // run: up to frame a (not run yet); get: the peer's inputs for frames a to b
};
Step RunTo(long to) { return {Step::kRun, to, 0}; }
Step Arrive(long first, long last) { return {Step::kGet, first, last}; }

// Plays `steps` as a session would: every frame runs with the peer's input
// as known or predicted then; each correction runs the frames again from
// where it says. Returns the frames the corrections ran from.
std::vector<long> Play(const std::vector<Step>& steps, InputSync& sync) {
  sync.begin(kStart, kDelay);
  long now = kStart;
  auto runFrom = [&](long from, long to) {
    for (long f = from; f < to; ++f) {
      bool known = false;
      sync.running(f, sync.remote(f, known));
    }
  };
  std::vector<long> corrections;
  for (const Step& s : steps) {
    if (s.kind == Step::kRun) {
      runFrom(now, s.a);
      now = s.a;
      continue;
    }
    std::vector<PadInput> inputs;
    for (long f = s.a; f <= s.b; ++f) inputs.push_back(Peer(f));
    sync.receive(0, s.a, inputs, now);
    const long from = sync.takeCorrection();
    if (from >= 0) {
      corrections.push_back(from);
      runFrom(from, now);
    }
  }
  return corrections;
}

TEST(NetSync, EachArrivalOrderCorrectsFromTheFirstFrameItProvesWrong) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<long> corrections;
  } cases[] = {
      {"in time: known before the frames ran", {Arrive(2, 9), RunTo(10)}, {}},
      {"late: frame 5 ran predicted without UP", {RunTo(10), Arrive(2, 9)}, {5}},
      {"late but as predicted (nothing held yet)", {RunTo(5), Arrive(2, 4)}, {}},
      {"the present frame's input is not late", {RunTo(5), Arrive(2, 5)}, {}},
      {"duplicated: the second copy changes nothing", {RunTo(10), Arrive(2, 9), Arrive(2, 9)}, {5}},
      {"reordered: the later frames first, then the gap", {RunTo(10), Arrive(7, 9), Arrive(2, 6)}, {7, 5}},
      {"lost: the frames after the gap as predicted, the resend corrects", {RunTo(10), Arrive(2, 4), Arrive(8, 9), Arrive(5, 9)},
       {5}},
      {"the last known input is held on, not pressed again", {Arrive(2, 5), RunTo(10), Arrive(6, 9)}, {8}},
      {"the delay's empty frames take no input", {RunTo(10), Arrive(0, 4)}, {}},
  };
  for (const auto& c : cases) {
    InputSync sync;
    EXPECT_EQ(Play(c.steps, sync), c.corrections) << c.name;
  }
}

TEST(NetSync, AFrameIsFinalOnlyWithEveryInputKnownAndRun) {
  InputSync sync;
  sync.begin(kStart, kDelay);
  for (long f = 0; f < 10; ++f) {
    bool known = false;
    sync.running(f, sync.remote(f, known));
  }
  // Up to the delay's empty frames only: nothing of the peer's is known.
  EXPECT_EQ(sync.confirmableUpTo(10), 1);
  sync.receive(0, 2, {Peer(2), Peer(3), Peer(4)}, 10);
  EXPECT_EQ(sync.confirmableUpTo(10), 4);
  // A gap: frames past it wait for it.
  sync.receive(0, 6, {Peer(6), Peer(7)}, 10);
  EXPECT_EQ(sync.confirmableUpTo(10), 4);
  sync.receive(0, 5, {Peer(5)}, 10);
  EXPECT_EQ(sync.confirmableUpTo(10), 7);
  // Never the frame not run yet.
  EXPECT_EQ(sync.confirmableUpTo(6), 5);
}

TEST(NetSync, ThePeerTooFarBehindHoldsTheFramesBack) {
  InputSync sync;
  sync.begin(kStart, kDelay);
  // Nothing known past the empty frames: predicting 8 frames on is allowed, 9 not.
  EXPECT_TRUE(sync.canAdvance(1 + nr::net::kMaxPredicted));
  EXPECT_FALSE(sync.canAdvance(2 + nr::net::kMaxPredicted));
  sync.receive(0, 2, {Peer(2)}, 9);
  EXPECT_TRUE(sync.canAdvance(2 + nr::net::kMaxPredicted));
}

TEST(NetSync, InputsAreSentUntilThePeerAcknowledgesThem) {
  InputSync sync;
  sync.begin(kStart, kDelay);
  for (long f = 2; f <= 6; ++f) sync.addLocal(f, {static_cast<uint8_t>(f), 0});
  Inputs out;
  sync.fill(out);
  EXPECT_EQ(out.first, 2u);
  ASSERT_EQ(out.inputs.size(), 5u);
  EXPECT_EQ(out.inputs[3].held, 5);
  EXPECT_EQ(out.ack, 2u);  // none of the peer's held yet
  // The peer holds ours below 5 and sent its 2 and 3.
  sync.receive(5, 2, {Peer(2), Peer(3)}, 7);
  sync.fill(out);
  EXPECT_EQ(out.first, 5u);
  ASSERT_EQ(out.inputs.size(), 2u);
  EXPECT_EQ(out.inputs[0].held, 5);
  EXPECT_EQ(out.ack, 4u);
}

}  // namespace
