// SPDX-License-Identifier: Zlib
// The match frame: what it updates and draws, in which order, in frames of
// play, paused frames, frames held back by the ready/start sequence and
// frames that leave the match; the playfield; the set-up of a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "effects/TestelaBola.h"
#include "effects/TwaveF.h"
#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/Treloj.h"
#include "match/partida.h"
#include "match/readyM.h"
#include "match_rig.h"
#include "menus/Tpausar.h"
#include "shell/estado.h"

namespace {

using matchrig::Frame;
using matchrig::Only;
using matchrig::DrawRecord;
using matchrig::MatchRig;
using matchrig::Names;

// Returns veces copies of n, so Repetir(name, 20) stands for the twenty trail orbs one frame
// draws.
std::vector<std::string> Repetir(const std::string& n, int veces) {
  return std::vector<std::string>(static_cast<size_t>(veces), n);
}

// Appends b to a in order, so an expected frame is built piece by piece in the order the frame
// draws it.
void Anadir(std::vector<std::string>& a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

// The one-player playfield as drawn: banner, player-1 label, computer label, field, then the glow
// twice, as the playfield test below checks with full records.
const std::vector<std::string> kCampo1P = {"gfx2/velmarino.png", "gfx2/ledplayer1.png",
                                           "gfx2/ledcomputer.png", "gfx2/campo.png",
                                           "gfx2/glowcampo.png", "gfx2/glowcampo.png"};
// Each paddle is followed by its glow copy, left paddle first.
const std::vector<std::string> kRaquetas = {"gfx2/raqueta1.png", "gfx2/graqueta1.png",
                                            "gfx2/raqueta2.png", "gfx2/graqueta2.png"};
const std::vector<std::string> kBola = {"gfx2/superpelota.png", "gfx2/gsuperpelota.png"};
// Two wave images, then two line draws.
const std::vector<std::string> kOndaRoja = {"gfx2/ondaroja.png", "gfx2/gondaroja.png",
                                            "gfx2/linea.png", "gfx2/linea.png"};
// The ready/start overlay: one ready image, then the start image twice.
const std::vector<std::string> kAviso = {"gfx2/ready.png", "gfx2/starts.png", "gfx2/starts.png"};
// 0:0 and a clock at 00:00:0s, s a single digit.
std::vector<std::string> Marcador00() { return {"gfx2/cero.png", "gfx2/cero.png"}; }
// A one-player frame of play at 0:0 with a red wave, up to the wave.
std::vector<std::string> JuegoConOndaRoja() {
  // Field, 0:0 score, paddles, twenty trail orbs, ball and red wave, in draw order; callers append
  // the clock because its seconds digit depends on how long play has run.
  std::vector<std::string> out = kCampo1P;
  Anadir(out, Marcador00());
  Anadir(out, kRaquetas);
  Anadir(out, Repetir("gfx2/energiaesfera2.png", 20));
  Anadir(out, kBola);
  Anadir(out, kOndaRoja);
  return out;
}
// Eight clock draws: zeros except the second, which is the given seconds digit, then two colon
// images; Reloj("gfx2/uno.png") is the clock after one second.
std::vector<std::string> Reloj(const std::string& unidadSegundos) {
  return {"gfx2/cero.png", unidadSegundos,  "gfx2/cero.png", "gfx2/cero.png",
          "gfx2/cero.png", "gfx2/cero.png", "gfx2/puntos.png", "gfx2/puntos.png"};
}

// Only image names are compared, in order; positions, blends and alphas are left to other tests.
TEST(MatchFrame, AFrameOfPlayDrawsBackToFront) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  // A burst asked for before the frame is launched in its step 7 and drawn
  // over the ball.
  ActivarOnda();
  // Wave colour code 2 gives the red wave listed in kOndaRoja; the ball tests ask for the same
  // code on a left-paddle hit and on the bottom wall.
  PelotazoX = 100;
  PelotazoY = 200;
  PelotazoC = 2;
  const Frame q = m.runFrame();

  std::vector<std::string> esperado = JuegoConOndaRoja();
  Anadir(esperado, Reloj("gfx2/uno.png"));  // the first frame of play already counts
  // Names drops everything but the image name, so an extra or reordered draw fails here while a
  // wrong position would not.
  EXPECT_EQ(Names(q.draws), esperado);
}

TEST(MatchFrame, WhilePlayIsHeldBackOnlyThePaddlesMove) {
  MatchRig m;
  m.prepare(1, 7);
  // KEY_DOWN is held from the first frame to show the paddle moving while the ball waits: 240
  // becomes 252 after one frame, 12 per frame.
  m.press(KEY_DOWN);
  const Frame firstFrame = m.runFrame();
  EXPECT_EQ(firstFrame.integer("lanzarReady"), 0);
  EXPECT_EQ(firstFrame.integer("ReadyEstado"), 0);
  // Neither the ball nor its trail, and no overlay during the first 800 ms.
  std::vector<std::string> esperado = kCampo1P;
  Anadir(esperado, Marcador00());
  Anadir(esperado, kRaquetas);
  Anadir(esperado, Reloj("gfx2/cero.png"));
  EXPECT_EQ(Names(firstFrame.draws), esperado);
  EXPECT_EQ(raqueta1->y, 252);
  EXPECT_EQ(pelota->bx, 300);
  EXPECT_EQ(pelota->by, 240);

  // Kept to show that the clock does not run while play is held back.
  const int milise0 = milise;
  // Runs frames until the overlay reaches its grow phase; by then the paddle has moved to 373
  // while the ball is still at the serve point.
  m.until([] { return ReadyEstado == 2; });
  EXPECT_EQ(raqueta1->y, 373);
  EXPECT_EQ(pelota->bx, 300);
  // The trail nodes are still at -30, the value set-up gives them, so no trail has been recorded
  // yet.
  EXPECT_EQ(pposx[0], -30);
  EXPECT_EQ(segundos, 0);
  EXPECT_EQ(milise, milise0);
  // The grow frames draw the overlay after the paddles, with no ball.
  const Frame crece = m.all().back();
  std::vector<std::string> conAviso = kCampo1P;
  Anadir(conAviso, Marcador00());
  Anadir(conAviso, kRaquetas);
  Anadir(conAviso, kAviso);
  Anadir(conAviso, Reloj("gfx2/cero.png"));
  EXPECT_EQ(Names(crece.draws), conAviso);
}

TEST(MatchFrame, APausedFrameMovesNothingAndStillEmitsAndDraws) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  // Ninety frames of play give the trail and the clock values that would visibly change if the
  // paused frame moved them.
  m.runFrames(90);
  const float bx = pelota->bx, by = pelota->by;
  const auto trailX = pposx;
  const int s = segundos;
  const int milise0 = milise;

