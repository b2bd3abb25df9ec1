// SPDX-License-Identifier: Zlib
// Every member on the list: this must compile.
#include "campos.h"

PRUEBA_GLOBALES(NR_DEFINE)

void ProbeRegistrar(nr::StateRegistry& r) { RegistrarPrueba(r); }
