// SPDX-License-Identifier: Zlib
// The score rows and the match clock: where each digit goes for one, two and
// three digits, the clock's leading zeros and their blend, and when the
// clock counts, carries and is set back to zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "match/Tball.h"
#include "match/Treloj.h"
#include "match/partida.h"
#include "match/puntuacion.h"
#include "match_rig.h"

namespace {

using matchrig::Frame;
using matchrig::DrawRecord;
using matchrig::MatchRig;

const char* const kDigito[10] = {"gfx2/cero.png",   "gfx2/uno.png",   "gfx2/dos.png",
                                 "gfx2/tres.png",   "gfx2/cuatro.png", "gfx2/cinco.png",
                                 "gfx2/seis.png",   "gfx2/siete.png", "gfx2/ocho.png",
                                 "gfx2/nueve.png"};

// Expected x of each drawn digit, for both players' rows at one score. Player 1's row ends at the
// middle: its first digit sits at 263 less 32 per extra digit, spaced 30, so 1234 gives 167, 197,
// 227, 257. Player 2's row starts at 340 and steps 30.
struct Fila {
  int valor;
  std::vector<float> x1;  // player 1's digits
  std::vector<float> x2;  // player 2's
};

TEST(MatchScore, RowsSitAtTheirPositionsForOneTwoAndThreeDigits) {
  const Fila filas[] = {
      {0, {263}, {340}},
      {7, {263}, {340}},
      {10, {231, 261}, {340, 370}},
      {99, {231, 261}, {340, 370}},
      {100, {199, 229, 259}, {340, 370, 400}},
      {507, {199, 229, 259}, {340, 370, 400}},
      {1234, {167, 197, 227, 257}, {340, 370, 400, 430}},
  };
  for (const Fila& f : filas) {
    // A fresh rig for each row, so the loose trace and the score globals hold nothing from the row
    // before.
    MatchRig m;
    ScorePlayer1 = f.valor;
    ScorePlayer2 = f.valor;
    // SHADEBLEND is neither of the blends checked below, so the checks show that the rows pick
    // their own blend for the digits and leave ALPHABLEND in force, which the winner probe drawn
    // after them records.
    SetBlend(SHADEBLEND);
    DibujarPuntuacion();
    DrawImage(winner, 0, 0, 0);
    const std::vector<DrawRecord> d = m.loose().draws;
    const std::string texto = std::to_string(f.valor);
    // Every digit of both rows, plus the probe.
    ASSERT_EQ(d.size(), f.x1.size() + f.x2.size() + 1) << f.valor;
    for (size_t i = 0; i < d.size() - 1; ++i) {
      // The first x1.size() draws are player 1's row and the rest player 2's; k counts from the
      // first digit of its own row.
      const bool firstFrame = i < f.x1.size();
      const size_t k = firstFrame ? i : i - f.x1.size();
      SCOPED_TRACE(std::to_string(f.valor) + (firstFrame ? " player 1 digit " : " player 2 digit ") +
                   std::to_string(k));
      EXPECT_EQ(d[i].imagen, kDigito[texto[k] - '0']);
      EXPECT_EQ(d[i].x, firstFrame ? f.x1[k] : f.x2[k]);
      EXPECT_EQ(d[i].y, 45);
      EXPECT_EQ(d[i].blend, LIGHTBLEND);
      EXPECT_EQ(d[i].sx, 1);
    }
    EXPECT_EQ(d.back().blend, ALPHABLEND);
  }
}

// ElegirDigito changes TempImage only for a one-character string holding 0 to 9. Empty, letters, a
// sign, two digits, a space, and '/' and ':' (the characters just outside '0' to '9') all leave
// the previous picture in place.
TEST(MatchScore, OnlyADigitCharacterSelectsAPicture) {
  MatchRig m;
  ElegirDigito("7");
  EXPECT_EQ(TempImage, siete);
  for (const char* otro : {"", "a", "-", "77", " ", "/", ":"}) {
    ElegirDigito(otro);
    EXPECT_EQ(TempImage, siete) << '"' << otro << '"';
  }
  ElegirDigito("0");
  EXPECT_EQ(TempImage, cero);
  ElegirDigito("9");
  EXPECT_EQ(TempImage, nueve);
}

struct Hora {
  int h, m, s;
  std::vector<std::pair<float, std::string>> celdas;  // x and digit, left to right
};

// The clock's digit draws, ordered by x.
std::vector<std::pair<float, std::string>> Celdas(const std::vector<DrawRecord>& d) {
  std::vector<std::pair<float, std::string>> out;
  for (const DrawRecord& x : d)
    if (x.imagen != "gfx2/puntos.png") out.emplace_back(x.x, x.imagen);
  std::sort(out.begin(), out.end());
  return out;
}

// With the clock drawn at 253, the hours take 267 and 281, the minutes 305 and 319 and the seconds
// 344 and 358, with colons at 293 and 331. Every field is padded to two digits. A third hour digit
// goes at 295, so 100 hours reads 1, 0 at 267 and 281 and 0 at 295.
TEST(MatchClock, FieldsSitAtTheirCellsWithLeadingZeros) {
  const char* c = "gfx2/cero.png";
  const Hora casos[] = {
      {0, 0, 0, {{267, c}, {281, c}, {305, c}, {319, c}, {344, c}, {358, c}}},
      {0, 0, 1, {{267, c}, {281, c}, {305, c}, {319, c}, {344, c}, {358, kDigito[1]}}},
      {1, 23, 45,
       {{267, c}, {281, kDigito[1]}, {305, kDigito[2]}, {319, kDigito[3]}, {344, kDigito[4]},
        {358, kDigito[5]}}},
      {100, 0, 59,
       {{267, kDigito[1]}, {281, c}, {295, c}, {305, c}, {319, c}, {344, kDigito[5]},
        {358, kDigito[9]}}},
  };
  for (const Hora& h : casos) {
    MatchRig m;
    horas = h.h;
    minutos = h.m;
    segundos = h.s;
    temporizadorRender(253, 8);
    const std::vector<DrawRecord> d = m.loose().draws;
    EXPECT_EQ(Celdas(d), h.celdas) << h.h << ":" << h.m << ":" << h.s;
    std::vector<float> dos;
    for (const DrawRecord& x : d) {
      EXPECT_EQ(x.y, 8);
      EXPECT_FLOAT_EQ(x.sx, 0.4f);
      EXPECT_FLOAT_EQ(x.sy, 0.4f);
      if (x.imagen == "gfx2/puntos.png") dos.push_back(x.x);
    }
    EXPECT_EQ(dos, (std::vector<float>{293, 331}));
  }
}

// Draws come seconds first, then minutes, then hours, tens cell before units, then the two colons.
// Only the first tens cell keeps the entry blend. Later tens cells and the colons use ALPHABLEND
// and units cells LIGHTBLEND, and the probe shows the scale back at 1 by 1.
TEST(MatchClock, TheFirstLeadingZeroTakesTheBlendInForceAndTheRestAddUp) {
  for (int entrada : {ALPHABLEND, LIGHTBLEND}) {
    MatchRig m;
    segundos = 5;
    minutos = 7;
    horas = 0;
    SetBlend(entrada);
    SetScale(1, 0.3f);  // as the ready/start overlay leaves it
    temporizadorRender(253, 8);
    DrawImage(winner, 0, 0, 0);
    const std::vector<DrawRecord> d = m.loose().draws;
    // seconds: zero, 5; minutes: zero, 7; hours: zero, zero; two colons; probe.
    ASSERT_EQ(d.size(), 9u);
    const int blends[] = {entrada, LIGHTBLEND, ALPHABLEND, LIGHTBLEND, ALPHABLEND,
                          LIGHTBLEND, ALPHABLEND, ALPHABLEND, ALPHABLEND};
    const float xs[] = {344, 358, 305, 319, 267, 281, 293, 331, 0};
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].blend, blends[i]) << "entry blend " << entrada << ", draw " << i;
      EXPECT_EQ(d[i].x, xs[i]) << i;
    }
    EXPECT_EQ(d.back().sx, 1);
    EXPECT_EQ(d.back().sy, 1);
  }
}

