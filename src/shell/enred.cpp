// SPDX-License-Identifier: Zlib
#include "shell/enred.h"

#include "match/Treloj.h"
#include "match/partida.h"
#include "platform/image.h"
#include "shell/catalogo.h"
#include "shell/estado.h"
#include "shell/neonrally.h"

using nr::net::PadInput;
using nr::net::SimKey;

int MezclarMandos(const PadInput& p1, const PadInput& p2, SimKey* out, int max) {
  int n = 0;
  auto put = [&](int code, const PadInput& a, uint8_t abit, const PadInput* b, uint8_t bbit) {
    if (n >= max) return;
    SimKey k;
    k.code = code;
    k.held = (a.held & abit) != 0 || (b && (b->held & bbit) != 0);
    k.pressed = (a.pressed & abit) != 0 || (b && (b->pressed & bbit) != 0);
    out[n++] = k;
  };
  // With one player the arrows move the left paddle: the host's; the
  // joiner watches. With two, player 1 has Q and A, player 2 the arrows.
  const bool parejas = Nplayers == 2;
  put(KEY_Q, parejas ? p1 : PadInput{}, nr::net::kUp, nullptr, 0);
  put(KEY_A, parejas ? p1 : PadInput{}, nr::net::kDown, nullptr, 0);
  put(KEY_UP, parejas ? p2 : p1, nr::net::kUp, nullptr, 0);
  put(KEY_DOWN, parejas ? p2 : p1, nr::net::kDown, nullptr, 0);
  const bool pausa = seleccion == 3 && pausarjuego != 0;
  const PadInput* menu2 = pausa ? &p2 : nullptr;
  put(KEY_LEFT, p1, nr::net::kLeft, menu2, nr::net::kLeft);
  put(KEY_RIGHT, p1, nr::net::kRight, menu2, nr::net::kRight);
  put(KEY_SPACE, p1, nr::net::kFire, menu2, nr::net::kFire);
  put(KEY_ESCAPE, p1, nr::net::kPause, &p2, nr::net::kPause);
  return n;
}

void VolverAlTitulo() {
  iniciarRelojaCero();
  iniciarJuego();
  seleccion = 1;
}

void JugarEnRed() {
  nr::net::GameHooks hooks;
  hooks.state = &EstadoJuego();
  hooks.frame = FrameJuego;
  hooks.canStart = [] { return seleccion == 1 && salir == 0; };
  hooks.merge = MezclarMandos;
  hooks.backToTitle = VolverAlTitulo;
  hooks.font = letras.get();
  nr::net::SetGameHooks(std::move(hooks));
}
