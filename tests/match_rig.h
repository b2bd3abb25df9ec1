// SPDX-License-Identifier: Zlib
// The match on its own, in process: a fresh headless start with pictures and
// sounds made in memory, the match's start-up, and a frame loop that runs
// screen states 3 and 4 as the main loop does. Shared by the match and
// effects tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effects/estrellasM.h"
#include "harness/trace_writer.h"
#include "match/partida.h"
#include "menus/Tminivel.h"
#include "menus/Tmenu.h"
#include "menus/Tpausar.h"
#include "platform/sdl/automation.h"
#include "harness/headless.h"
#include "platform/image.h"
#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/trace.h"
#include "shell/catalogo.h"
#include "shell/estado.h"
#include "shell/neonrally.h"
#include "shell/sonido.h"
#include "trace_reader.h"

namespace matchrig {

using tracetest::Frame;
using tracetest::DrawRecord;
using tracetest::ReadTrace;
using tracetest::SoundRecord;

using Solido = std::function<bool(int cell, int x, int y)>;

// A picture of `cells` cells of cw x ch, `across` to a row, white and opaque
// where `solido` holds and fully transparent elsewhere.
inline TImage PaintedPicture(const std::string& name, int cw, int ch, int cells = 1, int across = 1,
                      const Solido& solido = nullptr) {
  auto px = std::make_shared<PixelBuffer>();
  const int rows = (cells + across - 1) / across;
  px->width = cw * across;
  px->height = ch * rows;
  px->rgba.assign(static_cast<size_t>(px->width) * static_cast<size_t>(px->height) * 4, 0);
  for (int k = 0; k < cells; ++k)
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        if (!solido || !solido(k, x, y)) continue;
        uint8_t* p = px->rgba.data() + (static_cast<size_t>((k / across) * ch + y) * static_cast<size_t>(px->width) +
                                        static_cast<size_t>((k % across) * cw + x)) * 4;
        p[0] = p[1] = p[2] = p[3] = 255;
      }
  return nr::ImageFromPixels(name, px, cw, ch, cells);
}

inline TSound MadeSound(const std::string& name, int ms) {
  auto s = std::make_shared<Sound>();
  s->name = name;
  s->channels = 1;
  s->rate = 1000;
  s->bits = 16;
  s->frames = ms;
  s->lengthMs = ms;
  return s;
}

// The paddles' opaque strokes as the pictures have them: a 3-pixel outline
// of columns c0 ... c1, rows 3 ... 61, hollow inside.
inline Solido PaddleOutline(int c0, int c1) {
  return [=](int, int x, int y) {
    if (x < c0 || x > c1 || y < 3 || y > 61) return false;
    return x < c0 + 3 || x > c1 - 3 || y < 6 || y > 58;
  };
}

// The ball's disc, columns 3 ... 21 and rows 1 ... 19, in frame 0 only: a
// collision test made with any other frame never hits.
inline bool BallDisc(int cell, int x, int y) {
  const int dx = x - 12, dy = y - 10;
  return cell == 0 && 4 * (dx * dx + dy * dy) <= 361;
}

// The catalogue global of an embedded picture or sound.
template <class Entry>
auto& InCatalogue(std::span<const Entry> catalogue, std::string_view nombre) {
  for (const Entry& e : catalogue)
    if (nombre == e.nombre) return *e.global;
  ADD_FAILURE() << nombre << " is not in the catalogue";
  static std::remove_reference_t<decltype(*catalogue[0].global)> none;
  return none;
}
inline TImage& CataloguePicture(std::string_view nombre) { return InCatalogue(CatalogoImagenes(), nombre); }
inline TSound& CatalogueSound(std::string_view nombre) { return InCatalogue(CatalogoSonidos(), nombre); }

