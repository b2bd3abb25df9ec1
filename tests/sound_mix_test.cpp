// SPDX-License-Identifier: Zlib
// Sound with headroom: the limiter on its own, the harness's mix, and the
// whole game's rattles, bursts and a long match mixed through the harness
// with no clipped sample while a lone effect stays loud.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match/partida.h"
#include "platform/sdl/automation.h"
#include "platform/codec.h"
#include "platform/embed.h"
#include "platform/platform.h"
#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"
#include "platform/sound.h"
#include "platform/sdl/offline_mix.h"
#include "harness/wav_writer.h"
#include "shell/neonrally.h"
#include "shell_replay.h"

namespace {

bool HayCatalogo() { return nr::FindEmbedded("gfx2/campo.png") != nullptr; }

bool Sanitizado() {
  const char* v = std::getenv("NR_SANITIZED");
  return v && *v && std::string(v) != "0";
}

const int kTecho = static_cast<int>(std::floor(nr::kLimiterCeiling));

// The largest sample magnitude of an embedded WAV file.
int PicoDelArchivo(const std::string& nombre) {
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

int Pico(const std::vector<int16_t>& s, size_t desde = 0, size_t hasta = SIZE_MAX) {
  int p = 0;
  for (size_t i = desde; i < std::min(hasta, s.size()); ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

long Recortadas(const std::vector<int16_t>& s) {
  return std::count_if(s.begin(), s.end(), [](int16_t v) { return v == 32767 || v == -32768; });
}

// ---- The limiter on its own -------------------------------------------------

// Both channels of each frame from `f`.
std::vector<int16_t> Estereo(size_t frames, const std::function<double(size_t)>& f) {
  std::vector<int16_t> s(frames * 2);
  for (size_t n = 0; n < frames; ++n)
    s[2 * n] = s[2 * n + 1] = static_cast<int16_t>(std::clamp(std::lround(f(n)), -32768L, 32767L));
  return s;
}

std::vector<int16_t> Limitar(std::vector<int16_t> s, size_t bloque, int64_t* limitadas = nullptr) {
  nr::Limiter l(nr::kMixRate, 2);
  const size_t frames = s.size() / 2;
  for (size_t i = 0; i < frames; i += bloque) l.process(s.data() + 2 * i, std::min(bloque, frames - i));
  if (limitadas) *limitadas = l.limitedFrames();
  return s;
}

constexpr double kPi = 3.14159265358979323846;
// The loudest effect (0.8 of full scale) as one voice of the sum.
const double kVozFuerte = 0.8 * 32767 * nr::kVoiceVolume / nr::kFullVolume;

TEST(Limiter, ALoneVoiceIsOnlyMadeUpAndDelayed) {
  const std::vector<int16_t> in = Estereo(44100, [](size_t n) { return kVozFuerte * std::sin(2 * kPi * 440 * static_cast<double>(n) / 44100.0); });
  int64_t limitadas = -1;
  const std::vector<int16_t> out = Limitar(in, 1024, &limitadas);
  const size_t d = static_cast<size_t>(nr::Limiter(nr::kMixRate, 2).latency());
  EXPECT_EQ(limitadas, 0);
  for (size_t k = 0; k + 2 * d < in.size(); ++k)
    ASSERT_EQ(out[k + 2 * d], std::lround(in[k] * nr::kMakeUpGain)) << "sample " << k;
}

TEST(Limiter, NothingLoudPassesTheCeilingWhateverTheBlocks) {
  std::mt19937 azar(7);
  std::uniform_int_distribution<int> ruido(-32768, 32767);
  const std::vector<int16_t> ruidoso = Estereo(22050, [&](size_t) { return ruido(azar); });
  struct Caso {
    const char* que;
    std::vector<int16_t> in;
  };
  const Caso casos[] = {
      {"three loud voices at once", Estereo(44100, [](size_t n) { return 3 * kVozFuerte * std::sin(2 * kPi * 440 * static_cast<double>(n) / 44100.0); })},
      {"a full-scale square burst", Estereo(44100, [](size_t n) { return n > 4000 && n < 8000 ? ((n / 50) % 2 ? 32767 : -32768) : 0; })},
      {"a lone full-scale sample", Estereo(4000, [](size_t n) { return n == 2000 ? -32768 : 0; })},
      {"full-scale noise", ruidoso},
  };
  for (const Caso& c : casos) {
    int64_t limitadas = 0;
    const std::vector<int16_t> out = Limitar(c.in, 4096, &limitadas);
    EXPECT_LE(Pico(out), kTecho + 1) << c.que;
    EXPECT_EQ(Recortadas(out), 0) << c.que;
    EXPECT_GT(limitadas, 0) << c.que;
    // The limiter keeps its state across calls: any split gives the same.
    for (size_t bloque : {size_t{1}, size_t{333}}) EXPECT_EQ(Limitar(c.in, bloque), out) << c.que << " in blocks of " << bloque;
  }
}

TEST(Limiter, TheGainRampsDownBeforeAPeakAndRecoversAfterIt) {
  // A steady level with a 50 ms burst that needs the gain halved.
  constexpr size_t kBurst = 10000, kLargo = 2205;
  const double quiet = 1000, loud = 2 * nr::kLimiterCeiling / nr::kMakeUpGain;
  const std::vector<int16_t> in = Estereo(44100, [&](size_t n) { return n >= kBurst && n < kBurst + kLargo ? loud : quiet; });
  const std::vector<int16_t> out = Limitar(in, 512);
  const size_t d = static_cast<size_t>(nr::Limiter(nr::kMixRate, 2).latency());
  auto gain = [&](size_t n) { return out[2 * (n + d)] / (in[2 * n] * static_cast<double>(nr::kMakeUpGain)); };
  // Untouched until the look-ahead reaches the burst.
  for (size_t n = 0; n + d < kBurst; ++n) ASSERT_NEAR(gain(n), 1.0, 1e-3) << n;
  // No step larger than one look-ahead window's share: no click.
  double paso = 0;
  for (size_t n = 1; n + d < 44100; ++n) paso = std::max(paso, std::abs(gain(n) - gain(n - 1)));
  EXPECT_LE(paso, 1.0 / static_cast<double>(d + 1) + 2e-3);
  for (size_t n = kBurst; n < kBurst + kLargo; ++n) ASSERT_LE(std::abs(out[2 * (n + d)]), kTecho + 1) << n;
  EXPECT_LT(gain(kBurst - 1), 0.6) << "the gain was not down before the burst";
  // Back to full within a third of a second of the burst's end.
  EXPECT_NEAR(gain(kBurst + kLargo + 14700), 1.0, 0.01);
}

// SDL_mixer adds each voice into the stream with SDL's mixing at the
// channel's volume; the harness's sum must add the same values.
TEST(SoundMix, AVoiceIsSummedAsSdlMixesIt) {
  std::vector<int16_t> voz(65536), sdl(65536, 0);
  for (size_t i = 0; i < voz.size(); ++i) voz[i] = static_cast<int16_t>(static_cast<int>(i) - 32768);
  SDL_MixAudioFormat(reinterpret_cast<Uint8*>(sdl.data()), reinterpret_cast<const Uint8*>(voz.data()), AUDIO_S16SYS,
                     static_cast<Uint32>(voz.size() * 2), nr::kVoiceVolume);
  for (size_t i = 0; i < voz.size(); ++i) ASSERT_EQ(nr::VoiceSample(voz[i], nr::kVoiceVolume), sdl[i]) << voz[i];
}

// ---- The harness's mix ---------------------------------------------------------

Sound Embebido(const std::string& nombre) {
  Sound s;
  const auto* f = nr::FindEmbedded(nombre);
  if (f) nr::DecodeWav(f->data, f->size, s);
  s.name = nombre;
  return s;
}

std::vector<int16_t> Renderizar(const nr::OfflineMix& mix, int64_t ms, nr::MixStats* stats = nullptr) {
  std::vector<int16_t> out;
  nr::MixStats st = mix.render(ms, [&](const int16_t* s, size_t n) { out.insert(out.end(), s, s + 2 * n); });
  if (stats) *stats = st;
  return out;
}

TEST(SoundMix, SoundsStartAndStopAtTheSampleOfTheirTime) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  const Sound ping = Embebido("sfx2/ping.wav");
  nr::OfflineMix solo;
  solo.start(ping, 1, 0);
  const std::vector<int16_t> ref = Renderizar(solo, 3000);
  ASSERT_GT(Pico(ref), 10000);
  ASSERT_EQ(ping.frames, 95035);  // 44.1 kHz already: no conversion of its length
  EXPECT_EQ(ref.size(), size_t{2 * 132300}) << "the mix lasts as long as asked";

  nr::OfflineMix mix;
  mix.start(ping, 1, 100);    // at sample 4410
  mix.start(ping, 2, 3000);   // at 132300, stopped 50 ms later
  mix.stop(2, 3050);
  mix.start(ping, 3, 5000);   // at 220500, replaced 1 s later
  mix.start(ping, 3, 6000);
  nr::MixStats st;
  const std::vector<int16_t> out = Renderizar(mix, 9000, &st);
  EXPECT_EQ(st.voices, 1);
  auto igual = [&](size_t en, size_t desde, size_t n, const char* que) {
    for (size_t k = 0; k < 2 * n; ++k)
      ASSERT_EQ(out[2 * en + k], desde * 2 + k < ref.size() ? ref[2 * desde + k] : 0) << que << " at frame " << en + k / 2;
  };
  auto callado = [&](size_t desde, size_t hasta, const char* que) {
    for (size_t k = 2 * desde; k < 2 * hasta; ++k) ASSERT_EQ(out[k], 0) << que << " at frame " << k / 2;
  };
  callado(0, 4410, "before the first");
  igual(4410, 0, 95000, "the first");
  callado(4410 + 95035, 132300, "after the first");
  igual(132300, 0, 2205, "the stopped one");
  callado(132300 + 2205, 220500, "after the stop");
  igual(220500, 0, 44100, "the replaced one");
  igual(264600, 0, 95035, "its replacement");
}

// ---- The game's sounds mixed through the harness ---------------------------------

// Does things to the game at chosen frames counted from the first frame of
// play: the test's own hand on the ball and the paddles.
class Mano final : public nr::FrameObserver {
 public:
  using Paso = std::pair<long, std::function<void()>>;
  explicit Mano(std::vector<Paso> pasos) : pasos_(std::move(pasos)) {}
  void beforePresent(long, const std::vector<nr::DrawCmd>&) override {}
  void afterPresent(long frame) override {
    if (inicio_ < 0 && seleccion == 3 && empezar != 0 && pelota) inicio_ = frame;
    if (inicio_ < 0) return;
    for (const Paso& p : pasos_)
      if (frame == inicio_ + p.first) p.second();
  }
  long inicio() const { return inicio_; }

 private:
  std::vector<Paso> pasos_;
  long inicio_ = -1;
};

struct Mezcla {
  shelltest::GameRun corrida;
  nr::MixStats stats;
  std::vector<int16_t> muestras;
};

// SPACE past the intro; 1 Player and 7 points.
const char* kUnJugador = "0 tap SPACE\n80 tap SPACE\n100 tap SPACE\n";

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
  m.corrida = shelltest::ReadRun(r);
  return m;
}

// The most sounds started in any `ventana` consecutive frames from `desde`.
int MasSonidosEn(const shelltest::GameRun& c, long ventana, long desde = 0) {
  int mas = 0;
  for (long f = desde; f < c.size(); ++f) {
    int n = 0;
    for (long g = f; g < f + ventana && g < c.size(); ++g) n += static_cast<int>(c[g].sounds.size());
    mas = std::max(mas, n);
  }
  return mas;
}

void Quieta(float bx, float by) {
  pelota->bx = bx;
  pelota->by = by;
  pelota->sx = pelota->sy = 0;
  pelota->azarx = pelota->azary = 0;
}

struct Rafaga {
  const char* que;
  const char* teclas;  // more input
  std::vector<Mano::Paso> pasos;
  int enDiezCuadros;   // at least this many sounds in 10 frames
  const char* debeSonar;
};

TEST(SoundMixGame, RattlesAndBurstsNeverClip) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  const Rafaga casos[] = {
      // Still above the top band after every push, it bounces every frame.
      {"a ball caught in the top band", "",
       {{0, [] { Quieta(300, -60); pelota->sy = -1; }}}, 10, "sfx2/rebote.wav"},
      // Standing inside the paddle's outline, it is hit every frame until
      // the pushes carry it out.
      {"a ball inside the left paddle", "",
       {{0, [] { Quieta(raqueta1->x - 8, raqueta1->y + 20); }}}, 7, "sfx2/ping.wav"},
      // The paddle held down drives into a ball lying on the bottom band:
      // a hit and a bounce every frame.
      {"a paddle driven into the ball in the bottom corner", "0 press DOWN\n",
       {{0, [] { Quieta(raqueta1->x + 6, raqueta1->y + 66); }}}, 11, "sfx2/ping.wav"},
      // A hit, a bounce and a goal two frames apart, each with its waves.
      {"a burst of waves with the goal sound", "0 press DOWN\n",
       {{0, [] { Quieta(raqueta1->x + 6, raqueta1->y + 66); }},
        {3, [] { Quieta(raqueta2->x + 10, 430); }},
        {5, [] { Quieta(-5, 240); }}},
       7, "sfx2/gol.wav"},
  };
  for (const Rafaga& c : casos) {
    SCOPED_TRACE(c.que);
    Mano mano(c.pasos);
    const Mezcla m = Mezclar(std::string(kUnJugador) + c.teclas, 420, &mano, false);
    ASSERT_GT(mano.inicio(), 0) << "play never began";
    // The scene does what it says.
    EXPECT_GE(MasSonidosEn(m.corrida, 10, mano.inicio()), c.enDiezCuadros);
    EXPECT_GE(shelltest::Plays(m.corrida, c.debeSonar, mano.inicio(), mano.inicio() + 12).size(), 1u);
    EXPECT_EQ(m.stats.sumOverflows, 0) << "the voices' sum peaked at " << m.stats.sumPeak;
    EXPECT_EQ(m.stats.clipped, 0);
    EXPECT_LE(m.stats.peak, kTecho + 1);
    EXPECT_GT(m.stats.limitedFrames, 0) << "so many voices and never limited?";
    RecordProperty(std::string("voices_") + std::to_string(&c - casos), m.stats.voices);
  }
}

TEST(SoundMixGame, ALonePingPeaksWithinSixDecibelsOfItsFile) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  // The ball held still until every earlier sound has ended, then sent
  // into the left paddle once.
  Mano mano({{0, [] { Quieta(300, 240); }},
             {240, [] { Quieta(raqueta1->x + 40, raqueta1->y + 20); pelota->sx = -4; }}});
  const Mezcla m = Mezclar(kUnJugador, 620, &mano, true);
  ASSERT_GT(mano.inicio(), 0);
  const std::vector<long> pings = shelltest::Plays(m.corrida, "sfx2/ping.wav", 0, m.corrida.size());
  ASSERT_EQ(pings.size(), 1u);
  const long f = pings[0];
  // Nothing else sounds from 2.5 s before it to 0.2 s after it.
  for (long g = 0; g < m.corrida.size(); ++g)
    if (g != f && m.corrida[g].ms() > m.corrida[f].ms() - 2500 && m.corrida[g].ms() < m.corrida[f].ms() + 200) {
      EXPECT_TRUE(m.corrida[g].sounds.empty()) << "frame " << g;
    }
  // Its peak, from a little before its frame's time to 0.2 s after.
  const size_t at = static_cast<size_t>(nr::OfflineMix::SampleAt(m.corrida[f].ms() - 50 - nr::HeadlessBackend::kStartMs));
  const int enMezcla = Pico(m.muestras, 2 * at, 2 * (at + 11025));
  const int archivo = PicoDelArchivo("sfx2/ping.wav");
  RecordProperty("ping_peak_in_mix", enMezcla);
  RecordProperty("ping_peak_in_file", archivo);
  EXPECT_GE(enMezcla, archivo / 2) << "more than 6 dB below the file's own peak " << archivo;
  EXPECT_LE(enMezcla, archivo);
  EXPECT_EQ(m.stats.clipped, 0);
}

