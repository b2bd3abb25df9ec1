// SPDX-License-Identifier: Zlib
// A member left off the list: this must not compile.
#define NR_PROBE_MISSING
#include "campos.h"

PRUEBA_GLOBALES(NR_DEFINE)

void ProbeRegistrar(nr::StateRegistry& r) { RegistrarPrueba(r); }
