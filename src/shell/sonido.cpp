// SPDX-License-Identifier: Zlib
#include "shell/sonido.h"

// One TSound per catalogue entry, matching the header's extern declarations.
#define NR_SONIDO_DEFINIR(global, nombre) TSound global;
CATALOGO_SONIDOS(NR_SONIDO_DEFINIR)
#undef NR_SONIDO_DEFINIR

std::span<const EntradaSonido> CatalogoSonidos() {
#define NR_SONIDO_ENTRADA(global, nombre) {&global, nombre},
  // Built once, in list order; the saved state names a sound by its index here.
  static const EntradaSonido kSonidos[] = {CATALOGO_SONIDOS(NR_SONIDO_ENTRADA)};
#undef NR_SONIDO_ENTRADA
  return kSonidos;
}

void CargarSonidos() {
  for (const EntradaSonido& e : CatalogoSonidos()) *e.global = LoadSound(e.nombre, 0);
}
