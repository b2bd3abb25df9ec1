// SPDX-License-Identifier: Zlib
// The whole program: start-up, the logo intro, the main loop and the exit.
// Runs on whichever platform backend is installed; returns the exit status.
#pragma once

#include "platform/platform.h"

// The shell's globals, each with its start value.
#define NEONRALLY_GLOBALES(X)                                                              \
  X(int, seleccion, 1)  /* 1 main menu, 2 match-length menu, 3 match, 4 winner screen */ \
  X(int, salir, 0)      /* exit request of the main loop */                              \
  X(int, Njoysticks, 0) /* joysticks found at start-up; nothing reads it afterwards */
NEONRALLY_GLOBALES(NR_DECLARE)

void IniciarNeonRally();

// Start-up, in the order the program runs it:
void CargarJuego();    // pictures, sounds, every unit's start values, the star layers
void AbrirJuego();     // joysticks counted (and opened), display, pointer hidden
// (the logo intro, CargarIntro, runs here)
void CrearObjetos();   // Mimenu, Minivel, raqueta1, raqueta2, pelota, continuar
void ArrancarJuego();  // all of the above, intro included

// One pass of the main loop: clear, the current screen state's frame, present.
void FrameJuego();
// After the loop: the last picture held 800 ms, the display closed.
void TerminarJuego();

// The whole program: start-up, frames while salir is 0, the exit.
int NeonRallyMain();

// The replay trace records the game's whole state each frame: its state
// record and its hash.
void RegistrarEstadoTraza();
