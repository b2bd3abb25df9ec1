// SPDX-License-Identifier: Zlib
// The expanding waves: bursts of three, their spacing, a second trigger, a
// burst cut short by the end of a match, how each wave is drawn and
// retired, colour indices with no pictures, and the waves of the ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "effects/TwaveF.h"
#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "match_rig.h"

namespace {

using matchrig::Frame;
using matchrig::Only;
using matchrig::DrawRecord;
using matchrig::MatchRig;
using matchrig::Names;

// ActivarOnda is called before the position and colour are set. The later tests show these values
// are read when ChorroOndas launches a wave, not when the burst is triggered.
void Pedir(float x, float y, float c) {
  ActivarOnda();
  PelotazoX = x;
  PelotazoY = y;
  PelotazoC = c;
}

// Launches for `frames` frames outside any match; returns the ms of each
// frame in which a wave was launched.
std::vector<int> Lanzar(MatchRig& m, int frames) {
  std::vector<int> lanzadas;
  for (int i = 0; i < frames; ++i) {
    // A launch is detected by ListaO growing across one ChorroOndas call. The time recorded is the
    // clock reading before the frame runs.
    const int antes = ListaO->Count();
    const int ahora = MilliSecs();
    ChorroOndas();
    if (ListaO->Count() > antes) lanzadas.push_back(ahora);
    m.runFrame();
  }
  return lanzadas;
}

TEST(EffectsWaves, EveryBurstLaunchesThreeWavesMoreThan100MsApart) {
  MatchRig m;
  const int t0 = MilliSecs();
  Pedir(100, 100, 1);
  const std::vector<int> l = Lanzar(m, 60);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], t0);  // the very first trigger launches at once
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GT(l[i] - l[i - 1], 100);
    EXPECT_LE(l[i] - l[i - 1], 117);  // the first frame past the 100 ms
  }
  // After its third launch the burst clears lanzando and ondatiempo2.
  EXPECT_EQ(lanzando, 0);
  EXPECT_EQ(ondatiempo2, 0);
}

TEST(EffectsWaves, ATriggerSoonAfterABurstWaitsForItsLastWaveTo100Ms) {
  MatchRig m;
  Pedir(100, 100, 1);
  // Sixteen frames hold a whole burst. The assertions check that the last launch was under 100 ms
  // ago when the second trigger comes.
  const std::vector<int> primera = Lanzar(m, 16);
  ASSERT_EQ(primera.size(), 3u);
  ASSERT_EQ(lanzando, 0);
  ASSERT_LT(MilliSecs() - primera[2], 100);
  Pedir(200, 200, 2);
  const std::vector<int> segunda = Lanzar(m, 60);
  ASSERT_EQ(segunda.size(), 3u);
  // The second burst's first wave waits until more than 100 ms after the previous burst's last
  // wave, instead of launching at once as the very first trigger does.
  EXPECT_GT(segunda[0] - primera[2], 100);
  EXPECT_LE(segunda[0] - primera[2], 117);
}

TEST(EffectsWaves, ASecondTriggerMovesAndRecoloursTheRestOfTheBurst) {
  MatchRig m;
  Pedir(10, 20, 1);
  Lanzar(m, 2);
  // Only the first wave of the colour-1 burst has launched when the colour-4 trigger arrives.
  ASSERT_EQ(ListaO->Count(), 1);
  Pedir(30, 40, 4);
  Lanzar(m, 60);
  // The list still ends with three waves, so the second trigger does not start a fresh burst of
  // three. The two waves still to come take its place (30, 40) and colour (purple), while the
  // first wave keeps blue at (10, 20).
  ASSERT_EQ(ListaO->Count(), 3);
  std::vector<std::string> colores;
  std::vector<float> xs, ys;
  for (const auto& o : *ListaO) {
    colores.push_back(o->imagen->name + "+" + o->glow->name);
    xs.push_back(o->x);
    ys.push_back(o->y);
  }
  EXPECT_EQ(colores, (std::vector<std::string>{"gfx2/ondaazul.png+gfx2/gondaazul.png",
                                               "gfx2/ondamorada.png+gfx2/gondamorada.png",
                                               "gfx2/ondamorada.png+gfx2/gondamorada.png"}));
  EXPECT_EQ(xs, (std::vector<float>{10, 30, 30}));
  EXPECT_EQ(ys, (std::vector<float>{20, 40, 40}));
}

