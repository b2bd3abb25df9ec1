// SPDX-License-Identifier: Zlib
// Game code that reaches past the platform: this must not compile.
#include <SDL.h>

#include "platform/platform.h"

int BoundaryProbe() { return static_cast<int>(SDL_GetTicks()) + MilliSecs(); }
