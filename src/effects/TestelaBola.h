// SPDX-License-Identifier: Zlib
// The ball's trail: the centres of its last 20 positions, drawn as shrinking
// additive orbs.
#pragma once

#include <array>

#include "platform/platform.h"

constexpr int kNodosEnergia = 20;
using NodosEnergia = std::array<int, kNodosEnergia>;
using EscalasEnergia = std::array<float, kNodosEnergia>;

// The trail's arrays, index 0 the newest, with their start values (matches
// park the nodes off screen with IniciarNodosEnergia).
#define TESTELABOLA_GLOBALES(X)        \
  X(NodosEnergia, pposx, NodosEnergia{}) \
  X(NodosEnergia, pposy, NodosEnergia{}) \
  X(EscalasEnergia, ppesc, EscalasEnergia{})
TESTELABOLA_GLOBALES(NR_DECLARE)

void IniciarEstela();

// The arguments are not used: every node is parked off screen.
void IniciarNodosEnergia(float posicionNodosx, float posicionNodosY);
void EstablecerEscala();
void UpdateNodosEnergia(float posicionNodosx, float posicionNodosY);
void RenderNodosEnergia();