// Follows the ball with the left paddle, as a player keeping a rally going.
class Jugador final : public nr::FrameObserver {
 public:
  void beforePresent(long, const std::vector<nr::DrawCmd>&) override {}
  void afterPresent(long) override {
    if (seleccion != 3 || !pelota || !raqueta1) return;
    if (!sinLimite_) {
      Tantos = kSinLimite;
      sinLimite_ = true;
    }
    const float bola = pelota->by + 12, centro = raqueta1->y + 32;
    const bool atento = pelota->bx < 330;
    nr::Input().key(KEY_DOWN, atento && bola > centro + 8);
    nr::Input().key(KEY_UP, atento && bola < centro - 8);
  }

 private:
  bool sinLimite_ = false;
};

TEST(SoundMixGame, AThirtyMinuteMatchNeverClips) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  // Half an hour of play; five minutes under the sanitizers, which run
  // the game and the mix many times slower.
  const long cuadros = Sanitizado() ? 18000 : 108000;
  Jugador jugador;
  nr::ReplayOptions o;
  std::string error;
  ASSERT_TRUE(nr::ParseInputScript(kUnJugador, o.events, error)) << error;
  o.trace = true;
  o.traceKinds = nr::kTraceSound;
  o.frames = cuadros;
  o.audioSink = [](const int16_t*, size_t) {};
  RegistrarEstadoTraza();
  const nr::ReplayResult r = nr::RunReplay(o, NeonRallyMain, &jugador);
  nr::SetStateReporter(nullptr);
  EXPECT_EQ(r.frames, cuadros);
  long sonidos = 0;
  for (size_t p = r.trace.find("\tsound\t"); p != std::string::npos; p = r.trace.find("\tsound\t", p + 1)) ++sonidos;
  // A rally keeps the ball busy: several sounds a second.
  EXPECT_GT(sonidos, cuadros / 60);
  EXPECT_GE(r.audio.frames, cuadros * 735);
  EXPECT_EQ(r.audio.sumOverflows, 0) << "the voices' sum peaked at " << r.audio.sumPeak;
  EXPECT_EQ(r.audio.clipped, 0);
  RecordProperty("sounds", static_cast<int>(sonidos));
  RecordProperty("most_voices", r.audio.voices);
  RecordProperty("sum_peak", r.audio.sumPeak);
  RecordProperty("limited_frames", static_cast<int>(r.audio.limitedFrames));
  std::printf("[ mix ] %ld frames: %ld sounds, at most %d voices, sum peak %d, output peak %d, %ld frames limited\n",
              cuadros, sonidos, r.audio.voices, r.audio.sumPeak, r.audio.peak, static_cast<long>(r.audio.limitedFrames));
}

