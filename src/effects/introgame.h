// SPDX-License-Identifier: Zlib
// The maker's logo before the title screen: three words fade in, flicker
// like a neon sign over the upward starfield while the neon sound plays,
// then slide apart. It runs its own frame loops and returns when it is over.
#pragma once

#include "platform/platform.h"

// The intro's globals and channel, each with its start value.
#define INTROGAME_GLOBALES(X)                                                             \
  X(int, tiempoentrada, 0)  /* end of the short wait, then end of the flicker phase */    \
  X(int, tiempocumplido, 0) /* 1 once the flicker phase has run its time */               \
  X(float, intensidad, 0.0f) /* strength of each word's bright copy */                    \
  X(float, gintensidad, 0.0f)                                                             \
  X(float, ggintensidad, 0.0f)                                                            \
  X(int, tiempoplimo, 0)    /* after these times each word draws a new strength */        \
  X(int, tiempodrevan, 0)                                                                 \
  X(int, tiempooskel, 0)                                                                  \
  X(int, posx, 0)           /* x of the first two words */                                \
  X(int, posgx, 0)          /* x of the third word */                                     \
  X(TChannel, canal3, AllocChannel()) /* the intro's own channel, for the neon sound */
INTROGAME_GLOBALES(NR_DECLARE)

void IniciarIntro();

void CargarIntro();
void aparecen();
// Each draws one word for the current frame and updates its flicker;
// they leave LIGHTBLEND and alpha 1.
void flashplimo();
void flashdrevan();
void flashoskel();