// milise is the deadline, given here relative to now. A deadline 1 ms past counts one second, and
// one equal to now counts none. Carries run 59 s into a minute and 59:59 into an hour. A deadline
// 5000 ms late still counts just once, 99:59:59 becoming 100:00:00.
TEST(MatchClock, CountsOneSecondAPastTheDeadlineAndCarries) {
  struct Paso {
    int h, m, s;
    int milise;  // relative to now
    int hTras, mTras, sTras;
  };
  const Paso pasos[] = {
      {0, 0, 0, -1, 0, 0, 1},   {0, 0, 0, 0, 0, 0, 0},  // strictly past only
      {0, 0, 59, -1, 0, 1, 0},  {0, 59, 59, -1, 1, 0, 0},
      {7, 59, 58, -1, 7, 59, 59}, {99, 59, 59, -5000, 100, 0, 0},
  };
  for (const Paso& p : pasos) {
    MatchRig m;
    horas = p.h;
    minutos = p.m;
    segundos = p.s;
    const int ahora = MilliSecs();
    milise = ahora + p.milise;
    TemporizadorUpdate();
    EXPECT_EQ(horas, p.hTras) << p.h << ":" << p.m << ":" << p.s;
    EXPECT_EQ(minutos, p.mTras) << p.h << ":" << p.m << ":" << p.s;
    EXPECT_EQ(segundos, p.sTras) << p.h << ":" << p.m << ":" << p.s;
    // One second per call at most; the next deadline counts from this call.
    EXPECT_EQ(milise, p.milise < 0 ? ahora + 1000 : ahora + p.milise);
  }
}

