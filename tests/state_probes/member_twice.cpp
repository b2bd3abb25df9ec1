// SPDX-License-Identifier: Zlib
// A member named twice, another left off, so that the count still agrees:
// this must not compile.
#define NR_PROBE_MISSING
#define NR_PROBE_TWICE
#include "campos.h"

PRUEBA_GLOBALES(NR_DEFINE)

void ProbeRegistrar(nr::StateRegistry& r) { RegistrarPrueba(r); }
