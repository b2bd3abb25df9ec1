// SPDX-License-Identifier: Zlib
#include "shell/enred.h"

#include "match/Treloj.h"
#include "match/partida.h"
#include "menus/Tmenu.h"
#include "platform/image.h"
#include "shell/catalogo.h"
#include "shell/estado.h"
#include "shell/neonrally.h"

using nr::net::LocalControls;
using nr::net::PadInput;
using nr::net::SimKey;

PadInput LeerMando(const LocalControls& mandos, uint8_t& palanca) {
  auto held = [&](int k) { return mandos.held[static_cast<size_t>(k)]; };
  auto hit = [&](int k) { return mandos.hit[static_cast<size_t>(k)]; };
  PadInput p;
  auto put = [&](uint8_t bit, bool isHeld, bool wasPressed) {
    if (isHeld) p.held |= bit;
    if (wasPressed) p.pressed |= bit;
  };
  // The stick at full deflection, as the game reads it.
  const int jx = mandos.stickX, jy = mandos.stickY;
  put(nr::net::kUp, held(KEY_UP) || held(KEY_Q) || jy <= -32767, hit(KEY_UP) || hit(KEY_Q));
  put(nr::net::kDown, held(KEY_DOWN) || held(KEY_A) || jy >= 32767, hit(KEY_DOWN) || hit(KEY_A));
  put(nr::net::kLeft, held(KEY_LEFT) || jx <= -32767, hit(KEY_LEFT));
  put(nr::net::kRight, held(KEY_RIGHT) || jx >= 32767, hit(KEY_RIGHT));
  put(nr::net::kFire, held(KEY_SPACE) || mandos.button[0], hit(KEY_SPACE) || mandos.buttonHit[0]);
  put(nr::net::kPause, held(KEY_ESCAPE) || mandos.button[1], hit(KEY_ESCAPE) || mandos.buttonHit[1]);
  const uint8_t ahora = static_cast<uint8_t>((jy <= -32767 ? nr::net::kUp : 0) | (jy >= 32767 ? nr::net::kDown : 0) |
                                             (jx <= -32767 ? nr::net::kLeft : 0) | (jx >= 32767 ? nr::net::kRight : 0));
  p.pressed |= static_cast<uint8_t>(ahora & ~palanca);
  palanca = ahora;
  return p;
}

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
  // On the title the match to choose is for two: the highlight goes to
  // 2 PLAYERS by itself and never back to 1 PLAYER, which cannot be chosen.
  // Done with the keys, so that a record of the session replays it alone.
  const int opcion = seleccion == 1 && Mimenu ? Mimenu->opcion : 0;
  const PadInput ninguno, derecha{nr::net::kRight, nr::net::kRight};
  put(KEY_LEFT, opcion == 2 ? ninguno : p1, nr::net::kLeft, menu2, nr::net::kLeft);
  put(KEY_RIGHT, opcion == 1 ? derecha : opcion == 3 ? ninguno : p1, nr::net::kRight, menu2, nr::net::kRight);
  put(KEY_SPACE, opcion == 1 ? ninguno : p1, nr::net::kFire, menu2, nr::net::kFire);
  put(KEY_ESCAPE, p1, nr::net::kPause, &p2, nr::net::kPause);
  return n;
}

bool PartidaEnRed() { return nr::net::SessionLive(); }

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
  hooks.capture = LeerMando;
  hooks.merge = MezclarMandos;
  hooks.backToTitle = VolverAlTitulo;
  hooks.font = letras.get();
  nr::net::SetGameHooks(std::move(hooks));
}