  // Zeroed so the score digits match the 0:0 draws in JuegoConOndaRoja.
  ScorePlayer1 = ScorePlayer2 = 0;
  // ESC is tapped in the same frame that KEY_DOWN is held: the pause wins, so the paddle keeps y1.
  m.press(KEY_DOWN);
  m.tap(KEY_ESCAPE);
  // A wave asked for while paused is still launched, which ListaO's count of 1 confirms.
  ActivarOnda();
  PelotazoX = 300;
  PelotazoY = 100;
  PelotazoC = 2;
  const float y1 = raqueta1->y;
  const Frame q = m.runFrame();
  EXPECT_EQ(q.integer("pausarjuego"), 1);
  EXPECT_EQ(pelota->bx, bx);
  EXPECT_EQ(pelota->by, by);
  EXPECT_EQ(pposx, trailX);
  EXPECT_EQ(segundos, s);
  EXPECT_EQ(milise, milise0);
  EXPECT_EQ(raqueta1->y, y1);
  EXPECT_EQ(ListaO->Count(), 1);

  // Everything is drawn, the pause menu last, over the halted match.
  std::vector<std::string> esperado = JuegoConOndaRoja();
  const std::vector<std::string> nombres = Names(q.draws);
  // More than three extra draws are required because the clock and the pause menu both follow the
  // match draws.
  ASSERT_GT(nombres.size(), esperado.size() + 3);
  // Only the leading draws are checked against the match frame; the last three must be the pause
  // menu.
  EXPECT_EQ(std::vector<std::string>(nombres.begin(), nombres.begin() + static_cast<long>(esperado.size())),
            esperado);
  EXPECT_EQ(std::vector<std::string>(nombres.end() - 3, nombres.end()),
            (std::vector<std::string>{"gfx/back.png", "gfx/continueoff.png", "gfx/backon.png"}));

