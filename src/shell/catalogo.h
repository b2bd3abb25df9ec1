// SPDX-License-Identifier: Zlib
// Every picture of the game, embedded in the executable and decoded once at
// start-up into the global that holds it for the whole run.
#pragma once

#include <span>

#include "platform/platform.h"

// The one list of pictures: global, embedded file, cell width and height
// and number of cells of an animation strip (0 cells: a single picture).
// The loader, the saved game state (a picture by its index here), the
// tests and the contact sheet read it.
#define CATALOGO_IMAGENES(X) \
  X(titulo, "gfx2/titulo.png", 0, 0, 0)                \
  X(oneplayer, "gfx/for1player.png", 0, 0, 0)          \
  X(twoplayer, "gfx/for2players.png", 0, 0, 0)         \
  X(forescape, "gfx/forescape.png", 0, 0, 0)           \
  X(adios, "gfx/forsystem.png", 0, 0, 0)               \
  X(IplayerOFF, "gfx/poneplayeroff.png", 0, 0, 0)      \
  X(IplayerON, "gfx/poneplayeron.png", 0, 0, 0)        \
  X(IIplayerOFF, "gfx/ptwoplayeroff.png", 0, 0, 0)     \
  X(IIplayerON, "gfx/ptwoplayeron.png", 0, 0, 0)       \
  X(ExitOff, "gfx/exitoff.png", 0, 0, 0)               \
  X(ExitOn, "gfx/exiton.png", 0, 0, 0)                 \
  X(plimodrevan, "gfx2/plimodrevanoskel.png", 0, 0, 0) \
  X(M7Off, "gfx/psieteoff.png", 0, 0, 0)               \
  X(M7On, "gfx/psieteon.png", 0, 0, 0)                 \
  X(M15Off, "gfx/pquinceoff.png", 0, 0, 0)             \
  X(M15On, "gfx/pquinceon.png", 0, 0, 0)               \
  X(M21Off, "gfx/pveintiunooff.png", 0, 0, 0)          \
  X(M21On, "gfx/pveintiunoon.png", 0, 0, 0)            \
  X(infoff, "gfx/pinfinitooff.png", 0, 0, 0)           \
  X(infon, "gfx/pinfinitoon.png", 0, 0, 0)             \
  X(backoff, "gfx/back.png", 0, 0, 0)                  \
  X(backon, "gfx/backon.png", 0, 0, 0)                 \
  X(seguirOff, "gfx/continueoff.png", 0, 0, 0)         \
  X(seguirOn, "gfx/continue.png", 0, 0, 0)             \
  X(winner, "gfx2/youwinr.png", 0, 0, 0)               \
  X(ncampo, "gfx2/campo.png", 0, 0, 0)                 \
  X(gcampo, "gfx2/glowcampo.png", 0, 0, 0)             \
  X(ledplayer1, "gfx2/ledplayer1.png", 0, 0, 0)        \
  X(ledplayer2, "gfx2/ledplayer2.png", 0, 0, 0)        \
  X(ledcomputer, "gfx2/ledcomputer.png", 0, 0, 0)      \
  X(velmarino, "gfx2/velmarino.png", 0, 0, 0)          \
  X(nraqueta1, "gfx2/raqueta1.png", 0, 0, 0)           \
  X(ggraqueta1, "gfx2/graqueta1.png", 0, 0, 0)         \
  X(nraqueta2, "gfx2/raqueta2.png", 0, 0, 0)           \
  X(ggraqueta2, "gfx2/graqueta2.png", 0, 0, 0)         \
  X(superpelota, "gfx2/superpelota.png", 25, 25, 10)   \
  X(gsuperpelota, "gfx2/gsuperpelota.png", 25, 25, 10) \
  X(cero, "gfx2/cero.png", 0, 0, 0)                    \
  X(uno, "gfx2/uno.png", 0, 0, 0)                      \
  X(dos, "gfx2/dos.png", 0, 0, 0)                      \
  X(tres, "gfx2/tres.png", 0, 0, 0)                    \
  X(cuatro, "gfx2/cuatro.png", 0, 0, 0)                \
  X(cinco, "gfx2/cinco.png", 0, 0, 0)                  \
  X(seis, "gfx2/seis.png", 0, 0, 0)                    \
  X(siete, "gfx2/siete.png", 0, 0, 0)                  \
  X(ocho, "gfx2/ocho.png", 0, 0, 0)                    \
  X(nueve, "gfx2/nueve.png", 0, 0, 0)                  \
  X(dospuntos, "gfx2/puntos.png", 0, 0, 0)             \
  X(ready, "gfx2/ready.png", 0, 0, 0)                  \
  X(start, "gfx2/start.png", 0, 0, 0)                  \
  X(glowm, "gfx2/starts.png", 0, 0, 0)                 \
  X(estrella, "gfx/star1.png", 0, 0, 0)                \
  X(Omorada, "gfx2/ondamorada.png", 100, 100, 25)      \
  X(Oazul, "gfx2/ondaazul.png", 100, 100, 25)          \
  X(Oroja, "gfx2/ondaroja.png", 100, 100, 25)          \
  X(Overde, "gfx2/ondaverde.png", 100, 100, 25)        \
  X(gOmorada, "gfx2/gondamorada.png", 100, 100, 25)    \
  X(gOazul, "gfx2/gondaazul.png", 100, 100, 25)        \
  X(gOroja, "gfx2/gondaroja.png", 100, 100, 25)        \
  X(gOverde, "gfx2/gondaverde.png", 100, 100, 25)      \
  X(brillo, "gfx2/linea.png", 100, 100, 25)            \
  X(energiaesfera, "gfx2/energiaesfera2.png", 0, 0, 0) \
  X(plimo, "gfx2/plimo.png", 0, 0, 0)                  \
  X(drevan, "gfx2/drevan.png", 0, 0, 0)                \
  X(oskel, "gfx2/oskel.png", 0, 0, 0)                  \
  X(letras, "gfx2/letras.png", 12, 20, 96)

#define NR_CATALOGO_DECLARAR(global, nombre, ancho, alto, celdas) extern TImage global;
CATALOGO_IMAGENES(NR_CATALOGO_DECLARAR)
#undef NR_CATALOGO_DECLARAR

struct EntradaImagen {
  TImage* global;
  const char* nombre;
  int celdaAncho, celdaAlto, celdas;  // 0 cells: a single image
};

// CATALOGO_IMAGENES as a table, in its order.
std::span<const EntradaImagen> CatalogoImagenes();

// Decodes every picture into its global. Needs no open display.
void CargarImagenes();
