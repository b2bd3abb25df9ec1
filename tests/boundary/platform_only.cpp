// SPDX-License-Identifier: Zlib
// Game code as it should be: the platform's own header and nothing behind it.
// Compiled with the game's settings beside sdl_in_game.cpp, so that the other
// probe's failure can only come from its SDL include.
#include "platform/platform.h"

int BoundaryProbe() { return MilliSecs(); }
