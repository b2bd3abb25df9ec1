// SPDX-License-Identifier: Zlib
// The ball's energy trail: its reset, its scales, the shift and truncation
// of each update, its draw, and how the match feeds it and draws it.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "effects/TestelaBola.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "match_rig.h"

namespace {

using matchrig::Frame;
using matchrig::Only;
using matchrig::DrawRecord;
using matchrig::MatchRig;

// Although an update has already written slot 0 and the reset is given a non-zero centre, every
// one of the kNodosEnergia slots comes back as -30 on both axes.
TEST(EffectsTrail, AResetParksEveryNodeOffScreenWhateverTheArguments) {
  MatchRig m;
  UpdateNodosEnergia(100, 100);
  IniciarNodosEnergia(320, 200);
  for (int i = 0; i < kNodosEnergia; ++i) {
    EXPECT_EQ(pposx[static_cast<size_t>(i)], -30) << i;
    EXPECT_EQ(pposy[static_cast<size_t>(i)], -30) << i;
  }
}

TEST(EffectsTrail, ScalesTaperByFiveHundredthsInSinglePrecision) {
  MatchRig m;
  IniciarNodosEnergia(0, 0);
  // The first scale is 1 and each later slot is 0.05 smaller, so slot i holds about 1 - 0.05 * i,
  // with 0.95 at slot 1 and roughly 0.05 at slot 19.
  EXPECT_EQ(ppesc[0], 1.0f);
  EXPECT_EQ(ppesc[1], 0.95f);
  for (int i = 1; i < kNodosEnergia; ++i)
    EXPECT_NEAR(ppesc[static_cast<size_t>(i)], 1 - 0.05 * i, 1e-6) << i;
  // Nineteen single-precision subtractions fall a little short of 0.05.
  EXPECT_LT(ppesc[19], 0.05f);
  EXPECT_GT(ppesc[19], 0.0499995f);
}

// Each update pushes every slot back by one and writes the new centre into slot 0, truncated
// toward zero: 100.9 gives 100, -0.7 gives 0 rather than -1, and -30.9 gives -30.
TEST(EffectsTrail, EachUpdateShiftsOnceAndTruncatesTowardZero) {
  MatchRig m;
  IniciarNodosEnergia(0, 0);
  UpdateNodosEnergia(100.9f, 50.2f);
  EXPECT_EQ(pposx[0], 100);
  EXPECT_EQ(pposy[0], 50);
  EXPECT_EQ(pposx[1], -30);
  UpdateNodosEnergia(-0.7f, -30.9f);
  EXPECT_EQ(pposx[0], 0);
  EXPECT_EQ(pposy[0], -30);
  EXPECT_EQ(pposx[1], 100);
  EXPECT_EQ(pposy[1], 50);
  // Eighteen more updates make twenty in all, so the first (x 100) now sits in slot 19 and the
  // second (x 0) in slot 18.
  for (int i = 0; i < 18; ++i) UpdateNodosEnergia(static_cast<float>(i), 7);
  EXPECT_EQ(pposx[19], 100);  // twenty updates: the first is the oldest
  EXPECT_EQ(pposx[18], 0);
  UpdateNodosEnergia(1, 1);
  EXPECT_EQ(pposx[19], 0);  // and the next pushes it out
}

TEST(EffectsTrail, CentresBeyondTheIntRangeAreClampedNotUndefined) {
  MatchRig m;
  IniciarNodosEnergia(0, 0);
  UpdateNodosEnergia(1e20f, -1e20f);
  EXPECT_EQ(pposx[0], std::numeric_limits<int>::max());
  EXPECT_EQ(pposy[0], std::numeric_limits<int>::min());
  // A NaN x becomes 0. 2147483520 is 2^31 - 128, the largest float below 2^31, so it converts
  // exactly and is not clamped.
  UpdateNodosEnergia(std::numeric_limits<float>::quiet_NaN(), 2147483520.0f);
  EXPECT_EQ(pposx[0], 0);
  EXPECT_EQ(pposy[0], 2147483520);
}

// Blend, alpha and scale are set to other values first. The winner draw after the trail shows that
// RenderNodosEnergia leaves ALPHABLEND, alpha 1 and scale 1 behind.
TEST(EffectsTrail, DrawsTwentyAdditiveOrbsNewestFirstAndRestoresTheState) {
  MatchRig m;
  IniciarNodosEnergia(0, 0);
  for (int i = 0; i < 20; ++i) UpdateNodosEnergia(static_cast<float>(10 * i), static_cast<float>(i));
  SetBlend(SHADEBLEND);
  SetAlpha(0.5f);
  SetScale(2, 3);
  RenderNodosEnergia();
  DrawImage(winner, 0, 0, 0);
  const std::vector<DrawRecord> d = m.loose().draws;
  ASSERT_EQ(d.size(), 21u);
  for (size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d[i].imagen, "gfx2/energiaesfera2.png");
    // Draw i reads slot i, and the last update (x 190, y 19) sits in slot 0, so draw i lands at x
    // 10 * (19 - i).
    EXPECT_EQ(d[i].x, 10.0f * static_cast<float>(19 - i));
    EXPECT_EQ(d[i].y, static_cast<float>(19 - i));
    EXPECT_EQ(d[i].blend, LIGHTBLEND);
    EXPECT_FLOAT_EQ(d[i].alpha, 0.2f);
    EXPECT_NEAR(d[i].sx, ppesc[i], 1e-4);  // the trace keeps four decimals
    EXPECT_NEAR(d[i].sy, ppesc[i], 1e-4);
    EXPECT_EQ(d[i].hx, 17);
    EXPECT_EQ(d[i].hy, 17);
  }
  EXPECT_EQ(d[20].blend, ALPHABLEND);
  EXPECT_EQ(d[20].alpha, 1);
  EXPECT_EQ(d[20].sx, 1);
  EXPECT_EQ(d[20].sy, 1);
}

TEST(EffectsTrail, TheMatchFeedsItTheBallsCentreOnlyInFramesOfPlay) {
  MatchRig m;
  m.prepare(1, 7);
  // Held back: neither fed nor drawn.
  for (int i = 0; i < 100; ++i) {
    const Frame q = m.runFrame();
    if (empezar != 0) break;
    EXPECT_TRUE(Only(q.draws, "gfx2/energiaesfera2.png").empty());
    EXPECT_EQ(pposx[0], -30);
  }
  m.untilPlay();
  const Frame q = m.runFrame();
  // The ball moved to (296, 244); its centre by the halves of 25 is +12.
  EXPECT_EQ(pposx[0], 308);
  EXPECT_EQ(pposy[0], 256);
  EXPECT_EQ(pposx[1], -30);
  const std::vector<DrawRecord> orbes = Only(q.draws, "gfx2/energiaesfera2.png");
  // All twenty slots are drawn from the first frame of play on, including those still parked at
  // -30.
  ASSERT_EQ(orbes.size(), 20u);
  EXPECT_EQ(orbes[0].x, 308);
  EXPECT_EQ(orbes[1].x, -30);
  // One node is added per frame of play. The ball's centre moved to 304, and the previous centre
  // shifted into slot 1.
  m.runFrame();
  EXPECT_EQ(pposx[0], 304);
  EXPECT_EQ(pposx[1], 308);
  EXPECT_EQ(pposx[2], -30);
}

}  // namespace
