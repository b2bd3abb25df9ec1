// SPDX-License-Identifier: Zlib
// The game's entry in a page: the page calls nr_web_run after the player's
// first click or key (sound may only start then) and again for "play again".
#include <emscripten.h>

#include <memory>

#include "platform/runtime.h"
#include "platform/web/backend.h"
#include "shell/neonrally.h"

extern "C" EMSCRIPTEN_KEEPALIVE int nr_web_run() {
  nr::InstallBackend(std::make_unique<nr::WebBackend>());
  // Every start resets every unit of the game, as a test process relies on.
  const int status = NeonRallyMain();
  nr::UninstallBackend();
  return status;
}