TEST(EffectsWaves, ABurstCutShortFinishesInTheNextMatchAtTheLastPlace) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrame();
  Pedir(123, 234, 2);
  const Frame q = m.runFrame();
  ASSERT_EQ(ListaO->Count(), 1);
  EXPECT_EQ(Only(q.draws, "gfx2/ondaroja.png").size(), 1u);
  // Quit at once, then a new match: the waves are gone, the burst is not.
  m.tap(KEY_ESCAPE);
  m.tap(KEY_SPACE);
  m.runFrames(2);
  ASSERT_EQ(seleccion, 1);
  m.runFrames(30);  // the menus: nothing launches
  EXPECT_EQ(ondatiempo2, 1);
  m.prepare(1, 7);
  // prepare empties ListaO but leaves lanzando at 1, so the remaining two waves launch during the
  // new match at the stored place (123, 234). Counting only cell 0 counts each new wave once.
  EXPECT_EQ(ListaO->Count(), 0);
  EXPECT_EQ(lanzando, 1);
  std::vector<DrawRecord> nuevas;
  for (int i = 0; i < 20; ++i) {
    const Frame c = m.runFrame();
    for (const DrawRecord& d : Only(c.draws, "gfx2/ondaroja.png"))
      if (d.cell == 0) nuevas.push_back(d);
  }
  ASSERT_EQ(nuevas.size(), 2u);
  for (const DrawRecord& d : nuevas) {
    EXPECT_EQ(d.x, 123);
    EXPECT_EQ(d.y, 234);
  }
  EXPECT_EQ(lanzando, 0);
}

TEST(EffectsWaves, WhilePausedWavesAnimateAndABurstCompletes) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  Pedir(300, 300, 4);
  m.tap(KEY_ESCAPE);
  int dibujadas = 0;
  for (int i = 0; i < 60; ++i) {
    const Frame c = m.runFrame();
    // Every one of these frames is paused. Even so, all three waves are launched and each is drawn
    // for its 25 cells, 75 draws in all, and then retired.
    ASSERT_EQ(c.integer("pausarjuego"), 1);
    dibujadas += static_cast<int>(Only(c.draws, "gfx2/ondamorada.png").size());
  }
  EXPECT_EQ(lanzando, 0);
  EXPECT_EQ(dibujadas, 3 * 25);
  EXPECT_EQ(ListaO->Count(), 0);
}

TEST(EffectsWaves, EachWaveIsDrawnTwentyFiveTimesInThreeAdditiveLayers) {
  MatchRig m;
  // Colour 3 gives green. One wave yields four draws per render (wave, glow, two linea), all
  // sharing the cell number, centre, LIGHTBLEND, scale 2.2, handle 50 and alpha 1.
  LanzarOnda::crear(50.5f, 60.25f, 3);
  for (int k = 0; k < 25; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    RenderOnda();
    const std::vector<DrawRecord> d = m.loose().draws;
    ASSERT_EQ(Names(d), (std::vector<std::string>{"gfx2/ondaverde.png", "gfx2/gondaverde.png",
                                                    "gfx2/linea.png", "gfx2/linea.png"}));
    for (const DrawRecord& x : d) {
      EXPECT_EQ(x.cell, k);
      EXPECT_EQ(x.x, 50.5f);
      EXPECT_EQ(x.y, 60.25f);
      EXPECT_EQ(x.blend, LIGHTBLEND);
      EXPECT_FLOAT_EQ(x.sx, 2.2f);
      EXPECT_FLOAT_EQ(x.sy, 2.2f);
      EXPECT_EQ(x.hx, 50);
      EXPECT_EQ(x.hy, 50);
      EXPECT_EQ(x.alpha, 1);
    }
    // The render that draws cell 24 also removes the wave, so a 26th render draws nothing.
    EXPECT_EQ(ListaO->Count(), k < 24 ? 1 : 0);
  }
  RenderOnda();
  EXPECT_TRUE(m.loose().draws.empty());
}

TEST(EffectsWaves, OldestFirstAndRetiringWavesSkipsNoneOfTheOthers) {
  MatchRig m;
  // Two waves on their last frame around one that is not, and a new one.
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) LanzarOnda::crear(x, 0, 2);
  int k = 0;
  // The frames of x 1 to 4 become 24, 5, 24, 5.
  for (const auto& o : *ListaO) o->frame = (k++ % 2 == 0) ? 24 : 5;
  RenderOnda();
  std::vector<float> xs;
  for (const DrawRecord& d : Only(m.loose().draws, "gfx2/ondaroja.png")) xs.push_back(d.x);
  // The first render draws all four in list order and retires x 1 and x 3 without skipping the
  // wave after each.
  EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 4}));
  ASSERT_EQ(ListaO->Count(), 2);
  RenderOnda();
  xs.clear();
  for (const DrawRecord& d : Only(m.loose().draws, "gfx2/ondaroja.png")) xs.push_back(d.x);
  EXPECT_EQ(xs, (std::vector<float>{2, 4}));
}

TEST(EffectsWaves, DrawingLeavesAlphaBlendAndScaleOneAndAnEmptyListTouchesNothing) {
  MatchRig m;
  SetBlend(SHADEBLEND);
  SetScale(0.5f, 0.75f);
  // With an empty list RenderOnda leaves the SHADEBLEND and the 0.5 by 0.75 scale untouched. With
  // one wave it draws four pictures and then restores ALPHABLEND and scale 1, seen on the fifth,
  // winner draw.
  RenderOnda();
  DrawImage(winner, 0, 0, 0);
  std::vector<DrawRecord> d = m.loose().draws;
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].blend, SHADEBLEND);
  EXPECT_EQ(d[0].sx, 0.5f);
  EXPECT_EQ(d[0].sy, 0.75f);

  LanzarOnda::crear(0, 0, 1);
  RenderOnda();
  DrawImage(winner, 0, 0, 0);
  d = m.loose().draws;
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d.back().blend, ALPHABLEND);
  EXPECT_EQ(d.back().sx, 1);
  EXPECT_EQ(d.back().sy, 1);
}

