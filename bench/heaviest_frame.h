// SPDX-License-Identifier: Zlib
// A frame observer that keeps the frame whose draws cover the most screen
// area, and the frame before it: the rasterizer's and the presentation's
// benchmarks both time it.
#pragma once

#include <string>
#include <vector>

#include "harness/replay.h"
#include "platform/backend.h"
#include "platform/render/geometry.h"
#include "platform/runtime.h"
#include "shell/neonrally.h"

namespace bench {

class HeaviestFrame final : public nr::FrameObserver {
 public:
  void beforePresent(long, const std::vector<nr::DrawCmd>& commands) override {
    double area = 0;
    for (const nr::DrawCmd& c : commands) {
      if (!c.image) continue;
      const nr::DrawQuad q = nr::ResolveQuad(c);
      if (!q.empty()) area += (q.x1 - q.x0) * (q.y1 - q.y0);
    }
    if (area > best) {
      best = area;
      frame = commands;
      before = last;
    }
    last = commands;
  }
  void afterPresent(long) override {}
  double best = 0;
  std::vector<nr::DrawCmd> frame;
  std::vector<nr::DrawCmd> before;  // the frame presented just before it
  std::vector<nr::DrawCmd> last;
};

// The heaviest frame of a match and the one before it, found once for the
// whole run (900 frames: the intro skipped, one player to 7, then the ball
// followed for a while); the pictures outlive the replay in the program's
// catalogue.
inline const HeaviestFrame& MatchHeaviest() {
  static HeaviestFrame h;
  if (h.frame.empty()) {
    nr::ReplayOptions o;
    std::string error;
    nr::ParseInputScript("30 tap SPACE\n120 tap SPACE\n140 tap SPACE\n", o.events, error);
    o.frames = 900;
    RegistrarEstadoTraza();
    nr::RunReplay(o, NeonRallyMain, &h);
  }
  return h;
}

}  // namespace bench