  // The trail is frozen where it was but still drawn, each orb on its node.
  const std::vector<DrawRecord> orbes = Only(q.draws, "gfx2/energiaesfera2.png");
  ASSERT_EQ(orbes.size(), 20u);
  // Each orb sits on the trail node frozen before the pause.
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(orbes[i].x, static_cast<float>(trailX[i]));
}

TEST(MatchFrame, TheFrameAfterTheWinningPointRunsInFullThenTheWinnerScreen) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrame();
  // With a limit of 7, the next point for player 1 wins the match.
  ScorePlayer1 = 6;
  // Just short of the right goal line, moving right: scores in the next update.
  pelota->bx = 639;
  pelota->by = 200;
  pelota->sx = 4;
  pelota->sy = 4;
  const Frame gol = m.runFrame();
  EXPECT_EQ(gol.integer("ScorePlayer1"), 7);
  // The frame that scores the winning point still reports state 3; the digit seven is drawn at x
  // 263.
  EXPECT_EQ(gol.seleccion(), 3);
  const std::vector<DrawRecord> siete = Only(gol.draws, "gfx2/siete.png");
  ASSERT_EQ(siete.size(), 1u);
  EXPECT_EQ(siete[0].x, 263);

  m.press(KEY_UP);
  const float bx = pelota->bx, y1 = raqueta1->y;
  // The next frame switches to state 4, yet it still moves the ball and the paddle (up by 12) and
  // draws the ball and no winner picture.
  const Frame deteccion = m.runFrame();
  EXPECT_EQ(deteccion.seleccion(), 4);
  EXPECT_NE(pelota->bx, bx);
  EXPECT_EQ(raqueta1->y, y1 - 12);
  EXPECT_EQ(Only(deteccion.draws, "gfx2/superpelota.png").size(), 1u);
  EXPECT_EQ(Only(deteccion.draws, "gfx2/youwinr.png").size(), 0u);

  // The winner picture appears only in the frame after that, and the ball is no longer drawn.
  const Frame ganador = m.runFrame();
  EXPECT_EQ(Only(ganador.draws, "gfx2/superpelota.png").size(), 0u);
  EXPECT_EQ(Only(ganador.draws, "gfx2/youwinr.png").size(), 1u);
}

TEST(MatchFrame, AMatchWithoutLimitIsNeverWon) {
  MatchRig m;
  m.prepare(2, kSinLimite);
  m.untilPlay();
  // Even equal scores of 1000 keep the match in state 3 when there is no limit.
  for (int puntos : {0, 7, 15, 21, 100, 1000}) {
    ScorePlayer1 = puntos;
    ScorePlayer2 = puntos;
    EXPECT_EQ(m.runFrame().seleccion(), 3) << puntos;
  }
}

TEST(MatchFrame, QuittingStillDrawsTwoMatchFramesWithTheClockAtZero) {
  MatchRig m;
  m.prepare(1, 7);
  m.untilPlay();
  m.runFrames(200);
  ASSERT_GT(segundos, 0);
  m.tap(KEY_ESCAPE);
  // SPACE is queued with ESC so the pause menu confirms its first choice in the frame that opens
  // it.
  m.tap(KEY_SPACE);  // pending: confirms Back To Menu as the menu opens
  const Frame elegido = m.runFrame();
  EXPECT_EQ(elegido.integer("abandono"), 1);
  EXPECT_EQ(elegido.seleccion(), 3);
  EXPECT_GT(elegido.integer("segundos"), 0);

  // The frame after quitting reports state 1 and a clock of zero, yet it still draws the match and
  // the pause menu.
  const Frame ultimo = m.runFrame();
  EXPECT_EQ(ultimo.seleccion(), 1);
  EXPECT_EQ(ultimo.integer("segundos"), 0);
  EXPECT_EQ(ultimo.integer("pausarjuego"), 1);
  EXPECT_EQ(ultimo.integer("abandono"), 1);
  // Still the match and the pause menu, and the clock already reads zero.
  EXPECT_EQ(Only(ultimo.draws, "gfx2/superpelota.png").size(), 1u);
  EXPECT_EQ(Names(ultimo.draws).back(), "gfx/backon.png");
  for (const DrawRecord& d : ultimo.draws)
    if (d.y == 8) {  // the clock's row
      EXPECT_TRUE(d.imagen == "gfx2/cero.png" || d.imagen == "gfx2/puntos.png") << d.imagen;
    }
}

