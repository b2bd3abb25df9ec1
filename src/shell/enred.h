// SPDX-License-Identifier: Zlib
// The game's side of an online match: how the two players' controls become
// the keys a frame reads, and where a session begins and ends.
#pragma once

#include "platform/net/session.h"

// Player 1 is the host (the left paddle), player 2 the joiner (the right).
// Each moves their paddle with their own UP/DOWN (or Q/A or stick); the
// host's LEFT, RIGHT and SPACE drive the menus; either's ESC pauses and,
// once paused, either may answer the pause menu.
int MezclarMandos(const nr::net::PadInput& p1, const nr::net::PadInput& p2, nr::net::SimKey* out, int max);

// After a session ends: the title screen, as Back To Menu leaves it.
void VolverAlTitulo();

// Hands the session what it needs of the game; nothing happens without one.
void JugarEnRed();
