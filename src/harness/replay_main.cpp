// SPDX-License-Identifier: Zlib
// neonrally-replay: the whole game on the headless backend, driven by a
// script of input events, writing a trace and chosen frames' pictures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "match/Tball.h"
#include "harness/replay.h"
#include "shell/neonrally.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Test hooks, not in the usage: another program version in an online
  // handshake, and a nudge to this side's ball at one frame (a desync).
  std::string pretendVersion;
  long nudgeFrame = -1;
  for (size_t i = 0; i + 1 < args.size();) {
    if (args[i] == "--pretend-version") pretendVersion = args[i + 1];
    else if (args[i] == "--nudge-ball") nudgeFrame = std::atol(args[i + 1].c_str());
    else {
      ++i;
      continue;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
  }
  nr::ReplayOptions options;
  std::string error;
  if (!nr::ParseReplayArgs(args, options, error)) {
    std::fprintf(stderr, "neonrally-replay: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: neonrally-replay [--input FILE] [--frames N] [--trace FILE|-]\n"
                 "       [--trace-only KINDS] [--shot N:FILE.png]... [--joysticks N]\n"
                 "       [--renderer soft|gl] [--audio FILE.wav]\n"
                 "       [--host PORT | --join HOST[:PORT]] [--delay N] [--realtime] [--record FILE]\n");
    return 2;
  }
  options.session.version = pretendVersion;
  if (nudgeFrame >= 0)
    options.frameFault = [nudgeFrame](long frame) {
      if (frame == nudgeFrame && pelota) pelota->bx += 3;
    };
  RegistrarEstadoTraza();
  nr::ReplayResult result = nr::RunReplay(options, NeonRallyMain);
  if (options.online) {
    const nr::net::SessionStats& st = result.session;
    std::fprintf(stderr,
                 "session: %ld frames live, %ld confirmed (the last %ld), %ld rollbacks, %ld frames run again, deepest %d, "
                 "%ld stalls, %llu bytes sent, %llu received\n",
                 st.liveFrames, st.confirmed, st.lastConfirmed, st.rollbacks, st.resimulated, st.deepest, st.stalls,
                 static_cast<unsigned long long>(st.bytesSent), static_cast<unsigned long long>(st.bytesReceived));
  }
  if (!result.error.empty()) {
    std::fprintf(stderr, "neonrally-replay: %s\n", result.error.c_str());
    return 1;
  }
  return 0;
}
