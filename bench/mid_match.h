// SPDX-License-Identifier: Zlib
// The game a few seconds into a match, with a burst of waves under way: the
// state the state and online benchmarks measure.
#pragma once

#include <memory>

#include "effects/TwaveF.h"
#include "match/partida.h"
#include "harness/headless.h"
#include "platform/runtime.h"
#include "shell/neonrally.h"

namespace bench {

inline void EnMitadDeUnaPartida(int jugadores = 1) {
  nr::InstallBackend(std::make_unique<nr::HeadlessBackend>());
  CargarJuego();
  AbrirJuego();
  CrearObjetos();
  iniciarJuego();
  Nplayers = jugadores;
  seleccion = 3;
  for (int f = 0; f < 600; ++f) FrameJuego();
  for (int k = 0; k < 4; ++k) LanzarOnda::crear(100.0f + 90.0f * static_cast<float>(k), 240, 1 + k);
}

}  // namespace bench