struct CasoCampo {
  int jugadores;
  // nullptr means no second label is drawn.
  const char* etiqueta;  // nullptr: none
};

TEST(MatchPlayfield, DrawsBannerLabelsAndDoubledGlowInItsOwnState) {
  // Player counts 0 and 3 draw neither the computer label nor the player-2 label.
  for (const CasoCampo& c : {CasoCampo{1, "gfx2/ledcomputer.png"}, CasoCampo{2, "gfx2/ledplayer2.png"},
                             CasoCampo{0, nullptr}, CasoCampo{3, nullptr}}) {
    MatchRig m;
    Nplayers = c.jugadores;
    // The banner and labels take whatever blend and alpha are in force.
    SetBlend(SHADEBLEND);
    SetAlpha(0.5f);
    DibujarCampo();
    // The winner picture is drawn only to reveal the blend the playfield leaves behind:
    // ALPHABLEND, still at alpha 0.5.
    DrawImage(winner, 0, 0, 0);  // shows the state left behind
    const std::vector<DrawRecord> d = m.loose().draws;

    std::vector<DrawRecord> esperado;
    // Builds an expected record with the same scale on both axes.
    auto dib = [](const char* n, float x, float y, int blend, float alpha, float s) {
      DrawRecord r;
      r.imagen = n;
      r.x = x;
      r.y = y;
      r.blend = blend;
      r.alpha = alpha;
      r.sx = r.sy = s;
      return r;
    };
    esperado.push_back(dib("gfx2/velmarino.png", 190, 450, SHADEBLEND, 0.5f, 0.6f));
    esperado.push_back(dib("gfx2/ledplayer1.png", 30, 0, SHADEBLEND, 0.5f, 0.4f));
    if (c.etiqueta) esperado.push_back(dib(c.etiqueta, 460, 0, SHADEBLEND, 0.5f, 0.4f));
    esperado.push_back(dib("gfx2/campo.png", 0, 0, ALPHABLEND, 0.5f, 1));
    esperado.push_back(dib("gfx2/glowcampo.png", 0, 0, LIGHTBLEND, 0.5f, 1));
    esperado.push_back(dib("gfx2/glowcampo.png", 0, 0, LIGHTBLEND, 0.5f, 1));
    esperado.push_back(dib("gfx2/youwinr.png", 0, 0, ALPHABLEND, 0.5f, 1));
    ASSERT_EQ(d.size(), esperado.size()) << "Nplayers " << c.jugadores;
    for (size_t i = 0; i < d.size(); ++i) {
      SCOPED_TRACE("Nplayers " + std::to_string(c.jugadores) + ", draw " + std::to_string(i));
      EXPECT_EQ(d[i].imagen, esperado[i].imagen);
      EXPECT_EQ(d[i].x, esperado[i].x);
      EXPECT_EQ(d[i].y, esperado[i].y);
      EXPECT_EQ(d[i].blend, esperado[i].blend);
      EXPECT_FLOAT_EQ(d[i].alpha, esperado[i].alpha);
      EXPECT_FLOAT_EQ(d[i].sx, esperado[i].sx);
      EXPECT_FLOAT_EQ(d[i].sy, esperado[i].sy);
    }
  }
}

