// SPDX-License-Identifier: Zlib
// The pause menu over a match, and the winner screen after one.
#pragma once

#include <memory>

#include "platform/platform.h"

class Tpausar {
 public:
  Tpausar();
  void dibujarNivelPrincipal();
  void NivelSeleccionado();
  void update();

  int opcion;  // 1 = Back To Menu, 2 = Continue Game
  int pausa;   // left and right are ignored until the clock is past this

  template <class F>
  static constexpr void campos(F&& f) {
    f("opcion", &Tpausar::opcion);
    f("pausa", &Tpausar::pausa);
  }
};

// Created at start-up, after the intro.
#define TPAUSAR_GLOBALES(X) X(std::unique_ptr<Tpausar>, continuar, nullptr)
TPAUSAR_GLOBALES(NR_DECLARE)

void IniciarPausa();

// One winner-screen frame (screen state 4), then its exit test.
void Ganador();
void SalidaGanador();
