// SPDX-License-Identifier: Zlib
// The match-length menu: 7, 15, 21, no limit, Back To Menu.
#pragma once

#include <memory>

#include "platform/platform.h"

class Tminivel {
 public:
  Tminivel();
  void dibujarNivelPrincipal();
  void NivelSeleccionado();
  void update();

  int opcion;  // 1 = 7, 2 = 15, 3 = 21, 4 = no limit, 5 = Back To Menu
  int pausa;

  template <class F>
  static constexpr void campos(F&& f) {
    f("opcion", &Tminivel::opcion);
    f("pausa", &Tminivel::pausa);
  }
};

// Created at start-up, after the intro.
#define TMINIVEL_GLOBALES(X) X(std::unique_ptr<Tminivel>, Minivel, nullptr)
TMINIVEL_GLOBALES(NR_DECLARE)

void IniciarMinivel();
