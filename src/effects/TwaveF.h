// SPDX-License-Identifier: Zlib
// Bursts of three expanding waves where the ball strikes something.
#pragma once

#include <memory>

#include "platform/platform.h"

class LanzarOnda {
 public:
  float x;  // centre
  float y;
  int frame;  // next frame to draw, 0 ... 24
  TImage imagen;
  TImage glow;

  template <class F>
  static constexpr void campos(F&& f) {
    f("x", &LanzarOnda::x);
    f("y", &LanzarOnda::y);
    f("frame", &LanzarOnda::frame);
    f("imagen", &LanzarOnda::imagen);
    f("glow", &LanzarOnda::glow);
  }

  // A colour index outside 1 ... 4 has no pictures: no wave is made.
  static void crear(float posxx, float posyy, int micolor);
  // Draws every live wave once, oldest first, and retires those done.
  static void Actualizar();
};

// The live waves and the burst trigger, each with its start value.
#define TWAVEF_GLOBALES(X)                                                                   \
  X(TListRef<LanzarOnda>, ListaO, CreateList<LanzarOnda>())                                  \
  X(int, lanzando, 0)     /* 1 while a burst is under way */                                 \
  X(int, ondatiempo, 0)   /* the next wave of a burst waits until the clock passes this */   \
  X(int, ondatiempo2, 0)  /* waves launched in the current burst */                          \
  X(float, PelotazoX, 0.0f) /* centre and colour of the burst, written by the ball */        \
  X(float, PelotazoY, 0.0f)                                                                  \
  X(float, PelotazoC, 0.0f)
TWAVEF_GLOBALES(NR_DECLARE)

void IniciarOndas();

void ActivarOnda();
// At most one wave per call; called once per match frame.
void ChorroOndas();
void CrearOndaExpansiva(float posicionX, float posicionY, int coloronda);
void RenderOnda();
