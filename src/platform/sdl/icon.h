// SPDX-License-Identifier: Zlib
// The game's icon on its window, for the taskbar and the window switcher.
#pragma once

struct SDL_Window;

namespace nr {

// Puts the 64-pixel desktop icon on `window`; nothing when it cannot.
void SetWindowIcon(SDL_Window* window);

}  // namespace nr
