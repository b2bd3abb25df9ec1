// SPDX-License-Identifier: Zlib
// The two paddles: the left one always player 1's, the right one player 2's
// or the computer's, as Nplayers says every frame.
#pragma once

#include <memory>

#include "platform/platform.h"

class TRaqueta1 {
 public:
  TRaqueta1();
  void iniciar();
  void update();
  void render();

  float y;  // top edge
  float x;  // left edge
  TImage img;
  TImage glow;

  template <class F>
  static constexpr void campos(F&& f) {
    f("y", &TRaqueta1::y);
    f("x", &TRaqueta1::x);
    f("img", &TRaqueta1::img);
    f("glow", &TRaqueta1::glow);
  }
};

class TRaqueta2 {
 public:
  TRaqueta2();
  void iniciar();
  void inteligencia();  // the computer's move, one-player matches only
  void update();
  void render();

  float y;
  float x;
  TImage img2;
  TImage glow;

  template <class F>
  static constexpr void campos(F&& f) {
    f("y", &TRaqueta2::y);
    f("x", &TRaqueta2::x);
    f("img2", &TRaqueta2::img2);
    f("glow", &TRaqueta2::glow);
  }
};

// Both paddles, created at start-up.
#define TRAQUETA_GLOBALES(X)                    \
  X(std::unique_ptr<TRaqueta1>, raqueta1, nullptr) \
  X(std::unique_ptr<TRaqueta2>, raqueta2, nullptr)
TRAQUETA_GLOBALES(NR_DECLARE)

void IniciarRaquetas();
