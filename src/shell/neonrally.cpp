// SPDX-License-Identifier: Zlib
#include "shell/neonrally.h"

#include "effects/estrellasM.h"
#include "effects/introgame.h"
#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "menus/Tmenu.h"
#include "menus/Tminivel.h"
#include "menus/Tpausar.h"
#include "menus/logotitulo.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "shell/catalogo.h"
#include "shell/enred.h"
#include "shell/estado.h"
#include "shell/sonido.h"

NEONRALLY_GLOBALES(NR_DEFINE)

void IniciarNeonRally() { NEONRALLY_GLOBALES(NR_RESET) }

namespace {

constexpr int kEsperaSalida = 800;

void FrameMenuPrincipal() {
  Mimenu->Update();
  EstrellasV();
  Mimenu->DibujarMenuPrincipal();
  Mimenu->MenuSeleccionado();
  dibujartitulo();
}

void FrameMenuNivel() {
  Minivel->update();
  EstrellasH();
  Minivel->dibujarNivelPrincipal();
  Minivel->NivelSeleccionado();
  dibujartitulo();
}

}  // namespace

// A test process starts the program many times, and a run stopped halfway
// leaves its values behind: every start resets every unit.
void CargarJuego() {
  CargarImagenes();
  CargarSonidos();
  IniciarEstado();
  // Before anything seeds the generator, so the layout is the same every run.
  Testrellas::crear();
  Testrellas2::crear();
}

void AbrirJuego() {
  Njoysticks = JoyCount();
  Graphics(640, 480, 32, 60, 0);
  HideMouse();
}

void CrearObjetos() {
  Mimenu = std::make_unique<Tmenu>();
  Minivel = std::make_unique<Tminivel>();
  raqueta1 = std::make_unique<TRaqueta1>();
  raqueta2 = std::make_unique<TRaqueta2>();
  pelota = std::make_unique<Tball>();
  continuar = std::make_unique<Tpausar>();
}

void ArrancarJuego() {
  CargarJuego();
  AbrirJuego();
  CargarIntro();
  CrearObjetos();
}

void FrameJuego() {
  Cls();
  switch (seleccion) {
    case 1:
      FrameMenuPrincipal();
      break;
    case 2:
      FrameMenuNivel();
      break;
    case 3:
      FramePartida();
      break;
    case 4:
      Ganador();
      SalidaGanador();
      break;
  }
  Flip(-1);
}

void TerminarJuego() {
  // The last picture stays up; nothing is drawn or polled meanwhile.
  const int fin = MilliSecs() + kEsperaSalida;
  while (!(MilliSecs() > fin)) {
  }
  EndGraphics();
}

int NeonRallyMain() {
  ArrancarJuego();
  JugarEnRed();
  for (;;) {
    while (salir == 0) FrameJuego();
    // Online, the host's Exit Game ends the joiner's match, not its program.
    if (!nr::net::ContinueAfterExit()) break;
    VolverAlTitulo();
  }
  nr::net::EndSession();
  TerminarJuego();
  return 0;
}

void RegistrarEstadoTraza() { nr::SetStateReporter(&EstadoJuego()); }