struct Color {
  float c;
  const char* onda;  // nullptr: no wave
};

TEST(EffectsWaves, ColourIndicesTruncateAndOnesWithoutPicturesAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The colour is truncated to an integer: 1 is blue, 2 and 2.99 red, 3 green, 4 and 4.5 purple.
  // Values that truncate to 0, negatives, 5 and above, huge values, NaN and infinity launch
  // nothing.
  const Color casos[] = {
      {1, "gfx2/ondaazul.png"},  {2, "gfx2/ondaroja.png"},   {2.99f, "gfx2/ondaroja.png"},
      {3, "gfx2/ondaverde.png"}, {4, "gfx2/ondamorada.png"}, {4.5f, "gfx2/ondamorada.png"},
      {0, nullptr},              {0.99f, nullptr},           {-0.5f, nullptr},
      {-1, nullptr},             {5, nullptr},               {7, nullptr},
      {1e10f, nullptr},          {-1e10f, nullptr},          {nan, nullptr},
      {inf, nullptr},
  };
  for (const Color& c : casos) {
    // A fresh rig for each case keeps one colour's waves and burst state from reaching the next.
    MatchRig m;
    // A whole burst of the colour, drawn as it goes.
    Pedir(10, 10, c.c);
    std::vector<std::string> dibujadas;
    // The waves are driven by hand because the rig's frame is the main menu's. Forty frames cover
    // the three launches plus the last wave's 25 cells.
    for (int i = 0; i < 40; ++i) {
      ChorroOndas();
      RenderOnda();
      // The frame itself is the main menu's: only the waves' pictures count.
      for (const DrawRecord& d : m.runFrame().draws)
        if (d.imagen.find("onda") != std::string::npos || d.imagen == "gfx2/linea.png")
          dibujadas.push_back(d.imagen);
    }
    SCOPED_TRACE(c.c);
    EXPECT_EQ(lanzando, 0);  // the burst still ends after its three launches
    if (!c.onda) {
      EXPECT_TRUE(dibujadas.empty());
      EXPECT_EQ(ListaO->Count(), 0);
      continue;
    }
    int n = 0;
    for (const std::string& s : dibujadas) n += s == c.onda;
    // Three waves of 25 cells each give 75 draws of the expected picture.
    EXPECT_EQ(n, 3 * 25);
  }
}

TEST(EffectsWaves, ABallHitLaunchesItsFirstWaveInTheSameFrameOverTheBall) {
  struct Caso {
    const char* que;
    float bx, by, sx, sy;  // where the ball's move lands it
    const char* onda;
    float x, y;  // the wave's centre
  };
  const Caso casos[] = {
      {"left paddle", 41, 260, -4, 4, "gfx2/ondaroja.png", 45, 272},
      {"right paddle", 576, 260, 4, 4, "gfx2/ondamorada.png", 597, 285},
      {"top wall", 200, 39, -4, -4, "gfx2/ondaazul.png", 212, 68},
      {"bottom wall", 200, 421, -4, 4, "gfx2/ondaroja.png", 221, 417},
  };
  for (const Caso& c : casos) {
    MatchRig m;
    m.prepare(2, 7);
    m.untilPlay();
    // azarx and azary are zeroed so that the frame's move is exactly sx, sy.
    pelota->azarx = pelota->azary = 0;
    pelota->sx = c.sx;
    pelota->sy = c.sy;
    // The ball starts one move short of the hit. For the left paddle, 41 - (-4) = 45, and the move
    // of -4 brings it to 41.
    pelota->bx = c.bx - c.sx;
    pelota->by = c.by - c.sy;
    const Frame q = m.runFrame();
    const std::vector<DrawRecord> ondas = Only(q.draws, c.onda);
    ASSERT_EQ(ondas.size(), 1u) << c.que;
    EXPECT_EQ(ondas[0].x, c.x) << c.que;
    EXPECT_EQ(ondas[0].y, c.y) << c.que;
    // The hit's wave appears in the same frame at cell 0, centred where the table says for each
    // wall or paddle.
    EXPECT_EQ(ondas[0].cell, 0) << c.que;
    // Drawn after the ball.
    const std::vector<std::string> n = Names(q.draws);
    const auto bola = std::find(n.begin(), n.end(), "gfx2/superpelota.png");
    const auto onda = std::find(n.begin(), n.end(), c.onda);
    EXPECT_LT(bola - n.begin(), onda - n.begin()) << c.que;
  }
}

}  // namespace
