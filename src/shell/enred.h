// SPDX-License-Identifier: Zlib
// The game's side of an online match: how the two players' controls become
// the keys a frame reads, and where a session begins and ends.
#pragma once

#include <cstdint>

#include "platform/net/session.h"

// This machine's player's pad: UP or Q or the stick up is up, DOWN or A or
// the stick down is down, LEFT/RIGHT or the stick sideways, SPACE or the
// first button fires, ESC or the second pauses. A stick pushed home counts
// as pressed the frame it gets there; `palanca` keeps where it stood.
nr::net::PadInput LeerMando(const nr::net::LocalControls& mandos, uint8_t& palanca);

// Player 1 is the host (the left paddle), player 2 the joiner (the right).
// Each moves their paddle with their own UP/DOWN (or Q/A or stick); the
// host's LEFT, RIGHT and SPACE drive the menus; either's ESC pauses and,
// once paused, either may answer the pause menu.
int MezclarMandos(const nr::net::PadInput& p1, const nr::net::PadInput& p2, nr::net::SimKey* out, int max);

// Whether an online match is being played: the title then offers two
// players only and shows no local keys (each player has their own).
bool PartidaEnRed();

// After a session ends: the title screen, as Back To Menu leaves it.
void VolverAlTitulo();

// Hands the session what it needs of the game; nothing happens without one.
void JugarEnRed();
