// SPDX-License-Identifier: Zlib
// Every sound of the game, embedded and decoded once at start-up.
#pragma once

#include <span>

#include "platform/platform.h"

// The one list of sounds: global and embedded file. The saved game state
// names a sound by its index here.
#define CATALOGO_SONIDOS(X)      \
  X(menus, "sfx/menu.wav")       \
  X(enter, "sfx/enter.wav")      \
  X(ping, "sfx2/ping.wav")       \
  X(pong, "sfx2/pong.wav")       \
  X(rebote, "sfx2/rebote.wav")   \
  X(gol, "sfx2/gol.wav")         \
  X(beep, "sfx2/bonus3.wav")     \
  X(neon, "sfx2/neon.wav")

#define NR_SONIDO_DECLARAR(global, nombre) extern TSound global;
CATALOGO_SONIDOS(NR_SONIDO_DECLARAR)
#undef NR_SONIDO_DECLARAR

struct EntradaSonido {
  TSound* global;
  const char* nombre;
};

// CATALOGO_SONIDOS as a table, in its order.
std::span<const EntradaSonido> CatalogoSonidos();

void CargarSonidos();