TEST(MatchClock, CountsOnlyInFramesOfPlayAndStartsAtOneInTheFirst) {
  MatchRig m;
  m.prepare(1, 7);
  // The deadline is taken before the ready/start sequence, which must leave it unchanged.
  const int deadline = milise;
  m.untilPlay();
  EXPECT_EQ(segundos, 0);
  EXPECT_EQ(milise, deadline);  // the sequence leaves the deadline alone
  const Frame firstFrame = m.runFrame();
  EXPECT_EQ(firstFrame.integer("segundos"), 1);
  // The first frame of play counts straight away, because the start-up deadline is already past.
  // It then sets the next deadline to that frame's time plus 1000.
  EXPECT_EQ(milise, firstFrame.ms() + 1000);

  // A ten-second pause: nothing counted during it, one at once after it.
  m.tap(KEY_ESCAPE);
  m.runFrame();
  const int antes = segundos;
  m.runFrames(600);
  EXPECT_EQ(segundos, antes);
  // With option 2 on the pause menu, SPACE resumes play. The frame that resumes still counts
  // nothing, and the held-back second comes in the frame after.
  continuar->opcion = 2;
  m.tap(KEY_SPACE);
  const Frame continua = m.runFrame();
  EXPECT_EQ(continua.integer("pausarjuego"), 0);
  EXPECT_EQ(segundos, antes);
  m.runFrame();
  EXPECT_EQ(segundos, antes + 1);
  // Then one in the first frame more than 1000 ms later: 61 frames on.
  m.runFrames(60);
  EXPECT_EQ(segundos, antes + 1);
  m.runFrame();
  EXPECT_EQ(segundos, antes + 2);
}

// With no point limit the match runs on. Counts need the deadline strictly past, so each second
// takes a whole frame beyond 1000 ms, and twenty seconds of frames give at least 18 counts but
// fewer than 20.
TEST(MatchClock, ASecondLastsAtLeast1001Milliseconds) {
  MatchRig m;
  m.prepare(1, kSinLimite);
  m.untilPlay();
  m.runFrame();
  std::vector<int> cuentas;
  int ultimo = segundos;
  for (int i = 0; i < 60 * 20; ++i) {
    const Frame q = m.runFrame();
    if (segundos != ultimo) cuentas.push_back(q.ms());
    ultimo = segundos;
  }
  ASSERT_GE(cuentas.size(), 18u);
  for (size_t i = 1; i < cuentas.size(); ++i) EXPECT_GT(cuentas[i] - cuentas[i - 1], 1000);
  EXPECT_LT(cuentas.size(), 20u);  // slower than real time
}

TEST(MatchClock, IsResetOnQuittingAndOnLeavingTheWinnerScreenButNotBySetUp) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrames(130);
  ASSERT_GE(segundos, 2);
  const int s = segundos;
  // Setting up a new match keeps the clock; only leaving a match zeroes it.
  iniciarJuego();
  EXPECT_EQ(segundos, s);

  // Quit from the pause menu.
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrames(130);
  ASSERT_GT(segundos, 0);
  m.tap(KEY_ESCAPE);
  m.tap(KEY_SPACE);
  // Both taps land before this frame, which still shows the clock running. The frame after is the
  // main menu, with the clock zeroed and a fresh deadline.
  m.runFrame();
  EXPECT_GT(segundos, 0);
  const Frame fuera = m.runFrame();
  EXPECT_EQ(fuera.seleccion(), 1);
  EXPECT_EQ(segundos + minutos + horas, 0);
  EXPECT_EQ(milise, fuera.ms() + 1000);

  // Leave the winner screen.
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrames(130);
  // Forcing the winning score makes the next frame detect the win.
  ScorePlayer2 = 7;
  m.runFrame();
  ASSERT_EQ(seleccion, 4);
  const int alFinal = segundos;
  ASSERT_GT(alFinal, 0);
  m.runFrames(100);
  EXPECT_EQ(segundos, alFinal);  // frozen on the winner screen
  m.tap(KEY_SPACE);
  const Frame salida = m.runFrame();
  EXPECT_EQ(salida.seleccion(), 1);
  EXPECT_EQ(segundos + minutos + horas, 0);
}

}  // namespace
