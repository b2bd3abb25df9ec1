// SPDX-License-Identifier: Zlib
// A match: its state globals, its set-up and the frame that runs it.
#pragma once

#include "platform/platform.h"

// The match-state globals, each with its start value; iniciarJuego gives
// them these values again before every match.
#define PARTIDA_GLOBALES(X)                                                              \
  X(int, Tantos, 7)      /* points that win; kSinLimite for a match without limit */     \
  X(int, Nplayers, 1)    /* 1: against the computer, 2: two players */                   \
  X(int, ScorePlayer1, 0)                                                                \
  X(int, ScorePlayer2, 0)                                                                \
  X(int, pausarjuego, 0) /* 1 while paused */                                            \
  X(int, abandono, 0)    /* 1 once the players quit from the pause menu */               \
  X(int, empezar, 0)     /* 1 while play runs */                                         \
  X(int, lanzarReady, 1) /* 1: the next match frame starts the ready/start sequence */
PARTIDA_GLOBALES(NR_DECLARE)

// No score ever equals it, so such a match ends only by quitting.
constexpr int kSinLimite = -1;

// The match-state globals to their start values.
void IniciarPartida();

void iniciarJuego();
void FramePartida();  // one frame of screen state 3
void DibujarCampo();
