// SPDX-License-Identifier: Zlib
// Cost of the whole game state as one value, in the middle of a match (two
// star layers, waves alive, the trail full): save, restore and hash, beside
// a memcpy of the same number of bytes in the same run. Goal: each under
// 20 us.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/TwaveF.h"
#include "match/partida.h"
#include "harness/headless.h"
#include "platform/runtime.h"
#include "shell/estado.h"
#include "shell/neonrally.h"
#include "mid_match.h"

namespace {

void BM_Save(benchmark::State& state) {
  bench::EnMitadDeUnaPartida();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    EstadoJuego().save(bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  nr::UninstallBackend();
}

void BM_Restore(benchmark::State& state) {
  bench::EnMitadDeUnaPartida();
  const std::vector<uint8_t> bytes = EstadoJuego().save();
  for (auto _ : state) benchmark::DoNotOptimize(EstadoJuego().restore(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
  nr::UninstallBackend();
}

void BM_Hash(benchmark::State& state) {
  bench::EnMitadDeUnaPartida();
  for (auto _ : state) benchmark::DoNotOptimize(EstadoJuego().hash());
  nr::UninstallBackend();
}

// The baseline: copying as many bytes as a save writes.
void BM_Memcpy(benchmark::State& state) {
  bench::EnMitadDeUnaPartida();
  const std::vector<uint8_t> from = EstadoJuego().save();
  std::vector<uint8_t> to(from.size());
  nr::UninstallBackend();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(from.size());
}

BENCHMARK(BM_Memcpy)->Name("State/memcpyBaseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save)->Name("State/save")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Restore)->Name("State/restore")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hash)->Name("State/hash")->Unit(benchmark::kMicrosecond);

}  // namespace
