// SPDX-License-Identifier: Zlib
// The pause menu over a match and the winner screen after one: how each
// opens, moves, confirms and leaves, and what it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/Treloj.h"
#include "match/partida.h"
#include "match_rig.h"
#include "menus/Tpausar.h"

namespace {

using matchrig::Frame;
using matchrig::Only;
using matchrig::DrawRecord;
using matchrig::MatchRig;
using matchrig::Names;

// The pause menu's draws in a frame: the last three, or fewer.
std::vector<std::string> Menu(const Frame& q) {
  std::vector<std::string> out;
  // Keeps only the four button images and labels each with its position truncated to whole pixels.
  for (const DrawRecord& d : q.draws)
    if (d.imagen == "gfx/back.png" || d.imagen == "gfx/backon.png" ||
        d.imagen == "gfx/continueoff.png" || d.imagen == "gfx/continue.png")
      out.push_back(d.imagen + "@" + std::to_string(static_cast<int>(d.x)) + "," +
                    std::to_string(static_cast<int>(d.y)));
  return out;
}

// Menu opened on Back To Menu: both plain buttons, then the lit Back over them.
const std::vector<std::string> kVolver = {"gfx/back.png@64,240", "gfx/continueoff.png@384,240",
                                          "gfx/backon.png@64,240"};
// Menu with Continue lit instead.
const std::vector<std::string> kSeguir = {"gfx/back.png@64,240", "gfx/continueoff.png@384,240",
                                          "gfx/continue.png@384,240"};

// A one-player match released into play, then 30 frames run, so the ball is already moving when a
// test starts.
class MatchPause : public ::testing::Test {
 protected:
  MatchPause() : m(1) {
    m.prepare(1, 7);
    m.untilPlay();
    m.runFrames(30);
  }
  MatchRig m;
};

// ESC sets pausarjuego and draws the buttons in the same frame, and those buttons are the frame's
// last three draws.
TEST_F(MatchPause, EscOrButtonOneOpensItInTheSameFrame) {
  m.tap(KEY_ESCAPE);
  const Frame q = m.runFrame();
  EXPECT_EQ(q.integer("pausarjuego"), 1);
  EXPECT_EQ(Menu(q), kVolver);
  // The buttons lie over the whole match picture.
  const std::vector<std::string> n = Names(q.draws);
  ASSERT_GE(n.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()),
            (std::vector<std::string>{"gfx/back.png", "gfx/continueoff.png", "gfx/backon.png"}));
}

// Only button 1 of joystick 0 pauses: the same button on port 1 does nothing, and button 0 on port
// 0 does not pause either.
TEST(MatchPauseJoystick, ButtonOneOfJoystickZeroOpensIt) {
  for (int puerto : {0, 1}) {
    MatchRig m(2);
    m.prepare(1, 7);
    m.button(puerto, 1);
    const Frame q = m.runFrame();
    EXPECT_EQ(q.integer("pausarjuego"), puerto == 0 ? 1 : 0) << "port " << puerto;
  }
  MatchRig m(1);
  m.prepare(1, 7);
  m.button(0, 0);  // button 0 confirms, it does not pause
  EXPECT_EQ(m.runFrame().integer("pausarjuego"), 0);
}

// ESC opens the menu here, and the joystick press is not consumed, so JoyHit still reports it.
TEST_F(MatchPause, AButtonPressWithAnEscStaysPendingForLater) {
  m.tap(KEY_ESCAPE);
  m.button(0, 1);
  m.runFrame();
  // Not asked in that frame: the press is still counted.
  EXPECT_EQ(JoyHit(1, 0), 1);
}

// With the menu open, a second ESC neither closes it nor resets the option set to 2.
TEST_F(MatchPause, EscWhilePausedChangesNothing) {
  m.tap(KEY_ESCAPE);
  m.runFrame();
  continuar->opcion = 2;
  m.tap(KEY_ESCAPE);
  const Frame q = m.runFrame();
  EXPECT_EQ(q.integer("pausarjuego"), 1);
  EXPECT_EQ(q.integer("continuar.opcion"), 2);
}

