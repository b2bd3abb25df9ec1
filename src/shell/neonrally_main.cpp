// SPDX-License-Identifier: Zlib
// neonrally: the game on the real display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sdl/automation.h"
#include "platform/net/session.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"
#include "shell/neonrally.h"

namespace {

// Printed whole for --help and appended to the unknown-option error. --exit-after-frames is left
// out on purpose.
const char kHelp[] =
    "usage: neonrally [--windowed] [--stats] [--renderer auto|gl|soft]\n"
    "                 [--host [PORT] | --join [HOST[:PORT]]] [--delay N]\n"
    "Neon Rally: two neon paddles, one ball.\n"
    "\n"
    "options:\n"
    "  --windowed     play in a resizable window instead of full screen\n"
    "  --stats        print frame pacing figures and the renderer on exit (online:\n"
    "                 round trip, corrections, stalls and bytes a second too)\n"
    "  --renderer auto|gl|soft\n"
    "                 draw with OpenGL (gl) or the game's own software renderer\n"
    "                 (soft); auto, the default, takes soft where OpenGL would\n"
    "                 itself draw in software\n"
    "  --host [PORT]  play online as player 1 (the left paddle): wait for player 2\n"
    "                 on UDP port PORT (7640 if not given)\n"
    "  --join [HOST[:PORT]]\n"
    "                 play online as player 2 (the right paddle) with the game\n"
    "                 hosted at HOST (a name or address; port 7640 if not given),\n"
    "                 or without HOST the first one found on this network\n"
    "  --delay N      online: frames (0 to 4, 1 if not given) your own input waits\n"
    "                 before it counts; a joiner takes the host's\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "keys (joystick 1 does the same with its stick and buttons):\n"
    "  LEFT, RIGHT    move in a menu (stick left, right)\n"
    "  SPACE          confirm, skip the intro, leave the winner screen (button 1)\n"
    "  UP, DOWN       one player: move your paddle (stick up, down)\n"
    "  Q, A           two players: player 1, the left paddle, up and down\n"
    "  UP, DOWN       two players: player 2, the right paddle (or joystick 2)\n"
    "  ESC            pause a match (button 2)\n"
    "\n"
    "online, each player moves their own paddle with UP, DOWN (or Q, A, or the\n"
    "stick); player 1's LEFT, RIGHT and SPACE drive the menus; either player's ESC\n"
    "pauses and either may answer the pause menu.\n"
    "\n"
    "to leave: ESC, then Back To Menu, then Exit Game; or close the window.\n";

// 1 to 999999, digits only.
bool PositiveNumber(const char* s) {
  // The length must be 1 to 6 and the first digit cannot be '0'. So "0" and "007" fail, "999999"
  // passes and "1000000" fails on length.
  const size_t n = std::strlen(s);
  if (n == 0 || n > 6 || s[0] == '0') return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

// Every argument is parsed before anything starts; a bad one returns 2. Then come the display
// check (1 if it fails), backend install, the optional online session (1 if it fails), and the
// game itself.
int main(int argc, char** argv) {
  nr::SdlOptions options;
  // Zero means the run has no frame limit.
  long exitAfterFrames = 0;
  bool online = false;
  // The --delay clash is checked after the loop, because --delay may come before --host or --join.
  bool delayGiven = false;
  nr::net::SessionOptions session;
  // A bad value or a clash says what is wrong in one line; only an option
  // nobody knows brings the help along.
  auto bad = [](const std::string& why) {
    std::fprintf(stderr, "neonrally: %s\n", why.c_str());
    return 2;
  };
  // Consumes the next argument by advancing i, whatever it looks like. "--delay --host" therefore
  // reports '--host' as a bad delay, and a flag given last gets nullptr.
  auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--windowed") {
      options.windowed = true;
    } else if (a == "--stats") {
      options.stats = true;
    } else if (a == "--renderer") {
      const char* v = value(i);
      if (!v) return bad("--renderer needs a value: auto, gl or soft");
      if (!nr::ParseRendererRequest(v, options.renderer))
        return bad(std::string("--renderer takes auto, gl or soft, not '") + v + "'");
    } else if (a == "--host" || a == "--join") {
      // A second online flag: "--host --host" reports a repeat, while "--join x --host" reports
      // the clash.
      if (online) {
        const bool host = session.role == nr::net::SessionOptions::kHost;
        if ((a == "--host") == host) return bad(a + " is given twice");
        return bad("--host and --join exclude each other: a game either hosts or joins");
      }
      online = true;
      if (a == "--host") {
        session.role = nr::net::SessionOptions::kHost;
        // The port is optional: a number right after it is one.
        if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
          if (!nr::net::ParsePort(argv[i + 1], session.port, false))
            return bad(std::string("--host takes a UDP port, 1 to 65535, not '") + argv[i + 1] + "'");
          ++i;
        }
      } else {
        session.role = nr::net::SessionOptions::kJoin;
        // Without a host (nothing, or another option next): the first one
        // found on the local network.
        std::string why;
        // Thanks to &&, value(i) consumes the next argument only when it does not start with '-'.
        // So "--join --delay 2" searches the local network.
        if (i + 1 < argc && argv[i + 1][0] != '-' &&
            !nr::net::ParseAddress(value(i), session.address, session.port, why))
          return bad("--join takes HOST[:PORT]: " + why);
      }
    } else if (a == "--delay") {
      const char* v = value(i);
      if (!v) return bad("--delay needs a number of frames, 0 to 4");
      if (!nr::net::ParseDelay(v, session.delay))
        return bad(std::string("--delay takes 0 to 4 frames, not '") + v + "'");
      delayGiven = true;
    } else if (a == "--exit-after-frames") {
      // Not in the help: for timing the start-up.
      const char* v = value(i);
      if (!v || !PositiveNumber(v)) return bad("--exit-after-frames takes 1 to 999999 frames");
      // Six digits at most, so strtol cannot overflow a long.
      exitAfterFrames = std::strtol(v, nullptr, 10);
    } else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--version" || a == "-V") {
      std::printf("neonrally %s\n", NR_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "neonrally: unknown option '%s'\n%s", a.c_str(), kHelp);
      return 2;
    }
  }

  // Checked after the loop, so the order of --delay and --host or --join does not matter.
  if (delayGiven && !online) return bad("--delay needs --host or --join");

  // Created before it is installed, so video can be tried first and a missing display reported
  // before NeonRallyMain decodes any picture.
  auto backend = std::make_unique<nr::SdlBackend>(options);
  // Fail before decoding anything when there is no display to play on.
  std::string error;
  if (!backend->initVideo(error)) {
    std::fprintf(stderr, "neonrally: no display: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<nr::ExitAfterFrames> exitAfter;
  // The observer is set only when a limit was given; exitAfter owns it for the rest of main.
  if (exitAfterFrames > 0) {
    exitAfter = std::make_unique<nr::ExitAfterFrames>(*backend, exitAfterFrames);
    nr::SetFrameObserver(exitAfter.get());
  }
  // The reference is taken before the move, because after the move backend is empty while the
  // object lives on in the platform.
  nr::SdlBackend& sdl = *backend;  // installed below, alive until UninstallBackend
  nr::InstallBackend(std::move(backend));
  if (online) {
    // One --stats flag covers both the frame figures and the online figures.
    session.stats = options.stats;
    if (!nr::net::StartSession(session, error)) {
      std::fprintf(stderr, "neonrally: %s\n", error.c_str());
      // Uninstalled before returning 1, so a failed session does not leave the installed backend
      // behind.
      nr::UninstallBackend();
      return 1;
    }
    // The host prints the port the session reports, not session.port, which can still be the
    // default.
    if (session.role == nr::net::SessionOptions::kHost)
      std::fprintf(stderr, "neonrally: waiting for player 2 on UDP port %u\n", nr::net::SessionPort());
    else if (session.address.empty())
      std::fprintf(stderr, "neonrally: looking for a game on this network, UDP port %u\n", session.port);
    else
      std::fprintf(stderr, "neonrally: connecting to %s port %u\n", session.address.c_str(), session.port);
  }
  // Runs the whole game and returns its exit status.
  const int status = NeonRallyMain();
  // The process ends now: the window, the audio and SDL close before the
  // statics go, but what only the process's end undoes is left to it.
  sdl.closeForExit();
  // Runs after closeForExit, so the backend leaves the platform only once the window and audio are
  // closed.
  nr::UninstallBackend();
  return status;
}
