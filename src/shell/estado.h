// SPDX-License-Identifier: Zlib
// Where the game's state lives and who resets it: every unit owns its
// globals (an X-list in its header, each global with its start value) and
// offers a reset; this unit calls those resets in start-up order and
// registers every unit's state, with the platform's, as one value.
#pragma once

#include "platform/platform.h"

// Every unit's state to its start values: the containers and channels first
// (star lists, waves, trail, ready/start channels, the intro's channel),
// then every other global and single instance (none exists yet).
void IniciarEstado();

// The game's whole state (registered once per process), for saving,
// restoring, hashing and the trace's state record. A saved value stands for
// the game between two frames of the main loop (FrameJuego); the logo intro
// runs loops of its own, whose place in them is not state.
nr::StateRegistry& EstadoJuego();
