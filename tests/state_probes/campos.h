// SPDX-License-Identifier: Zlib
// A small class registered whole, as a list member and as a single instance;
// the probes beside this file build it with its campos list complete, with a
// member left off, and with a member named twice.
#pragma once

#include <memory>

#include "platform/platform.h"

class Tprueba {
 public:
  float x = 0;
  int vidas = 0;
  TImage img;

  template <class F>
  static constexpr void campos(F&& f) {
    f("x", &Tprueba::x);
#ifndef NR_PROBE_MISSING
    f("vidas", &Tprueba::vidas);
#endif
#ifdef NR_PROBE_TWICE
    f("x2", &Tprueba::x);
#endif
    f("img", &Tprueba::img);
  }
};

#define PRUEBA_GLOBALES(X)                                 \
  X(TListRef<Tprueba>, ListaPrueba, CreateList<Tprueba>()) \
  X(std::unique_ptr<Tprueba>, prueba, nullptr)
PRUEBA_GLOBALES(NR_DECLARE)

inline void RegistrarPrueba(nr::StateRegistry& r) { r.addGlobals({PRUEBA_GLOBALES(NR_REGISTER)}); }
