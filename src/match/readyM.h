// SPDX-License-Identifier: Zlib
// The ready/start overlay that opens every match and then releases play.
#pragma once

#include "platform/platform.h"

// The sequence's globals and channels, each with its start value.
#define READYM_GLOBALES(X)                                                                \
  X(TChannel, canal1, AllocChannel()) /* the first word's beep */                          \
  X(TChannel, canal2, AllocChannel()) /* the second word's beep */                         \
  X(int, ReadyEstado, 1)   /* 0 wait, 1-3 ready grows/holds/shrinks, 4-6 start, 7 done */  \
  X(int, ReadyRender, 0)   /* 1 while the sequence runs */                                 \
  X(int, MitiempoPausa, 0) /* end of the initial wait */                                   \
  X(float, escala, 0.0f)   /* vertical scale of the word while it grows or shrinks */      \
  X(int, tempor, 0)        /* earliest time of the next grow or shrink step */             \
  X(int, CrearAviso, 0)    /* 1 once the current hold's deadline is set */                 \
  X(int, Mtime, 0)         /* end of the current hold */                                   \
  X(TImage, ImagenEfecto, nullptr) /* ready or start */
READYM_GLOBALES(NR_DECLARE)

void IniciarReadyM();

void IniciarReadyStar();
// One step per match frame, drawn over the waves.
void RenderReadyStar();
void LanzarREadyStar();
void TiempoPausa();
void iniciarReady();
void mantenerReady();
void cerrarReady();
