// SPDX-License-Identifier: Zlib
#include "match/readyM.h"

#include "match/partida.h"
#include "shell/catalogo.h"
#include "shell/sonido.h"

READYM_GLOBALES(NR_DEFINE)

void IniciarReadyM() { READYM_GLOBALES(NR_RESET) }

namespace {

// Single precision on purpose: ten steps of 0.1f overshoot 1 and undershoot
// 0, which is what ends every grow and every shrink on its tenth step.
constexpr float kPasoEscala = 0.1f;
// The sequence waits 800 ms after IniciarReadyStar before the first word starts to grow.
constexpr int kEsperaInicial = 800;
// Each step needs a frame that sees the clock past tempor, so a grow takes at least ten frames and
// at least about 150 ms.
constexpr int kPasoCrecer = 15;
// Shrinking reuses tempor, so its first step waits until the deadline left by the last grow step
// has passed.
constexpr int kPasoEncoger = 8;
// Each word holds at full size for this long once its hold begins.
constexpr int kMantener = 1000;

// Both pictures are centred on 320, 240 using half of ready's size, even while start is showing.
// The blend is left at LIGHTBLEND and the scale as set, for whatever draws next.
void DibujarAviso(bool escalar) {
  // 3 is clamped to fully opaque.
  SetAlpha(3);
  if (escalar) SetScale(1, escala);
  const float hx = static_cast<float>(ImageWidth(ready) / 2);
  const float hy = static_cast<float>(ImageHeight(ready) / 2);
  SetImageHandle(ImagenEfecto, hx, hy);
  DrawImage(ImagenEfecto, 320, 240, 0);
  SetImageHandle(glowm, hx, hy);
  SetBlend(LIGHTBLEND);
  DrawImage(glowm, 320, 240, 0);
  SetImageHandle(glowm, hx, hy);
  DrawImage(glowm, 320, 240, 0);
}

// The current picture tells the phase, so one grow, hold and shrink path serves both words.
bool FaseReady() { return ImagenEfecto == ready; }

}  // namespace

// CrearAviso 0 makes the first hold set its own deadline.
void IniciarReadyStar() {
  MitiempoPausa = MilliSecs() + kEsperaInicial;
  escala = 0.0f;
  ReadyEstado = 0;
  CrearAviso = 0;
  ReadyRender = 1;
}

void RenderReadyStar() {
  if (ReadyRender != 0) LanzarREadyStar();
}

void LanzarREadyStar() {
  // States 1 and 4 set the word again on every frame. State 4 also clears CrearAviso so that the
  // second hold gets a fresh deadline. State 7 does nothing.
  switch (ReadyEstado) {
    case 0:
      TiempoPausa();
      break;
    case 1:
      ImagenEfecto = ready;
      iniciarReady();
      break;
    case 2:
      mantenerReady();
      break;
    case 3:
      cerrarReady();
      break;
    case 4:
      ImagenEfecto = start;
      CrearAviso = 0;
      iniciarReady();
      break;
    case 5:
      mantenerReady();
      break;
    case 6:
      cerrarReady();
      break;
    default:
      break;
  }
}

void TiempoPausa() {
  if (MitiempoPausa < MilliSecs()) ReadyEstado = 1;
}

void iniciarReady() {
  // Restarted whenever the channel falls idle; the beep outlasts the grow,
  // so it normally sounds once.
  if (!ChannelPlaying(canal1) && ReadyEstado == 1) PlaySound(beep, canal1);
  if (!ChannelPlaying(canal2) && ReadyEstado == 4) PlaySound(beep, canal2);
  if (escala < 1.0f) {
    const int now = MilliSecs();
    if (tempor < now) {
      tempor = now + kPasoCrecer;
      escala = escala + kPasoEscala;
    }
    // The overshoot ends the grow with the word drawn at exactly 1, then moves on to that word's
    // hold.
    if (escala > 1.0f) {
      escala = 1.0f;
      ReadyEstado = FaseReady() ? 2 : 5;
    }
    DibujarAviso(true);
  }
}

void mantenerReady() {
  const int now = MilliSecs();
  if (CrearAviso == 0) {
    Mtime = now + kMantener;
    CrearAviso = 1;
  }
  DibujarAviso(false);
  // Moves ready to state 3 and start to state 6.
  if (Mtime < now) ReadyEstado = FaseReady() ? 3 : 6;
}

void cerrarReady() {
  if (escala > 0.0f) {
    const int now = MilliSecs();
    if (tempor < now) {
      tempor = now + kPasoEncoger;
      escala = escala - kPasoEscala;
    }
    if (escala < 0.0f) {
      escala = 0.0f;
      if (FaseReady()) {
        // Ready has shrunk away, so start follows.
        ReadyEstado = 4;
      } else {
        // Start has shrunk away: the overlay stops drawing and empezar hands the match to play.
        ReadyRender = 0;
        ReadyEstado = 7;
        empezar = 1;
      }
    }
    DibujarAviso(true);
  }
}
