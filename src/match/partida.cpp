// SPDX-License-Identifier: Zlib
#include "match/partida.h"

#include "effects/TestelaBola.h"
#include "effects/TwaveF.h"
#include "effects/estrellasM.h"
#include "match/Tball.h"
#include "match/TRaqueta.h"
#include "match/Treloj.h"
#include "match/puntuacion.h"
#include "match/readyM.h"
#include "menus/Tmenu.h"
#include "menus/Tminivel.h"
#include "menus/Tpausar.h"
#include "platform/platform.h"
#include "shell/catalogo.h"
#include "shell/neonrally.h"

// Defines the match globals and runs a match. iniciarJuego resets those globals, sets the three
// menus to option 1 with a 160 ms input pause, and restarts the paddles and ball. FramePartida
// then runs one frame, updating before drawing. The ball, its energy nodes and the clock move only
// while empezar is set and play is not paused, and the paddles move whenever play is not paused.
// seleccion becomes 4 on a win and 1 on quitting.
PARTIDA_GLOBALES(NR_DEFINE)

void IniciarPartida() { PARTIDA_GLOBALES(NR_RESET) }

void iniciarJuego() {
  salir = 0;
  IniciarPartida();
  if (Mimenu) Mimenu->opcion = 1;
  if (Minivel) Minivel->opcion = 1;
  if (continuar) continuar->opcion = 1;
  if (Mimenu) Mimenu->pausa = MilliSecs() + 160;
  if (Minivel) Minivel->pausa = MilliSecs() + 160;
  if (continuar) continuar->pausa = MilliSecs() + 160;
  // Unlike the menus, these are not checked for null, so the paddles and ball must exist before a
  // match starts.
  raqueta1->iniciar();
  raqueta2->iniciar();
  pelota->iniciar();
  ClearList(ListaO);
  IniciarNodosEnergia(320, 200);
}

void FramePartida() {
  // empezar is cleared so the ball stays still and undrawn until something sets it again.
  if (lanzarReady != 0) {
    IniciarReadyStar();
    lanzarReady = 0;
    empezar = 0;
  }

  EstrellasH();

  // Equality, not >=: kSinLimite is never reached.
  if (ScorePlayer1 == Tantos || ScorePlayer2 == Tantos) seleccion = 4;

  // The joystick is asked only when no ESC is pending, so its press waits.
  if (KeyHit(KEY_ESCAPE) || JoyHit(1, 0)) pausarjuego = 1;

  if (pausarjuego == 0) {
    if (empezar != 0) {
      pelota->update();
      // The nodes follow the ball's centre, half the image's size from its top-left corner.
      UpdateNodosEnergia(pelota->bx + static_cast<float>(ImageWidth(superpelota) / 2),
                         pelota->by + static_cast<float>(ImageHeight(superpelota) / 2));
      TemporizadorUpdate();
    }
    raqueta1->update();
    raqueta2->update();
  }

  // Quitting also resets the clock, so the next match starts at 0:00:00.
  if (abandono != 0) {
    seleccion = 1;
    iniciarRelojaCero();
  }

  ChorroOndas();

  DibujarCampo();
  DibujarPuntuacion();
  raqueta1->render();
  raqueta2->render();
  if (empezar != 0) {
    RenderNodosEnergia();
    pelota->render();
  }
  RenderOnda();
  RenderReadyStar();
  temporizadorRender(253, 8);

  // The pause menu is handled after the field is drawn, so it lies on top of it.
  if (pausarjuego != 0) {
    continuar->update();
    continuar->dibujarNivelPrincipal();
    continuar->NivelSeleccionado();
  }
}

void DibujarCampo() {
  // Banner and labels take the blend and alpha in force on entry.
  SetScale(0.6f, 0.6f);
  DrawImage(velmarino, 190, 450, 0);
  SetScale(0.4f, 0.4f);
  DrawImage(ledplayer1, 30, 0, 0);
  if (Nplayers == 1) {
    DrawImage(ledcomputer, 460, 0, 0);
  } else if (Nplayers == 2) {
    DrawImage(ledplayer2, 460, 0, 0);
  }
  SetScale(1, 1);
  SetBlend(ALPHABLEND);
  DrawImage(ncampo, 0, 0, 0);
  SetBlend(LIGHTBLEND);
  DrawImage(gcampo, 0, 0, 0);
  DrawImage(gcampo, 0, 0, 0);
  SetBlend(ALPHABLEND);
}