TEST(MatchSetup, PreparesEveryPieceButTheClockAndTheBallsMemory) {
  MatchRig m;
  m.prepare(2, 15);
  m.untilPlay();
  // Running play lets the clock pass zero seconds, so the set-up can be shown to leave it
  // untouched.
  m.runFrames(120);
  // Leave a used match behind: scores, a moved paddle, a pause, a burst
  // under way, waves alive, menus elsewhere.
  ScorePlayer1 = 3;
  ScorePlayer2 = 5;
  raqueta1->y = 100;
  raqueta2->y = 300;
  pelota->incremento = 0.5f;
  pelota->azarx = 0.5f;
  pelota->azary = 0.75f;
  pelota->ballframe = 6;
  horizontal = 1;
  daleangulo = 1;
  acambiar = 9;
  pausarjuego = 1;
  abandono = 1;
  salir = 1;
  Mimenu->opcion = 3;
  Minivel->opcion = 5;
  continuar->opcion = 2;
  lanzando = 1;
  ondatiempo2 = 2;
  // Adds a live wave to ListaO, which iniciarJuego must empty.
  LanzarOnda::crear(1, 1, 1);
  const int h = horas, mi = minutos, s = segundos, ml = milise;
  ASSERT_GT(s, 0);

  // Brackets the call so that the menus' pause time, 160 ms after set-up, can be bounded from both
  // sides.
  const int antes = MilliSecs();
  iniciarJuego();
  const int despues = MilliSecs();

  EXPECT_EQ(salir, 0);
  // Set-up forces 7 points and one player, whatever prepare(2, 15) chose.
  EXPECT_EQ(Tantos, 7);
  EXPECT_EQ(Nplayers, 1);
  EXPECT_EQ(ScorePlayer1, 0);
  EXPECT_EQ(ScorePlayer2, 0);
  EXPECT_EQ(pausarjuego, 0);
  EXPECT_EQ(abandono, 0);
  EXPECT_EQ(empezar, 0);
  EXPECT_EQ(lanzarReady, 1);
  EXPECT_EQ(Mimenu->opcion, 1);
  EXPECT_EQ(Minivel->opcion, 1);
  EXPECT_EQ(continuar->opcion, 1);
  for (int pausa : {Mimenu->pausa, Minivel->pausa, continuar->pausa}) {
    EXPECT_GE(pausa, antes + 160);
    EXPECT_LE(pausa, despues + 160);
  }
  EXPECT_EQ(raqueta1->x, 16);
  EXPECT_EQ(raqueta1->y, 240);
  EXPECT_EQ(raqueta2->x, 590);
  EXPECT_EQ(raqueta2->y, 240);
  EXPECT_EQ(pelota->bx, 300);
  EXPECT_EQ(pelota->by, 240);
  EXPECT_EQ(pelota->sx, -4);
  EXPECT_EQ(pelota->sy, 4);
  EXPECT_EQ(pelota->incremento, 0);
  // ListaO is emptied, and every trail node goes back to -30.
  EXPECT_EQ(ListaO->Count(), 0);
  for (int i = 0; i < kNodosEnergia; ++i) {
    EXPECT_EQ(pposx[static_cast<size_t>(i)], -30);
    EXPECT_EQ(pposy[static_cast<size_t>(i)], -30);
  }

  // Left as they were: the clock, the ball's drift, animation and flags, the burst.
  EXPECT_EQ(horas, h);
  EXPECT_EQ(minutos, mi);
  EXPECT_EQ(segundos, s);
  EXPECT_EQ(milise, ml);
  EXPECT_EQ(pelota->azarx, 0.5f);
  EXPECT_EQ(pelota->azary, 0.75f);
  EXPECT_EQ(pelota->ballframe, 6);
  EXPECT_EQ(horizontal, 1);
  EXPECT_EQ(daleangulo, 1);
  EXPECT_EQ(acambiar, 9);
  EXPECT_EQ(lanzando, 1);
  EXPECT_EQ(ondatiempo2, 2);
}

