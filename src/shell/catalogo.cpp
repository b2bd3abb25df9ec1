// SPDX-License-Identifier: Zlib
#include "shell/catalogo.h"

// Each catalogue entry becomes one TImage definition here, matching the extern declarations that
// the header expands from the same list.
#define NR_CATALOGO_DEFINIR(global, nombre, ancho, alto, celdas) TImage global;
CATALOGO_IMAGENES(NR_CATALOGO_DEFINIR)
#undef NR_CATALOGO_DEFINIR

std::span<const EntradaImagen> CatalogoImagenes() {
#define NR_CATALOGO_ENTRADA(global, nombre, ancho, alto, celdas) {&global, nombre, ancho, alto, celdas},
  // The table is built once, on the first call, in list order. That order is how the saved state
  // finds a picture by its index.
  static const EntradaImagen kImagenes[] = {CATALOGO_IMAGENES(NR_CATALOGO_ENTRADA)};
#undef NR_CATALOGO_ENTRADA
  return kImagenes;
}

void CargarImagenes() {
  // An entry with zero cells loads as a single picture. Any other is cut into that many cells of
  // celdaAncho by celdaAlto, from cell 0; superpelota, for example, gives ten 25 x 25 cells.
  for (const EntradaImagen& e : CatalogoImagenes()) {
    *e.global = e.celdas ? LoadAnimImage(e.nombre, e.celdaAncho, e.celdaAlto, 0, e.celdas, -1)
                         : LoadImage(e.nombre, -1);
  }
}
