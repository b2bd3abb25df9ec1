// SPDX-License-Identifier: Zlib
// The platform's own costs, each beside a baseline measured in the same run:
//
//   Decode/startup        the game's start-up loads: every picture (decoded on
//                         worker threads at the first load) and every sound
//   Decode/catalogue      every embedded picture decoded on this thread
//   Decode/fixtures       the tests' small fixture pictures, the same way
//   Decode/inflateOnly    only inflating the same PNG data with zlib
//   Raster/heaviest       the software rasterizer on the heaviest frame of a
//                         replay that runs the intro, the menus, a match's
//                         ready overlay and its play (waves and trail), drawn
//                         whole; `memcpys`: its time in memcpys of one frame,
//                         timed in the same run
//   Raster/heaviestInPlay the same frame drawn as the game draws it in play,
//                         right after the frame before it: only the tiles
//                         where the two differ drawn again
//   Raster/memcpy8        copying eight full-screen RGBA layers
//   Flip/cycle            one Cls + frame of draws + Flip on the headless backend
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "heaviest_frame.h"
#include "platform/sdl/automation.h"
#include "platform/codec.h"
#include "platform/render/geometry.h"
#include "platform/embed.h"
#include "harness/headless.h"
#include "platform/platform.h"
#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/render/soft_raster.h"
#include "shell/catalogo.h"
#include "shell/neonrally.h"
#include "shell/sonido.h"