// Every picture and sound the match uses, under its embedded name and at
// its catalogue size; fresh objects, so no handle carries over.
inline void SyntheticCatalogue() {
  struct P {
    const char* n;
    int w, h, cells, across;
  };
  const P planos[] = {
      {"gfx/back.png", 160, 24, 1, 1},
      {"gfx/backon.png", 160, 24, 1, 1},
      {"gfx/continueoff.png", 160, 24, 1, 1},
      {"gfx/continue.png", 160, 24, 1, 1},
      {"gfx2/youwinr.png", 160, 110, 1, 1},
      {"gfx2/campo.png", 640, 480, 1, 1},
      {"gfx2/glowcampo.png", 640, 480, 1, 1},
      {"gfx2/ledplayer1.png", 349, 86, 1, 1},
      {"gfx2/ledplayer2.png", 349, 86, 1, 1},
      {"gfx2/ledcomputer.png", 349, 86, 1, 1},
      {"gfx2/velmarino.png", 438, 45, 1, 1},
      {"gfx2/graqueta1.png", 36, 64, 1, 1},
      {"gfx2/graqueta2.png", 36, 64, 1, 1},
      {"gfx2/gsuperpelota.png", 25, 25, 10, 10},
      {"gfx2/cero.png", 45, 45, 1, 1},
      {"gfx2/uno.png", 45, 45, 1, 1},
      {"gfx2/dos.png", 45, 45, 1, 1},
      {"gfx2/tres.png", 45, 45, 1, 1},
      {"gfx2/cuatro.png", 45, 45, 1, 1},
      {"gfx2/cinco.png", 45, 45, 1, 1},
      {"gfx2/seis.png", 45, 45, 1, 1},
      {"gfx2/siete.png", 45, 45, 1, 1},
      {"gfx2/ocho.png", 45, 45, 1, 1},
      {"gfx2/nueve.png", 45, 45, 1, 1},
      {"gfx2/puntos.png", 45, 45, 1, 1},
      {"gfx2/ready.png", 640, 480, 1, 1},
      {"gfx2/start.png", 640, 480, 1, 1},
      {"gfx2/starts.png", 640, 480, 1, 1},
      {"gfx/star1.png", 19, 19, 1, 1},
      {"gfx2/ondamorada.png", 100, 100, 25, 5},
      {"gfx2/ondaazul.png", 100, 100, 25, 5},
      {"gfx2/ondaroja.png", 100, 100, 25, 5},
      {"gfx2/ondaverde.png", 100, 100, 25, 5},
      {"gfx2/gondamorada.png", 100, 100, 25, 5},
      {"gfx2/gondaazul.png", 100, 100, 25, 5},
      {"gfx2/gondaroja.png", 100, 100, 25, 5},
      {"gfx2/gondaverde.png", 100, 100, 25, 5},
      {"gfx2/linea.png", 100, 100, 25, 5},
      {"gfx2/energiaesfera2.png", 35, 35, 1, 1},
  };
  for (const P& p : planos) CataloguePicture(p.n) = PaintedPicture(p.n, p.w, p.h, p.cells, p.across);
  CataloguePicture("gfx2/raqueta1.png") = PaintedPicture("gfx2/raqueta1.png", 36, 64, 1, 1, PaddleOutline(6, 28));
  CataloguePicture("gfx2/raqueta2.png") = PaintedPicture("gfx2/raqueta2.png", 36, 64, 1, 1, PaddleOutline(7, 30));
  CataloguePicture("gfx2/superpelota.png") = PaintedPicture("gfx2/superpelota.png", 25, 25, 10, 10, BallDisc);

  const std::pair<const char*, int> sounds[] = {
      {"sfx/menu.wav", 399},    {"sfx/enter.wav", 264},   {"sfx2/ping.wav", 2155},
      {"sfx2/pong.wav", 2155},  {"sfx2/rebote.wav", 2190}, {"sfx2/gol.wav", 1211},
      {"sfx2/bonus3.wav", 1719}, {"sfx2/neon.wav", 6183}};
  for (const auto& [nombre, ms] : sounds) CatalogueSound(nombre) = MadeSound(nombre, ms);
}