// ---- The harness's mix against the real one ------------------------------------------

// Where each stretch of sound begins: the first frame above `umbral` after
// at least 50 ms of exact silence (or the start). The mixers write exact
// zeros when no voice sounds.
std::vector<long> Arranques(const std::vector<int16_t>& s, int umbral = 200) {
  std::vector<long> out;
  long callado = 2205;
  bool sonando = false;
  for (size_t f = 0; 2 * f + 1 < s.size(); ++f) {
    const int v = std::max(std::abs(static_cast<int>(s[2 * f])), std::abs(static_cast<int>(s[2 * f + 1])));
    if (v == 0) {
      if (++callado >= 2205) sonando = false;
      continue;
    }
    callado = 0;
    if (!sonando && v > umbral) {
      out.push_back(static_cast<long>(f));
      sonando = true;
    }
  }
  return out;
}

// Of the frames [a, a + n) of `x` and [b + k, b + k + n) of `y`, the lag k
// in -maxLag ... maxLag where they correlate best.
long MejorDesfase(const std::vector<int16_t>& x, long a, const std::vector<int16_t>& y, long b, long n, long maxLag) {
  long mejor = 0;
  double mas = -1e300;
  for (long k = -maxLag; k <= maxLag; ++k) {
    double dot = 0;
    for (long i = 0; i < n; ++i) {
      const long j = b + k + i;
      if (a + i < 0 || j < 0 || 2 * static_cast<size_t>(j) + 1 >= y.size() || 2 * static_cast<size_t>(a + i) + 1 >= x.size()) continue;
      dot += static_cast<double>(x[2 * static_cast<size_t>(a + i)]) * y[2 * static_cast<size_t>(j)];
    }
    if (dot > mas) {
      mas = dot;
      mejor = k;
    }
  }
  return mejor;
}