namespace {

// The game's pictures, or the tests' small fixture pictures.
std::vector<const nr::EmbeddedFile*> Pictures(bool fixtures = false) {
  std::vector<const nr::EmbeddedFile*> out;
  for (const nr::EmbeddedFile* f : nr::AllEmbedded())
    if (f->name.ends_with(".png") && f->name.starts_with("fixtures/") == fixtures) out.push_back(f);
  return out;
}

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The concatenated IDAT data of a PNG, and the size of its filtered rows.
struct Compressed {
  std::vector<unsigned char> data;
  size_t raw = 0;
};

Compressed Idat(const nr::EmbeddedFile& f) {
  Compressed c;
  size_t i = 8;
  while (i + 8 <= f.size) {
    const uint32_t len = Be32(f.data + i);
    const std::string_view kind(reinterpret_cast<const char*>(f.data + i + 4), 4);
    if (kind == "IHDR") {
      const uint32_t w = Be32(f.data + i + 8), h = Be32(f.data + i + 12);
      const int channels = f.data[i + 17] == 6 ? 4 : 3;
      c.raw = (size_t{w} * channels + 1) * h;
    } else if (kind == "IDAT") {
      c.data.insert(c.data.end(), f.data + i + 8, f.data + i + 8 + len);
    }
    i += 12 + len;
  }
  return c;
}

void DecodeStartup(benchmark::State& state) {
  nr::InstallBackend(std::make_unique<nr::HeadlessBackend>());
  for (auto _ : state) {
    nr::ForgetDecodedPictures();
    CargarImagenes();
    CargarSonidos();
    benchmark::DoNotOptimize(titulo.get());
  }
  nr::UninstallBackend();
}
BENCHMARK(DecodeStartup)->Name("Decode/startup")->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeFiles(benchmark::State& state, bool fixtures) {
  const auto files = Pictures(fixtures);
  size_t bytes = 0;
  for (auto _ : state) {
    for (const nr::EmbeddedFile* f : files) {
      auto px = nr::DecodePng(f->data, f->size, true);
      bytes += px->rgba.size();
      benchmark::DoNotOptimize(px->rgba.data());
    }
  }
  state.counters["pictures"] = static_cast<double>(files.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
void DecodeCatalogue(benchmark::State& state) { DecodeFiles(state, false); }
BENCHMARK(DecodeCatalogue)->Name("Decode/catalogue")->Unit(benchmark::kMillisecond);
void DecodeFixtures(benchmark::State& state) { DecodeFiles(state, true); }
BENCHMARK(DecodeFixtures)->Name("Decode/fixtures")->Unit(benchmark::kMicrosecond);

void InflateOnly(benchmark::State& state) {
  std::vector<Compressed> all;
  for (const nr::EmbeddedFile* f : Pictures()) all.push_back(Idat(*f));
  std::vector<unsigned char> out;
  for (auto _ : state) {
    for (const Compressed& c : all) {
      out.resize(c.raw);
      uLongf n = static_cast<uLongf>(c.raw);
      uncompress(out.data(), &n, c.data.data(), static_cast<uLong>(c.data.size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(InflateOnly)->Name("Decode/inflateOnly")->Unit(benchmark::kMillisecond);

using Heaviest = bench::HeaviestFrame;

using bench::MatchHeaviest;

constexpr size_t kFrameBytes = 640 * 480 * 4;

// One memcpy of a 640 x 480 frame, timed in the same process: the yardstick
// of the two below (`memcpys` is the frame's time in memcpys).
double MemcpyNs() {
  std::vector<uint8_t> src(kFrameBytes, 7), dst(kFrameBytes);
  constexpr int kRounds = 200;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    // The destination escapes, or Clang drops a copy nobody reads.
    benchmark::DoNotOptimize(dst.data());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kRounds;
}

// The whole frame drawn from nothing, as a first frame or a changed scene is.
void RasterHeaviest(benchmark::State& state) {
  const Heaviest& h = MatchHeaviest();
  std::vector<uint8_t> rgba(kFrameBytes);
  const double memcpyNs = MemcpyNs();
  double ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    nr::Rasterize(h.frame, rgba.data(), 640, 480);
    benchmark::DoNotOptimize(rgba.data());
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["draws"] = static_cast<double>(h.frame.size());
  state.counters["screens"] = h.best / (640.0 * 480.0);
  state.counters["memcpy_us"] = memcpyNs / 1e3;
  state.counters["memcpys"] = ns / static_cast<double>(state.iterations()) / memcpyNs;
}
BENCHMARK(RasterHeaviest)->Name("Raster/heaviest")->Unit(benchmark::kMillisecond);

// The same frame as the game draws it in play: right after the frame before
// it, only what changed between the two drawn again (the earlier frame is
// drawn untimed, each iteration, so every timed draw redoes the same work).
void RasterHeaviestInPlay(benchmark::State& state) {
  const Heaviest& h = MatchHeaviest();
  std::vector<uint8_t> rgba(kFrameBytes);
  const double memcpyNs = MemcpyNs();
  nr::FrameRaster raster;
  double drawn = 0, ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    raster.draw(h.before, rgba.data(), 640, 480);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    raster.draw(h.frame, rgba.data(), 640, 480);
    benchmark::DoNotOptimize(rgba.data());
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    drawn = static_cast<double>(std::count(raster.drawnTiles().begin(), raster.drawnTiles().end(), 1)) /
            static_cast<double>(raster.drawnTiles().size());
  }
  state.counters["tiles_drawn"] = drawn;
  state.counters["memcpy_us"] = memcpyNs / 1e3;
  state.counters["memcpys"] = ns / static_cast<double>(state.iterations()) / memcpyNs;
}
BENCHMARK(RasterHeaviestInPlay)->Name("Raster/heaviestInPlay")->Unit(benchmark::kMillisecond);

void Memcpy8(benchmark::State& state) {
  std::vector<uint8_t> src(kFrameBytes, 7), dst(kFrameBytes);
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      std::memcpy(dst.data(), src.data(), src.size());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(Memcpy8)->Name("Raster/memcpy8")->Unit(benchmark::kMillisecond);

void FlipCycle(benchmark::State& state) {
  nr::InstallBackend(std::make_unique<nr::HeadlessBackend>());
  TImage star = LoadImage("gfx/star1.png");
  for (auto _ : state) {
    Cls();
    SetScale(0.4f, 0.4f);
    SetBlend(LIGHTBLEND);
    for (int i = 0; i < 202; ++i) DrawImage(star, static_cast<float>(i * 3), static_cast<float>(i * 2));
    SetScale(1, 1);
    Flip(-1);
  }
  nr::UninstallBackend();
}
BENCHMARK(FlipCycle)->Name("Flip/cycle")->Unit(benchmark::kMicrosecond);

}  // namespace
