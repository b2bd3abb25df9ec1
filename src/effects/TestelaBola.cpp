// SPDX-License-Identifier: Zlib
#include "effects/TestelaBola.h"

#include "platform/platform.h"
#include "shell/catalogo.h"

// IniciarEstela puts the three trail arrays back to their start values. A match still has to call
// IniciarNodosEnergia to park the nodes off screen and rebuild the scales.
TESTELABOLA_GLOBALES(NR_DEFINE)

void IniciarEstela() { TESTELABOLA_GLOBALES(NR_RESET) }

namespace {

constexpr int kAparcado = -30;  // wholly off screen, even at scale 1
constexpr float kPasoEscala = 0.05f;
constexpr float kAlphaEstela = 0.2f;

}  // namespace

// The trail starts as twenty orbs parked at (-30, -30). Each update then pushes one real position
// in, so it takes twenty updates before every orb follows the ball.
void IniciarNodosEnergia(float, float) {
  pposx.fill(kAparcado);
  pposy.fill(kAparcado);
  EstablecerEscala();
}

// From a running single-precision value, so the last scale is about 0.05,
// not exactly.
void EstablecerEscala() {
  float escalaNodo = 1.0f;
  ppesc[0] = escalaNodo;
  // Index i gets 1 minus 0.05 times i, accumulated in float. Index 10 is therefore about 0.5 and
  // index 19 about 0.05.
  for (int i = 1; i < kNodosEnergia; ++i) {
    escalaNodo = escalaNodo - kPasoEscala;
    ppesc[static_cast<size_t>(i)] = escalaNodo;
  }
}

void UpdateNodosEnergia(float posicionNodosx, float posicionNodosY) {
  // The copy runs from the oldest slot down to the newest, so each slot reads its neighbour before
  // that neighbour is overwritten. Whatever was in slot 19 is dropped.
  for (int i = kNodosEnergia - 1; i >= 1; --i) {
    pposx[static_cast<size_t>(i)] = pposx[static_cast<size_t>(i - 1)];
    pposy[static_cast<size_t>(i)] = pposy[static_cast<size_t>(i - 1)];
  }
  pposx[0] = Truncar(posicionNodosx);
  pposy[0] = Truncar(posicionNodosY);
}

void RenderNodosEnergia() {
  SetBlend(LIGHTBLEND);
  SetAlpha(kAlphaEstela);
  // Orbs are drawn newest (largest) first, so the older, smaller ones land on top.
  for (int i = 0; i < kNodosEnergia; ++i) {
    // The handle sits at the image centre, so each orb is centred on its stored position and
    // shrinks about it. An odd width is halved downwards by the integer division.
    SetImageHandle(energiaesfera, static_cast<float>(ImageWidth(energiaesfera) / 2),
                   static_cast<float>(ImageHeight(energiaesfera) / 2));
    const float s = ppesc[static_cast<size_t>(i)];
    SetScale(s, s);
    DrawImage(energiaesfera, static_cast<float>(pposx[static_cast<size_t>(i)]),
              static_cast<float>(pposy[static_cast<size_t>(i)]), 0);
  }
  SetScale(1, 1);
  SetAlpha(1);
  SetBlend(ALPHABLEND);
}