// Each switch of the option plays sfx/menu.wav exactly once, and successive switches are more than
// 250 ms and at most 267 ms apart. This is checked for both LEFT and RIGHT.
TEST_F(MatchPause, HoldingADirectionSwitchesEvery250Ms) {
  for (int tecla : {KEY_LEFT, KEY_RIGHT}) {
    m.tap(KEY_ESCAPE);
    m.runFrame();
    m.press(tecla);
    std::vector<int> cambios;  // ms of each switch
    int opcion = continuar->opcion;
    for (int i = 0; i < 60; ++i) {
      const Frame q = m.runFrame();
      if (continuar->opcion != opcion) {
        cambios.push_back(q.ms());
        EXPECT_EQ(q.soundsOf("sfx/menu.wav"), 1);
      } else {
        EXPECT_EQ(q.soundsOf("sfx/menu.wav"), 0);
      }
      opcion = continuar->opcion;
    }
    m.release(tecla);
    ASSERT_GE(cambios.size(), 3u);
    for (size_t i = 1; i < cambios.size(); ++i) {
      EXPECT_GT(cambios[i] - cambios[i - 1], 250);
      EXPECT_LE(cambios[i] - cambios[i - 1], 267);
    }
    // Confirming Continue unpauses, so the next key's pass opens the menu from play again.
    continuar->opcion = 2;
    m.tap(KEY_SPACE);
    m.runFrame();
    ASSERT_EQ(pausarjuego, 0);
  }
}

// The option stays 1 with the axis at 32000 for 40 frames and reaches 2 within 5 frames at −32768.
TEST_F(MatchPause, TheStickAtFullDeflectionMovesItAndLessDoesNot) {
  m.tap(KEY_ESCAPE);
  m.runFrame();
  m.axis(0, 0, 32000);
  m.runFrames(40);
  EXPECT_EQ(continuar->opcion, 1);
  m.axis(0, 0, -32768);
  m.runFrames(5);
  EXPECT_EQ(continuar->opcion, 2);
}

// The confirming frame still counts as paused: the ball holds its position and the lit Continue is
// drawn. The following frame moves the ball and draws no menu. Reopening within the same match
// shows Continue lit.
TEST_F(MatchPause, ContinueResumesNextFrameAndIsRememberedWithinTheMatch) {
  m.tap(KEY_ESCAPE);
  m.runFrame();
  m.press(KEY_RIGHT);
  m.runFrame();
  m.release(KEY_RIGHT);
  ASSERT_EQ(continuar->opcion, 2);
  const float bx = pelota->bx;
  m.tap(KEY_SPACE);
  const Frame elegido = m.runFrame();
  EXPECT_EQ(elegido.integer("pausarjuego"), 0);
  EXPECT_EQ(elegido.integer("abandono"), 0);
  EXPECT_EQ(pelota->bx, bx);  // that frame was still paused
  EXPECT_EQ(Menu(elegido), kSeguir);
  const Frame siguiente = m.runFrame();
  EXPECT_NE(pelota->bx, bx);
  EXPECT_TRUE(Menu(siguiente).empty());
  // No sound on confirming.
  EXPECT_EQ(elegido.soundsOf("sfx/menu.wav"), 0);

  m.tap(KEY_ESCAPE);
  EXPECT_EQ(Menu(m.runFrame()), kSeguir);
  // A new match opens it on Back To Menu again.
  m.prepare(1, 7);
  m.tap(KEY_ESCAPE);
  EXPECT_EQ(Menu(m.runFrame()), kVolver);
}

// SPACE tapped during play stays pending and immediately confirms the default Back when ESC opens
// the menu. That frame sets abandono to 1 and reports seleccion 3, and the next frame reports 1.
TEST_F(MatchPause, APendingSpaceConfirmsInTheFrameItOpens) {
  // SPACE pressed during play: nothing in the match asks for it.
  m.tap(KEY_SPACE);
  m.runFrames(3);
  m.tap(KEY_ESCAPE);
  const Frame q = m.runFrame();
  EXPECT_EQ(q.integer("pausarjuego"), 1);
  EXPECT_EQ(q.integer("abandono"), 1);
  EXPECT_EQ(q.seleccion(), 3);
  EXPECT_EQ(m.runFrame().seleccion(), 1);
}

// A joystick button 0 press left from play confirms Back in the same way.
TEST_F(MatchPause, APendingJoystickButtonConfirmsToo) {
  m.button(0, 0);
  m.runFrames(3);
  m.tap(KEY_ESCAPE);
  EXPECT_EQ(m.runFrame().integer("abandono"), 1);
}

class MatchWinner : public ::testing::Test {
 protected:
  // A match just won, on the frame that detects it.
  void ganar(int p1, int p2) {
    m.prepare(2, 7);
    m.untilPlay();
    m.runFrames(20);
    ScorePlayer1 = p1;
    ScorePlayer2 = p2;
    m.runFrame();
    ASSERT_EQ(seleccion, 4);
  }
  MatchRig m{1};
};

