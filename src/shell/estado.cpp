// SPDX-License-Identifier: Zlib
#include "shell/estado.h"

#include "effects/TestelaBola.h"
#include "effects/TwaveF.h"
#include "effects/estrellasM.h"
#include "effects/introgame.h"
#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/Treloj.h"
#include "match/partida.h"
#include "match/puntuacion.h"
#include "match/readyM.h"
#include "menus/Tmenu.h"
#include "menus/Tminivel.h"
#include "menus/Tpausar.h"
#include "shell/catalogo.h"
#include "shell/neonrally.h"
#include "shell/sonido.h"

// CargarJuego calls this on every program start, so a process that starts the game many times gets
// start values each time, not whatever a stopped run left behind.
void IniciarEstado() {
  IniciarEstrellas();
  IniciarOndas();
  IniciarEstela();
  IniciarReadyM();  // canal1, canal2
  IniciarIntro();   // canal3
  IniciarNeonRally();
  IniciarPartida();
  IniciarBola();
  IniciarPuntuacion();
  // The same clock reset that VolverAlTitulo runs when an online session ends.
  iniciarRelojaCero();
  IniciarMenu();
  IniciarMinivel();
  IniciarRaquetas();
  IniciarPausa();
}

namespace {

// The trace's state record, as the replay harness has always written it:
// the shell's pairs from the first frame, everything else once the menus
// exist (after the intro).
const std::vector<nr::StateRegistry::TraceItem> kRegistroTraza = {
    {"seleccion", "seleccion"},
    {"salir", "salir"},
    {"Tantos", "Tantos"},
    {"Nplayers", "Nplayers"},
    {nullptr, "Mimenu"},
    {nullptr, "Minivel"},
    {"Mimenu.opcion", "Mimenu.opcion"},
    {"Mimenu.pausa", "Mimenu.pausa"},
    {"Minivel.opcion", "Minivel.opcion"},
    {"Minivel.pausa", "Minivel.pausa"},
    {"ScorePlayer1", "ScorePlayer1"},
    {"ScorePlayer2", "ScorePlayer2"},
    {"pausarjuego", "pausarjuego"},
    {"abandono", "abandono"},
    {"empezar", "empezar"},
    {"lanzarReady", "lanzarReady"},
    {"pelota.bx", "pelota.bx"},
    {"pelota.by", "pelota.by"},
    {"pelota.sx", "pelota.sx"},
    {"pelota.sy", "pelota.sy"},
    {"pelota.incremento", "pelota.incremento"},
    {"raqueta1.y", "raqueta1.y"},
    {"raqueta2.y", "raqueta2.y"},
    {"horas", "horas"},
    {"minutos", "minutos"},
    {"segundos", "segundos"},
    {"ReadyEstado", "ReadyEstado"},
    {"escala", "escala"},
    {"continuar.opcion", "continuar.opcion"},
    {"ListaO.count", "ListaO"},
    {"lanzando", "lanzando"},
    {"ondatiempo2", "ondatiempo2"},
};

// Runs only for an empty registry. It hands over the catalogue, then every unit's globals, then
// the platform's state, and finally the trace record.
void Registrar(nr::StateRegistry& registry) {
  // The pointers are passed in catalogue order, so a saved picture or sound is its index in these
  // vectors. Reordering CATALOGO_IMAGENES or CATALOGO_SONIDOS therefore changes what a saved state
  // means.
  std::vector<TImage*> imagenes;
  for (const EntradaImagen& e : CatalogoImagenes()) imagenes.push_back(e.global);
  std::vector<TSound*> sonidos;
  for (const EntradaSonido& e : CatalogoSonidos()) sonidos.push_back(e.global);
  registry.setCatalogue(std::move(imagenes), std::move(sonidos));

  // Every unit's X-list is expanded through NR_REGISTER into one list, handed over in a single
  // call.
  registry.addGlobals({
      NEONRALLY_GLOBALES(NR_REGISTER)
      PARTIDA_GLOBALES(NR_REGISTER)
      TMENU_GLOBALES(NR_REGISTER)
      TMINIVEL_GLOBALES(NR_REGISTER)
      TPAUSAR_GLOBALES(NR_REGISTER)
      TRAQUETA_GLOBALES(NR_REGISTER)
      TBALL_GLOBALES(NR_REGISTER)
      PUNTUACION_GLOBALES(NR_REGISTER)
      TRELOJ_GLOBALES(NR_REGISTER)
      READYM_GLOBALES(NR_REGISTER)
      ESTRELLASM_GLOBALES(NR_REGISTER)
      TWAVEF_GLOBALES(NR_REGISTER)
      TESTELABOLA_GLOBALES(NR_REGISTER)
      INTROGAME_GLOBALES(NR_REGISTER)
  });
  // Last, so that restoring an instance that did not exist (its constructor
  // reads the clock) leaves the clock as saved.
  nr::RegisterPlatformState(registry);

  // The fixed kRegistroTraza list, the same in every process, so traces from different runs line
  // up pair by pair.
  registry.setTraceRecord(kRegistroTraza);
}

}  // namespace

// The first call registers everything; every later call returns the same registry unchanged.
nr::StateRegistry& EstadoJuego() {
  nr::StateRegistry& registry = nr::GameState();
  // The empty check makes registration happen once per process. IniciarEstado resets the values
  // but leaves the registered entries in place.
  if (registry.empty()) Registrar(registry);
  return registry;
}
