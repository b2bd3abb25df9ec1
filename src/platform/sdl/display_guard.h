// SPDX-License-Identifier: Zlib
// A display that goes away (the X server ends, the session logs out) ends
// the game at once: one line on standard error and exit status 1, with no
// teardown, since every call on a dead connection would block or fail.
#pragma once

struct SDL_Window;

namespace nr {

// Installs the guard for the X connection `window` lives on; after SDL and
// OpenGL have set up their own handlers, which it replaces. Nothing on
// other window systems.
void GuardDisplayConnection(SDL_Window* window);

}  // namespace nr