// The winner frame draws the final field, the scores, the paddles at their last y, then six clock
// cells and two colons at y 8, and finally You Win. For a left win You Win sits at 70,200, opaque,
// unscaled and alpha-blended.
TEST_F(MatchWinner, DrawsTheFinalFieldScoresPaddlesAndClockWithYouWinOnTheWinnersHalf) {
  ganar(7, 3);
  const float y1 = raqueta1->y, y2 = raqueta2->y;
  const Frame q = m.runFrame();
  const std::vector<std::string> esperado = {
      "gfx2/velmarino.png", "gfx2/ledplayer1.png", "gfx2/ledplayer2.png", "gfx2/campo.png",
      "gfx2/glowcampo.png", "gfx2/glowcampo.png", "gfx2/siete.png",       "gfx2/tres.png",
      "gfx2/raqueta1.png",  "gfx2/graqueta1.png", "gfx2/raqueta2.png",    "gfx2/graqueta2.png"};
  const std::vector<std::string> n = Names(q.draws);
  // Then the clock, six cells and two colons at y 8, then You Win.
  ASSERT_EQ(n.size(), esperado.size() + 6 + 2 + 1);
  EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 12), esperado);
  // Indices 12 up to the one before the last are the clock draws.
  for (size_t i = 12; i < n.size() - 1; ++i) EXPECT_EQ(q.draws[i].y, 8) << n[i];
  const DrawRecord& gana = q.draws.back();
  EXPECT_EQ(gana.imagen, "gfx2/youwinr.png");
  EXPECT_EQ(gana.x, 70);
  EXPECT_EQ(gana.y, 200);
  EXPECT_EQ(gana.blend, ALPHABLEND);
  EXPECT_EQ(gana.sx, 1);
  EXPECT_EQ(gana.alpha, 1);
  EXPECT_EQ(Only(q.draws, "gfx2/raqueta1.png")[0].y, y1);
  EXPECT_EQ(Only(q.draws, "gfx2/raqueta2.png")[0].y, y2);
  // Nothing of play: no ball, trail, waves or overlay.
  for (const char* nada : {"gfx2/superpelota.png", "gfx2/energiaesfera2.png", "gfx2/linea.png",
                           "gfx2/ready.png", "gfx2/start.png"})
    EXPECT_TRUE(Only(q.draws, nada).empty()) << nada;
}

// A 4–7 score puts the same youwinr image at x 400 instead of 70.
TEST_F(MatchWinner, YouWinGoesRightWhenTheRightSideWon) {
  ganar(4, 7);
  const Frame q = m.runFrame();
  EXPECT_EQ(q.draws.back().imagen, "gfx2/youwinr.png");
  EXPECT_EQ(q.draws.back().x, 400);
  EXPECT_EQ(q.draws.back().y, 200);
}

// For 200 frames the ball, the held-DOWN paddle and segundos stay fixed. Button 0 on joystick 0
// then returns seleccion to 1 and clears segundos.
TEST_F(MatchWinner, NothingMovesUntilSpaceOrButtonZero) {
  ganar(7, 0);
  const float bx = pelota->bx, y1 = raqueta1->y;
  const int s = segundos;
  m.press(KEY_DOWN);
  m.runFrames(200);
  EXPECT_EQ(seleccion, 4);
  EXPECT_EQ(pelota->bx, bx);
  EXPECT_EQ(raqueta1->y, y1);
  EXPECT_EQ(segundos, s);
  m.button(0, 0);
  const Frame q = m.runFrame();
  EXPECT_EQ(q.seleccion(), 1);
  EXPECT_EQ(segundos, 0);
}

// SPACE tapped before the win stays pending, so the winner screen draws You Win once and ends in
// that same frame.
TEST_F(MatchWinner, APendingSpaceEndsItInItsFirstFrame) {
  m.prepare(2, 7);
  m.untilPlay();
  m.tap(KEY_SPACE);  // pressed during play
  ScorePlayer1 = 7;
  const Frame deteccion = m.runFrame();
  ASSERT_EQ(deteccion.seleccion(), 4);
  const Frame unico = m.runFrame();
  EXPECT_EQ(Only(unico.draws, "gfx2/youwinr.png").size(), 1u);
  EXPECT_EQ(unico.seleccion(), 1);
}

}  // namespace
