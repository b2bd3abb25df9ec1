// SPDX-License-Identifier: Zlib
// The match clock: hours, minutes and seconds of play.
#pragma once

#include "platform/platform.h"

// The clock's globals, each with its start value.
#define TRELOJ_GLOBALES(X)                                                             \
  X(int, segundos, 0)                                                                  \
  X(int, minutos, 0)                                                                   \
  X(int, horas, 0)                                                                     \
  X(int, milise, MilliSecs() + 1000) /* after this time the next second counts */
TRELOJ_GLOBALES(NR_DECLARE)

// The clock to its start values: at start-up and when a match is left.
void iniciarRelojaCero();
// At most one second per call; called only in frames of play.
void TemporizadorUpdate();
void temporizadorRender(int xpos, int ypos);
// One field of at least two digits, 14 pixels apart.
void dibujarPartesReloj(int item, int posicionx, int posicionY);