// A whole trace, one Frame per frame number.
inline std::vector<Frame> ReadFrames(const std::string& texto) {
  std::vector<Frame> out;
  std::istringstream lineas(texto);
  for (std::string linea; std::getline(lineas, linea);) {
    const size_t tab = linea.find('\t');
    if (tab == std::string::npos || linea.compare(tab + 1, 3, "end") == 0) continue;
    const size_t n = std::stoul(linea.substr(0, tab));
    if (out.size() <= n) out.resize(n + 1);
    ReadTrace(linea + "\n", out[n]);
  }
  return out;
}

// One program start of the match alone. Input goes straight into the
// platform's counters (press, release, axis, button) before the frame that
// is to see it; every frame's trace is kept.
class MatchRig {
 public:
  explicit MatchRig(int joysticks = 0) {
    auto backend = std::make_unique<nr::HeadlessBackend>(std::vector<nr::InputEvent>{}, joysticks);
    nr::InstallBackend(std::move(backend));
    trace_ = std::make_unique<nr::TextTrace>(nr::kTraceAll);
    nr::SetTrace(trace_.get());
    RegistrarEstadoTraza();
    // The program's start-up without the decoding, the star layers (the
    // stars are not the match's business) and the intro.
    SyntheticCatalogue();
    IniciarEstado();
    AbrirJuego();
    CrearObjetos();
  }
  ~MatchRig() {
    nr::SetTrace(nullptr);
    nr::SetStateReporter(nullptr);
    nr::UninstallBackend();
  }
  MatchRig(const MatchRig&) = delete;
  MatchRig& operator=(const MatchRig&) = delete;

  // What the menus do when a match is chosen.
  void prepare(int jugadores = 1, int tantos = 7) {
    iniciarJuego();
    Nplayers = jugadores;
    Tantos = tantos;
    seleccion = 3;
  }

  // One pass of the main loop.
  Frame runFrame() {
    FrameJuego();
    return readFrame();
  }
  Frame runFrames(int n) {
    for (int i = 1; i < n; ++i) runFrame();
    return runFrame();
  }
  // Frames until `hecho` holds after one (at most `limite`); false if never.
  bool until(const std::function<bool()>& hecho, int limite = 10000) {
    for (int i = 0; i < limite; ++i) {
      runFrame();
      if (hecho()) return true;
    }
    return false;
  }
  // Through the ready/start sequence: the frame after this one is play.
  void untilPlay() { ASSERT_TRUE(until([] { return empezar != 0; })); }

  void press(int key) { nr::Input().key(key, true); }
  void release(int key) { nr::Input().key(key, false); }
  void tap(int key) {
    press(key);
    release(key);
  }
  void axis(int port, int axis, int raw) { nr::Input().joyAxis(port, axis, raw); }
  void button(int port, int button) {
    nr::Input().joyButton(port, button, true);
    nr::Input().joyButton(port, button, false);
  }

  const std::vector<Frame>& all() const { return frames_; }

  // The trace written since the last frame: the draws and sounds of code a
  // test calls outside the frame loop.
  Frame loose() {
    Frame q;
    ReadTrace(trace_->text(), q);
    trace_ = std::make_unique<nr::TextTrace>(nr::kTraceAll);
    nr::SetTrace(trace_.get());
    return q;
  }

 private:
  const Frame& readFrame() {
    frames_.push_back(loose());
    return frames_.back();
  }

  std::unique_ptr<nr::TextTrace> trace_;
  std::vector<Frame> frames_;
};

// The names of the draws, in order.
inline std::vector<std::string> Names(const std::vector<DrawRecord>& ds) {
  std::vector<std::string> out;
  for (const DrawRecord& d : ds) out.push_back(d.imagen);
  return out;
}

inline std::vector<DrawRecord> Only(const std::vector<DrawRecord>& ds, const std::string& imagen) {
  std::vector<DrawRecord> out;
  for (const DrawRecord& d : ds)
    if (d.imagen == imagen) out.push_back(d);
  return out;
}

inline float Number(const Frame& q, const std::string& clave) {
  auto it = q.state.find(clave);
  EXPECT_NE(it, q.state.end()) << "no state pair " << clave;
  return it == q.state.end() ? -999999.0f : std::stof(it->second);
}

}  // namespace matchrig