// Every piece of state the registry knows (every unit's globals, instances,
// lists, and the platform's) comes back to the same value at the next start,
// however the run before left it.
TEST(MatchSetup, StartUpGivesTheWholeStateItsFirstValueAgain) {
  // A snapshot of the whole state taken straight after the rig is built, before any play.
  std::vector<uint8_t> firstFrame;
  {
    // Kept in its own scope so this rig is destroyed before the second one starts the game again.
    MatchRig m;
    firstFrame = EstadoJuego().save();
    m.prepare(2, 21);
    m.press(KEY_UP);
    m.untilPlay();
    m.runFrames(300);
    horizontal = daleangulo = 1;
    acambiar = 7;
    lanzando = 1;
    ondatiempo2 = 2;
    PelotazoC = 4;
    // Makes sure the run really changed the state, so the comparison below is not trivially true.
    ASSERT_NE(EstadoJuego().save(), firstFrame);
  }
  MatchRig m;
  const std::vector<uint8_t> otra = EstadoJuego().save();
  ASSERT_EQ(otra.size(), firstFrame.size());
  std::vector<uint32_t> desde;
  EstadoJuego().offsets(desde);
  // Compares the span between each pair of consecutive offsets and reports a mismatch under the
  // name of the field at that index.
  for (size_t i = 0; i + 1 < desde.size(); ++i)
    EXPECT_TRUE(std::equal(otra.begin() + desde[i], otra.begin() + desde[i + 1], firstFrame.begin() + desde[i]))
        << EstadoJuego().fields()[i].name;
  // Both channels allocated, in order.
  ASSERT_TRUE(canal1 && canal2);
  // The second channel's number is one more than the first's, so they were allocated one after the
  // other.
  EXPECT_EQ(canal2->number, canal1->number + 1);
}

TEST(MatchTrace, TheStateRecordCarriesTheMatchInItsOrder) {
  MatchRig m;
  m.prepare(1, 7);
  const Frame q = m.runFrame();
  // The trace order the registry must produce, beginning with the "ms" key the caller writes
  // first.
  const char* claves[] = {"ms", "seleccion", "salir", "Tantos", "Nplayers", "Mimenu.opcion",
                          "Mimenu.pausa", "Minivel.opcion", "Minivel.pausa",
                          "ScorePlayer1", "ScorePlayer2", "pausarjuego", "abandono",
                          "empezar", "lanzarReady", "pelota.bx", "pelota.by", "pelota.sx",
                          "pelota.sy", "pelota.incremento", "raqueta1.y", "raqueta2.y",
                          "horas", "minutos", "segundos", "ReadyEstado", "escala",
                          "continuar.opcion", "ListaO.count", "lanzando", "ondatiempo2"};
  nr::StateWriter w;
  w.put("ms", 0);
  EstadoJuego().writeTrace(w);
  std::vector<std::string> escritas;
  std::istringstream pares(w.text());
  // The text is read as whitespace-separated key=value pairs, and each key is cut off at its '='.
  for (std::string par; pares >> par;) escritas.push_back(par.substr(0, par.find('=')));
  EXPECT_EQ(escritas, std::vector<std::string>(std::begin(claves), std::end(claves)));
  // The rig's own frame record must carry every one of these keys.
  for (const char* c : claves) EXPECT_TRUE(q.has(c)) << c;
  EXPECT_EQ(q.integer("pelota.bx"), 300);
  EXPECT_EQ(q.integer("raqueta2.y"), 240);
}

TEST(MatchTrace, TheStateRecordLeavesOutObjectsNotYetCreated) {
  MatchRig m;
  // With these objects destroyed, the trace must leave out all their fields but still write the
  // globals, such as ScorePlayer1=0.
  raqueta1.reset();
  raqueta2.reset();
  pelota.reset();
  continuar.reset();
  nr::StateWriter w;
  EstadoJuego().writeTrace(w);
  EXPECT_EQ(w.text().find("pelota."), std::string::npos);
  EXPECT_EQ(w.text().find("raqueta"), std::string::npos);
  EXPECT_EQ(w.text().find("continuar"), std::string::npos);
  EXPECT_NE(w.text().find("ScorePlayer1=0"), std::string::npos);
}

}  // namespace