// The energy of x - y over the energy of y, frames [a, a + n) of x against
// [b, b + n) of y.
double Residuo(const std::vector<int16_t>& x, long a, const std::vector<int16_t>& y, long b, long n) {
  double diff = 0, ref = 0;
  for (long i = 0; i < 2 * n; ++i) {
    const size_t p = static_cast<size_t>(2 * a + i), q = static_cast<size_t>(2 * b + i);
    if (p >= x.size() || q >= y.size()) break;
    const double d = static_cast<double>(x[p]) - y[q];
    diff += d * d;
    ref += static_cast<double>(y[q]) * y[q];
  }
  return ref > 0 ? diff / ref : 1;
}

class EntornoDeAudio {
 public:
  EntornoDeAudio(const std::string& archivo) {
    for (const char* v : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) {
      const char* antes = std::getenv(v);
      antes_.emplace_back(v, antes ? std::optional<std::string>(antes) : std::nullopt);
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", archivo.c_str(), 1);
  }
  ~EntornoDeAudio() {
    for (const auto& [v, antes] : antes_) {
      if (antes) setenv(v.c_str(), antes->c_str(), 1);
      else unsetenv(v.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

// One scene played by the real backend through SDL's disk audio driver and
// mixed by the harness: a lone ping, three at once, four a frame apart.
// The real mixer starts a sound at the start of its next buffer of 1024
// frames and runs on the wall clock, so what is compared is what both must
// share: the lone ping and the three alike once aligned, the four limited;
// clipping in neither.
TEST(SoundMixDisk, TheRealMixerSoundsAsTheHarnessMixes) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  const std::string archivo = "/tmp/nr-mix-disk-" + std::to_string(getpid()) + ".raw";
  constexpr int kTrio = 3000, kCuatro = 6000, kFin = 8600;
  auto esperar = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  {
    EntornoDeAudio entorno(archivo);
    auto b = std::make_unique<nr::SdlBackend>();
    nr::SdlBackend* real = b.get();
    nr::InstallBackend(std::move(b));
    TSound ping = LoadSound("sfx2/ping.wav");
    ASSERT_TRUE(nr::Automation(*real).audioOpen());
    esperar(200);
    const auto t0 = std::chrono::steady_clock::now();
    auto hasta = [&](int ms) { std::this_thread::sleep_until(t0 + std::chrono::milliseconds(ms)); };
    PlaySound(ping);
    hasta(kTrio);
    for (int i = 0; i < 3; ++i) PlaySound(ping);
    hasta(kCuatro);
    for (int i = 0; i < 4; ++i) {
      PlaySound(ping);
      hasta(kCuatro + 17 * (i + 1));
    }
    hasta(kFin);
    nr::UninstallBackend();
  }
  std::vector<int16_t> real;
  {
    std::ifstream in(archivo, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    real.resize(bytes.size() / 2);
    std::memcpy(real.data(), bytes.data(), real.size() * 2);
  }
  std::remove(archivo.c_str());

  const Sound ping = Embebido("sfx2/ping.wav");
  nr::OfflineMix mix;
  mix.start(ping, 1, 0);
  for (int v = 2; v <= 4; ++v) mix.start(ping, v, kTrio);
  for (int i = 0; i < 4; ++i) mix.start(ping, 5 + i, kCuatro + 17 * i);
  const std::vector<int16_t> arnes = Renderizar(mix, kFin);

  EXPECT_EQ(Recortadas(real), 0);
  EXPECT_EQ(Recortadas(arnes), 0);
  EXPECT_LE(Pico(real), kTecho + 1);
  // The driver's thread writes on its own clock, which lags the test's
  // when the machine is busy: each scene is found by the silence before it.
  const std::vector<long> r = Arranques(real), h = Arranques(arnes);
  ASSERT_EQ(h.size(), 3u);
  ASSERT_EQ(r.size(), 3u) << "the real mixer's scenes did not stand apart";
  constexpr long kSegundo = 44100, kEscena = 2 * kSegundo;
  auto pico = [](const std::vector<int16_t>& s, long desde) {
    return Pico(s, 2 * static_cast<size_t>(desde), 2 * static_cast<size_t>(desde + kEscena));
  };

  // The lone ping: the same samples once aligned.
  const long d1 = MejorDesfase(arnes, h[0], real, r[0], kSegundo / 4, 400);
  RecordProperty("lone_ping_peak_real", pico(real, r[0] + d1));
  RecordProperty("lone_ping_peak_harness", pico(arnes, h[0]));
  EXPECT_NEAR(pico(real, r[0] + d1), pico(arnes, h[0]), pico(arnes, h[0]) / 50);
  EXPECT_LT(Residuo(real, r[0] + d1, arnes, h[0], kEscena), 0.01);

  // Three at once: limited alike.
  const long d3 = MejorDesfase(arnes, h[1], real, r[1], kSegundo / 4, 400);
  EXPECT_GT(pico(real, r[1] + d3), kTecho * 9 / 10);
  EXPECT_LT(Residuo(real, r[1] + d3, arnes, h[1], kEscena), 0.05);

  // Four a frame apart: the buffers regroup them (two started in one
  // buffer add in phase), so only this is shared: both limited, neither
  // clipped (checked above for the whole of each).
  EXPECT_GT(pico(real, r[2]), kTecho * 9 / 10);
  EXPECT_GT(pico(arnes, h[2]), kTecho * 9 / 10);
}

// ---- The harness's command line ---------------------------------------------------

TEST(SoundMixBinary, AudioWritesTheSameMixAsAWavFile) {
  if (!HayCatalogo()) GTEST_SKIP() << "no game assets in this build";
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/audio_input.txt", wav = dir + "/audio_mix.wav";
  std::ofstream(input) << kUnJugador;
  std::remove(wav.c_str());
  const std::string cmd = std::string(NR_BINARY_DIR) + "/neonrally-replay --input " + input +
                          " --frames 600 --audio " + wav;
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  SDL_AudioSpec spec;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  ASSERT_TRUE(SDL_LoadWAV(wav.c_str(), &spec, &pcm, &bytes)) << SDL_GetError();
  EXPECT_EQ(spec.freq, 44100);
  EXPECT_EQ(spec.channels, 2);
  EXPECT_EQ(spec.format, AUDIO_S16LSB);
  std::vector<int16_t> archivo(bytes / 2);
  std::memcpy(archivo.data(), pcm, bytes);
  SDL_FreeWAV(pcm);
  std::remove(wav.c_str());
  const Mezcla m = Mezclar(kUnJugador, 600, nullptr, true);
  EXPECT_GT(Pico(m.muestras), 1000);
  EXPECT_TRUE(archivo == m.muestras) << "file " << archivo.size() << " samples, in memory " << m.muestras.size();

  nr::ReplayOptions o;
  std::string error;
  EXPECT_FALSE(nr::ParseReplayArgs({"--audio", dir + "/no-such-dir/x.wav"}, o, error));
  EXPECT_NE(error.find("cannot write audio file"), std::string::npos) << error;
}

}  // namespace
