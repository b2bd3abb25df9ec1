// SPDX-License-Identifier: Zlib
// CPU cost of one match frame (the match's own updates and draw calls, as
// the main loop runs them between its clear and its flip), over the
// headless backend with the game's real pictures and sounds.
//
//   MatchFrame/scripted: a one-player match played by a keyboard script that
//     follows the ball, restarted whenever it is won (each restart runs the
//     ready overlay again); median, 99th percentile and worst frame by the
//     wall clock, and the worst by this thread's CPU time.
//   MatchFrame/mostWaves: the same, with the wave list held at the most
//     waves a match can have alive at once (four: a wave is drawn in 25
//     frames and waves are launched at least 7 frames apart, so a frame
//     draws at most the waves of frames 0, 7, 14 and 21 before it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "effects/TwaveF.h"
#include "effects/estrellasM.h"
#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "menus/Tminivel.h"
#include "menus/Tmenu.h"
#include "harness/headless.h"
#include "platform/runtime.h"
#include "shell/catalogo.h"
#include "shell/neonrally.h"
#include "shell/sonido.h"

namespace {

constexpr int kOndasVivas = 4;

int64_t CpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The program's start-up without the intro.
void Arrancar() {
  nr::InstallBackend(std::make_unique<nr::HeadlessBackend>());
  CargarJuego();
  AbrirJuego();
  CrearObjetos();
}

void NuevaPartida() {
  iniciarJuego();
  Nplayers = 1;
  Tantos = 7;
  seleccion = 3;
}

// Player 1 on the arrows: keeps the paddle's middle on the ball's.
void Jugar() {
  const float centro = raqueta1->y + 32;
  const float bola = pelota->by + 12;
  nr::Input().key(KEY_DOWN, bola > centro + 6);
  nr::Input().key(KEY_UP, bola < centro - 6);
}

void Rellenar() {
  int k = 0;
  while (ListaO->Count() < kOndasVivas) {
    LanzarOnda::crear(100.0f + 90.0f * static_cast<float>(k), 240, 1 + k % 4);
    ++k;
  }
}

void Partida(benchmark::State& state, bool masOndas) {
  Arrancar();
  NuevaPartida();
  std::vector<double> tiempos, cpu;
  tiempos.reserve(static_cast<size_t>(state.max_iterations));
  cpu.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    if (seleccion != 3) NuevaPartida();
    Jugar();
    if (masOndas) Rellenar();
    Cls();
    const int64_t c0 = CpuNs();
    const auto t0 = std::chrono::steady_clock::now();
    FramePartida();
    const auto t1 = std::chrono::steady_clock::now();
    const int64_t c1 = CpuNs();
    Flip(-1);
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    tiempos.push_back(s);
    cpu.push_back(static_cast<double>(c1 - c0) / 1e9);
  }
  std::sort(tiempos.begin(), tiempos.end());
  std::sort(cpu.begin(), cpu.end());
  if (!tiempos.empty()) {
    state.counters["median_us"] = tiempos[tiempos.size() / 2] * 1e6;
    state.counters["p99_us"] = tiempos[tiempos.size() * 99 / 100] * 1e6;
    state.counters["worst_us"] = tiempos.back() * 1e6;
    // The heaviest frame by this thread's own CPU time: what the frame
    // costs, without the time the system gave to someone else meanwhile.
    state.counters["worst_cpu_us"] = cpu.back() * 1e6;
  }
  nr::UninstallBackend();
}

// The heaviest frame, with the system's noise taken out: the same match
// (the headless clock makes every run of it alike) played again and again,
// each frame's cost the median over the runs, the heaviest such frame kept.
// The runs must agree frame by frame on the ball, or the figure is refused.
void Heaviest(benchmark::State& state, bool masOndas) {
  constexpr int kRuns = 15, kFrames = 3000;
  std::vector<std::vector<double>> costes(kFrames);
  std::vector<float> primera(kFrames);
  bool distintas = false;
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      Arrancar();
      NuevaPartida();
      for (int f = 0; f < kFrames; ++f) {
        if (seleccion != 3) NuevaPartida();
        Jugar();
        if (masOndas) Rellenar();
        Cls();
        const int64_t c0 = CpuNs();
        FramePartida();
        const int64_t c1 = CpuNs();
        Flip(-1);
        costes[static_cast<size_t>(f)].push_back(static_cast<double>(c1 - c0) / 1e3);
        const float huella = pelota->bx * 3 + pelota->by + raqueta1->y + raqueta2->y;
        if (r == 0) primera[static_cast<size_t>(f)] = huella;
        else if (huella != primera[static_cast<size_t>(f)]) distintas = true;
      }
      nr::UninstallBackend();
    }
  }
  if (distintas) {
    state.SkipWithError("the runs of the match differ");
    return;
  }
  double peor = 0;
  int cual = 0;
  std::vector<double> medianas;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<double>& c = costes[static_cast<size_t>(f)];
    std::nth_element(c.begin(), c.begin() + static_cast<long>(c.size() / 2), c.end());
    const double m = c[c.size() / 2];
    medianas.push_back(m);
    if (m > peor) {
      peor = m;
      cual = f;
    }
  }
  std::sort(medianas.begin(), medianas.end());
  state.counters["heaviest_us"] = peor;
  state.counters["heaviest_frame"] = cual;
  state.counters["median_us"] = medianas[medianas.size() / 2];
}

void BM_MatchFrameScripted(benchmark::State& state) { Partida(state, false); }
void BM_MatchFrameMostWaves(benchmark::State& state) { Partida(state, true); }

void BM_MatchHeaviest(benchmark::State& state) { Heaviest(state, false); }
void BM_MatchHeaviestMostWaves(benchmark::State& state) { Heaviest(state, true); }
BENCHMARK(BM_MatchHeaviest)->Name("MatchFrame/heaviest")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchHeaviestMostWaves)->Name("MatchFrame/heaviestMostWaves")->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// About six minutes of play at 60 frames a second.
BENCHMARK(BM_MatchFrameScripted)->Name("MatchFrame/scripted")->Iterations(20000)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchFrameMostWaves)->Name("MatchFrame/mostWaves")->Iterations(20000)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
