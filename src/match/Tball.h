// SPDX-License-Identifier: Zlib
// The ball: movement with drift, pixel-exact paddle hits, wall bounces,
// goals and the serve.
#pragma once

#include <memory>

#include "platform/platform.h"

class Tball {
 public:
  Tball();
  void iniciar();
  void update();
  void render();

  float bx;  // left edge of the 25 x 25 cell
  float by;  // top edge
  float sx;
  float sy;
  TImage img;
  TImage glow;
  float azarx;  // drift added to every move, drawn afresh at each paddle hit
  float azary;
  float incremento;  // speed step, +0.02 per paddle hit, at most 5
  int ballframe;
  int timeframe;
  int dirframe;

  template <class F>
  static constexpr void campos(F&& f) {
    f("bx", &Tball::bx);
    f("by", &Tball::by);
    f("sx", &Tball::sx);
    f("sy", &Tball::sy);
    f("incremento", &Tball::incremento);
    f("img", &Tball::img);
    f("glow", &Tball::glow);
    f("azarx", &Tball::azarx);
    f("azary", &Tball::azary);
    f("ballframe", &Tball::ballframe);
    f("timeframe", &Tball::timeframe);
    f("dirframe", &Tball::dirframe);
  }
};

// The ball and its hit flags, each with its start value; nothing resets the
// flags during a run.
#define TBALL_GLOBALES(X)                                                                   \
  X(std::unique_ptr<Tball>, pelota, nullptr) /* created at start-up */                     \
  X(int, horizontal, 0) /* the last paddle hit met a centre band: flatten the next */      \
  X(int, daleangulo, 0) /* a flattened hit happened: the one-time steepening is armed */   \
  X(int, acambiar, 0)   /* paddle hits since start-up */
TBALL_GLOBALES(NR_DECLARE)

void IniciarBola();
