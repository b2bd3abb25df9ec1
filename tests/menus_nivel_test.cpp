// SPDX-License-Identifier: Zlib
// The match-length menu through the whole game: how it opens, what it draws,
// how the highlight moves over its five items and what each one confirms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/partida.h"
#include "shell_replay.h"

namespace {

using shelltest::GameRun;
using shelltest::RunGame;
using shelltest::ExpectedDraw;
using shelltest::kPrimerCuadroTitulo;
using shelltest::kSaltarIntro;

// T is the first frame the title screen draws once the intro is skipped, and every frame number in
// this file counts from it.
constexpr long T = kPrimerCuadroTitulo;
// SPACE in the first title frame confirms 1 Player; the menu opens next.
constexpr long N = T + 1;

// Builds one line of an input script: the frame, a space and the event, so En(5, "tap SPACE")
// gives "5 tap SPACE" and a newline.
std::string En(long frame, const std::string& evento) {
  return std::to_string(frame) + " " + evento + "\n";
}

// The intro skip followed by SPACE on the first title frame, so the script confirms 1 Player and
// the match-length menu is drawn from frame N on.
std::string AlMenu() { return std::string(kSaltarIntro) + En(T, "tap SPACE"); }

std::vector<ExpectedDraw> Niveles(int opcion) {
  const ExpectedDraw apagados[] = {{"gfx/psieteoff.png", 145, 190},
                               {"gfx/pquinceoff.png", 235, 190},
                               {"gfx/pveintiunooff.png", 325, 190},
                               {"gfx/pinfinitooff.png", 415, 190},
                               {"gfx/back.png", 240, 280}};
  const ExpectedDraw encendidos[] = {{"gfx/psieteon.png", 145, 190},
                                 {"gfx/pquinceon.png", 235, 190},
                                 {"gfx/pveintiunoon.png", 325, 190},
                                 {"gfx/pinfinitoon.png", 415, 190},
                                 {"gfx/backon.png", 240, 280}};
  std::vector<ExpectedDraw> d(std::begin(apagados), std::end(apagados));
  d.push_back({"gfx2/plimodrevanoskel.png", 190, 420, 0.6f});
  d.push_back(encendidos[opcion - 1]);
  d.push_back({"gfx2/titulo.png", 160, -20});
  return d;
}

// RIGHT held from the menu's first frame for 80 frames walks the highlight round all five items,
// so the draw order is checked with each one lit.
TEST(MenusNivel, OpensOnSevenAndEveryFrameDrawsInOrderOverTheLeftwardStars) {
  GameRun c = RunGame(AlMenu() + En(N, "press RIGHT"), N + 80);
  // The confirming frame T has already switched to the match-length menu, though it still draws
  // the title screen.
  ASSERT_EQ(c[T].seleccion(), 2);
  EXPECT_EQ(c[N].integer("Minivel.opcion"), 1) << "7 is highlighted on entry";
  // Indexed by opcion, 1 to 5; slot 0 stays unused.
  bool visto[6] = {};
  for (long f = N; f < c.size(); ++f) {
    ASSERT_EQ(c[f].seleccion(), 2) << f;
    const int opcion = c[f].integer("Minivel.opcion");
    visto[opcion] = true;
    // Each frame draws 202 stars, and draws them before anything else.
    EXPECT_EQ(c[f].stars(), 202);
    EXPECT_TRUE(shelltest::StarsFirst(c[f]));
    shelltest::SameDraws(c[f].withoutStars(), Niveles(opcion),
                             "frame " + std::to_string(f) + " opcion " + std::to_string(opcion));
  }
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(visto[i]) << i;
}

// The key or stick is held from T, the frame that confirms 1 Player, so the menu's own 160 ms
// delay is the only thing that holds back the first step.
TEST(MenusNivel, IgnoresLeftAndRightFor160MsThenStepsAndWrapsOverFiveItems) {
  struct Case {
    const char* what;
    const char* press;
    int joysticks;
    std::vector<int> recorrido;
  };
  // A stick at -32440 is short of full deflection and must give no step at all, so its recorrido
  // is empty.
  const Case cases[] = {
      {"RIGHT", "press RIGHT", 0, {2, 3, 4, 5, 1, 2}},
      {"LEFT", "press LEFT", 0, {5, 4, 3, 2, 1, 5}},
      {"stick at +1.0", "axis 0 0 32767", 1, {2, 3, 4, 5, 1, 2}},
      {"stick at -1.0", "axis 0 0 -32768", 1, {5, 4, 3, 2, 1, 5}},
      {"stick at -0.99", "axis 0 0 -32440", 1, {}},
  };
  for (const Case& k : cases) {
    // Held from the frame that confirms 1 Player, so the delay is all that holds it.
    GameRun c = RunGame(AlMenu() + En(T, k.press), N + 95, k.joysticks);
    ASSERT_EQ(c[T].seleccion(), 2) << k.what;
    // The confirming frame arms the delay to its own clock plus 160 ms.
    ASSERT_EQ(c[T].integer("Minivel.pausa"), c[T].ms() + 160) << k.what;
    // ExpectedSteps gives the frames from N on at which a held direction is due to step, starting
    // from that deadline; when no step is wanted, the expected list is empty.
    const std::vector<long> pasos =
        k.recorrido.empty() ? std::vector<long>{}
                            : shelltest::ExpectedSteps(c, N, c.size() - 1, c[T].ms() + 160);
    EXPECT_EQ(shelltest::Changes(c, "Minivel.opcion", N, c.size() - 1), pasos) << k.what;
    EXPECT_EQ(shelltest::Plays(c, "sfx/menu.wav", N, c.size() - 1), pasos) << k.what;
    ASSERT_EQ(pasos.size(), k.recorrido.size()) << k.what;
    for (size_t i = 0; i < pasos.size(); ++i)
      EXPECT_EQ(c[pasos[i]].integer("Minivel.opcion"), k.recorrido[i]) << k.what << " step " << i;
    if (!pasos.empty()) {
      // The first step must land 10 or 11 frames after T, the first frame whose clock has passed
      // the 160 ms deadline.
      EXPECT_GE(pasos[0] - T, 10) << "not before 160 ms";
      EXPECT_LE(pasos[0] - T, 11) << "as soon as 160 ms have passed";
    }
    // The main menu did not move meanwhile.
    EXPECT_EQ(shelltest::Plays(c, "sfx/menu.wav", T, N - 1).size(), 0u);
  }
}

// Each of the five items is reached by holding RIGHT or LEFT for a known number of steps, then
// confirmed both with SPACE and with joystick button 0.
TEST(MenusNivel, EachItemSetsTheTargetAndTheScreenSilently) {
  // Where RIGHT and LEFT, held from the menu's opening, step the highlight.
  auto pasosCon = [](const char* tecla) {
    // Times the steps once, with the key held from N, so that later scripts can release the key
    // right after a chosen step.
    GameRun c = RunGame(AlMenu() + En(N, std::string("press ") + tecla), N + 70);
    return shelltest::Changes(c, "Minivel.opcion", N, c.size() - 1);
  };
  const std::vector<long> derecha = pasosCon("RIGHT");
  const std::vector<long> izquierda = pasosCon("LEFT");
  // The no-limit item needs three RIGHT steps, and Back To Menu needs one LEFT step, which wraps
  // from 7 to the fifth item.
  ASSERT_GE(derecha.size(), 3u);
  ASSERT_GE(izquierda.size(), 1u);
  struct Case {
    const char* what;
    const char* tecla;  // held until the highlight has taken `pasos` steps
    int pasos;
    int opcion;
    int tantos;
    int seleccion;
  };
  // Back To Menu leaves Tantos at its default of 7 and returns to selection 1; the other items go
  // on to selection 3, the match.
  const Case cases[] = {
      {"7", nullptr, 0, 1, 7, 3},
      {"15", "RIGHT", 1, 2, 15, 3},
      {"21", "RIGHT", 2, 3, 21, 3},
      {"no limit", "RIGHT", 3, 4, kSinLimite, 3},
      {"Back To Menu", "LEFT", 1, 5, 7, 1},
  };
  for (const Case& k : cases) {
    for (const char* confirmar : {"tap SPACE", "button 0 0"}) {
      std::string script = AlMenu();
      long f = N + 2;
      if (k.tecla) {
        const std::vector<long>& p = std::string(k.tecla) == "RIGHT" ? derecha : izquierda;
        // The frame of the last wanted step. Releasing on the next frame and confirming on the one
        // after stops the highlight on item pasos + 1: with pasos 2, for example, it rests on 21.
        const long ultimo = p[static_cast<size_t>(k.pasos - 1)];
        script += En(N, std::string("press ") + k.tecla) +
                  En(ultimo + 1, std::string("release ") + k.tecla);
        f = ultimo + 2;
      }
      script += En(f, confirmar);
      // One joystick is always attached, so "button 0 0" has a device, and the SPACE runs have the
      // same setup.
      GameRun c = RunGame(script, f + 3, 1);
      const std::string what = std::string(k.what) + " by " + confirmar;
      // Checks that the frame before confirmation still shows the menu with the intended item lit,
      // so that a wrong result below comes from the confirmation and not from the navigation.
      ASSERT_EQ(c[f - 1].seleccion(), 2) << what;
      ASSERT_EQ(c[f - 1].integer("Minivel.opcion"), k.opcion) << what;
      EXPECT_EQ(c[f].seleccion(), k.seleccion) << what;
      EXPECT_EQ(c[f].integer("Tantos"), k.tantos) << what;
      // Unlike the main menu, which plays enter.wav, this menu confirms without any sound.
      EXPECT_TRUE(c[f].sounds.empty()) << what << ": no sound on confirmation";
      // The frame that confirms is still the menu's.
      shelltest::SameDraws(c[f].withoutStars(), Niveles(k.opcion), what);
      const std::vector<shelltest::DrawRecord> sig = c[f + 1].withoutStars();
      ASSERT_FALSE(sig.empty());
      // The first image drawn on the following frame tells which screen took over: velmarino.png
      // for the match, poneplayeroff.png for the title screen.
      if (k.seleccion == 3) {
        EXPECT_EQ(sig.front().imagen, "gfx2/velmarino.png") << what << ": the match follows";
      } else {
        EXPECT_EQ(c[f + 1].integer("Mimenu.opcion"), 1);
        EXPECT_EQ(sig.front().imagen, "gfx/poneplayeroff.png") << what << ": the title follows";
      }
    }
  }
}

TEST(MenusNivel, BackToMenuReturnsWithOnePlayerHighlightedAfterTwoPlayers) {
  // 2 Players confirmed, then Back To Menu: the main menu shows 1 Player again.
  GameRun pasos = RunGame(std::string(kSaltarIntro) + En(T, "press RIGHT"), T + 20);
  // The frame at which RIGHT first moves the main menu to 2 Players; .at(0) throws if RIGHT never
  // stepped.
  const long paso = shelltest::Changes(pasos, "Mimenu.opcion", T, pasos.size() - 1).at(0);
  // RIGHT is released at paso + 1, so SPACE at paso + 2 confirms 2 Players.
  const long conf = paso + 2;
  // A first run finds the frame at which LEFT, held from the frame after confirmation, first steps
  // the match-length menu from 7 round to Back To Menu.
  GameRun izq = RunGame(std::string(kSaltarIntro) + En(T, "press RIGHT") + En(paso + 1, "release RIGHT") +
                           En(conf, "tap SPACE") + En(conf + 1, "press LEFT"),
                       conf + 30);
  const long back = shelltest::Changes(izq, "Minivel.opcion", conf + 1, izq.size() - 1).at(0);
  // The full script: 2 Players, then Back To Menu reached with one LEFT step, then SPACE two
  // frames later.
  GameRun c = RunGame(std::string(kSaltarIntro) + En(T, "press RIGHT") + En(paso + 1, "release RIGHT") +
                         En(conf, "tap SPACE") + En(conf + 1, "press LEFT") +
                         En(back + 1, "release LEFT") + En(back + 2, "tap SPACE"),
                     back + 5);
  ASSERT_EQ(c[conf - 1].integer("Mimenu.opcion"), 2);
  ASSERT_EQ(c[conf].integer("Nplayers"), 2);
  ASSERT_EQ(c[back + 1].integer("Minivel.opcion"), 5);
  EXPECT_EQ(c[back + 2].seleccion(), 1);
  EXPECT_TRUE(c[back + 2].sounds.empty());
  EXPECT_EQ(c[back + 3].integer("Mimenu.opcion"), 1);
  // The title screen draws three idle buttons and the banner before the lit button, so index 4 is
  // the lit 1 Player image.
  EXPECT_EQ(c[back + 3].withoutStars()[4].imagen, "gfx/poneplayeron.png");
}

}  // namespace
