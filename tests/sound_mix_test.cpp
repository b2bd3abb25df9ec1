// SPDX-License-Identifier: Zlib
// Sound with headroom: the limiter on its own, and the harness's mix of the
// whole game's sounds in the rattles and bursts that start many at once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "platform/embed.h"
#include "platform/replay.h"
#include "platform/sound_mix.h"
#include "shell/neonrally.h"
#include "shell_replay.h"

namespace {

bool HayCatalogo() { return nr::FindEmbedded("gfx2/campo.png") != nullptr; }

// The largest sample magnitude of an embedded WAV file.
[[maybe_unused]] int PicoDelArchivo(const std::string& nombre) {
  const auto* f = nr::FindEmbedded(nombre);
  if (!f) return 0;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(f->data, static_cast<int>(f->size)), 1, &spec, &pcm, &bytes)) return 0;
  int pico = 0;
  for (Uint32 i = 0; i + 1 < bytes; i += 2) {
    int16_t v;
    std::memcpy(&v, pcm + i, 2);
    pico = std::max(pico, std::abs(static_cast<int>(v)));
  }
  SDL_FreeWAV(pcm);
  return pico;
}

// Does something to the game once, in the first frame of play.
class AlEmpezar final : public nr::FrameObserver {
 public:
  explicit AlEmpezar(std::function<void()> hacer) : hacer_(std::move(hacer)) {}
  void beforePresent(long, const std::vector<nr::DrawCmd>&) override {}
  void afterPresent(long frame) override {
    if (hecho_ < 0 && seleccion == 3 && empezar != 0 && pelota) {
      hacer_();
      hecho_ = frame;
    }
  }
  long hecho() const { return hecho_; }

 private:
  std::function<void()> hacer_;
  long hecho_ = -1;
};

struct Mezcla {
  shelltest::Corrida corrida;
  nr::MixStats stats;
  std::vector<int16_t> muestras;
};

// SPACE past the intro; 1 Player and then the length chosen with `largo`.
std::string UnJugador(const std::string& largo = "") {
  return "0 tap SPACE\n80 tap SPACE\n" + largo + "100 tap SPACE\n";
}

Mezcla Mezclar(const std::string& guion, long frames, nr::FrameObserver* observador, bool guardar) {
  Mezcla m;
  nr::ReplayOptions o;
  std::string error;
  EXPECT_TRUE(nr::ParseInputScript(guion, o.events, error)) << error;
  o.trace = true;
  o.traceKinds = nr::kTraceState | nr::kTraceSound | nr::kTraceStop | nr::kTraceEnd;
  o.frames = frames;
  o.audioSink = [&](const int16_t* s, size_t n) {
    if (guardar) m.muestras.insert(m.muestras.end(), s, s + n * nr::kMixChannels);
  };
  RegistrarEstadoTraza();
  nr::ReplayResult r = nr::RunReplay(o, NeonRallyMain, observador);
  nr::SetStateReporter(nullptr);
  m.stats = r.audio;
  m.corrida = shelltest::Leer(r);
  return m;
}

// The most sounds started in any `ventana` consecutive frames.
int MasSonidosEn(const shelltest::Corrida& c, long ventana) {
  int mas = 0;
  for (long f = 0; f < c.size(); ++f) {
    int n = 0;
    for (long g = f; g < f + ventana && g < c.size(); ++g) n += static_cast<int>(c[g].sonidos.size());
    mas = std::max(mas, n);
  }
  return mas;
}

TEST(SoundMixExplore, Print) {
  if (!HayCatalogo()) GTEST_SKIP();
  struct Caso {
    const char* nombre;
    std::function<void()> hacer;
  };
  const Caso casos[] = {
      {"band", [] {
         pelota->bx = 300;
         pelota->by = -60;
         pelota->sx = 0;
         pelota->sy = -1;
         pelota->azarx = pelota->azary = 0;
       }},
      {"paddle", [] {
         pelota->bx = raqueta1->x + 8;
         pelota->by = raqueta1->y - 10;
         pelota->sx = -1;
         pelota->sy = 1;
         pelota->azarx = pelota->azary = 0;
       }},
      {"inside", [] {
         pelota->bx = raqueta1->x - 8;
         pelota->by = raqueta1->y + 20;
         pelota->sx = 0;
         pelota->sy = 0;
         pelota->azarx = pelota->azary = 0;
       }},
      {"drivendown", [] {
         pelota->bx = raqueta1->x + 6;
         pelota->by = raqueta1->y + 66;
         pelota->sx = 0;
         pelota->sy = 0;
         pelota->azarx = pelota->azary = 0;
       }},
  };
  for (const Caso& caso : casos) {
    AlEmpezar obs(caso.hacer);
    Mezcla m = Mezclar(UnJugador() + (std::string(caso.nombre) == "drivendown" ? "0 press DOWN\n" : ""), 400, &obs, false);
    std::printf("%s: at %ld, most sounds in 10 frames %d; voices %d sumPeak %d overflow %ld peak %d clipped %ld limited %ld\n",
                caso.nombre, obs.hecho(), MasSonidosEn(m.corrida, 10), m.stats.voices, m.stats.sumPeak,
                static_cast<long>(m.stats.sumOverflows), m.stats.peak, static_cast<long>(m.stats.clipped),
                static_cast<long>(m.stats.limitedFrames));
    for (long f = obs.hecho(); f < obs.hecho() + 30 && f < m.corrida.size(); ++f) {
      std::printf(" %ld:", f);
      for (const auto& s : m.corrida[f].sonidos) std::printf("%s ", s.nombre.c_str());
    }
    std::printf("\n");
  }
}

}  // namespace
