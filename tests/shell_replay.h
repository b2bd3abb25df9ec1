// SPDX-License-Identifier: Zlib
// Running the whole game on the headless backend from a script, and reading
// its trace back frame by frame. Shared by the shell, menu, star and intro
// tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/replay.h"
#include "platform/runtime.h"
#include "shell/neonrally.h"
#include "trace_reader.h"

namespace shelltest {

using tracetest::SplitFields;
using tracetest::Frame;
using tracetest::DrawRecord;
using tracetest::SoundRecord;

struct GameRun {
  nr::ReplayResult result;
  // Indexed by frame number; one more than presented when the program drew
  // or played something after its last presentation.
  std::vector<Frame> frames;
  bool ended = false;
  long endFrame = -1;
  int endMs = 0;

  const Frame& operator[](long f) const { return frames.at(static_cast<size_t>(f)); }
  long size() const { return static_cast<long>(frames.size()); }
  // The first frame at or after `desde` in screen state `s`, or -1.
  long firstFrame(int s, long desde = 0) const {
    for (long f = desde; f < size(); ++f)
      if (frames[static_cast<size_t>(f)].has("seleccion") && (*this)[f].seleccion() == s) return f;
    return -1;
  }
};

inline GameRun ReadRun(const nr::ReplayResult& r) {
  GameRun c;
  c.result = r;
  std::istringstream lines(r.trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 2) continue;
    const long n = std::stol(f[0]);
    if (f[1] == "end") {
      c.ended = true;
      c.endFrame = n;
      c.endMs = std::stoi(f[2].substr(3));
      continue;
    }
    if (static_cast<long>(c.frames.size()) <= n) c.frames.resize(static_cast<size_t>(n) + 1);
    tracetest::ReadRecord(f, c.frames[static_cast<size_t>(n)]);
  }
  return c;
}

// Runs the game on `script` (the harness's input format), tracing the
// `kinds` of records with the game's state. `frames` < 0 runs it to its end.
inline nr::ReplayResult RunScript(const std::string& script, long frames, int joysticks,
                                  nr::FrameObserver* observer = nullptr, unsigned kinds = nr::kTraceAll) {
  nr::ReplayOptions o;
  std::string error;
  EXPECT_TRUE(nr::ParseInputScript(script, o.events, error)) << error;
  o.trace = true;
  o.traceKinds = kinds;
  o.frames = frames;
  o.joysticks = joysticks;
  RegistrarEstadoTraza();
  nr::ReplayResult r = nr::RunReplay(o, NeonRallyMain, observer);
  // Later tests in this process may run programs of their own.
  nr::SetStateReporter(nullptr);
  return r;
}

// The same, read back frame by frame.
inline GameRun RunGame(const std::string& script, long frames = -1, int joysticks = 0,
                      nr::FrameObserver* observador = nullptr) {
  return ReadRun(RunScript(script, frames, joysticks, observador));
}

// The text of a file of tests/golden/.
inline std::string GoldenFile(const std::string& name) {
  std::ifstream in(std::string(NR_SOURCE_DIR) + "/tests/golden/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With SPACE pressed before the first frame the intro takes 68 frames:
// the black frame, 20 fade frames, one flicker frame, 46 slide frames.
constexpr long kPrimerCuadroTitulo = 68;
inline const char* kSaltarIntro = "0 tap SPACE\n";

// Where a held direction steps a menu highlight: the first frame whose clock
// is past `plazo`, then the first one past that frame's clock + 250 ms, for
// the frames [desde, hasta] of the run.
inline std::vector<long> ExpectedSteps(const GameRun& c, long desde, long hasta, int plazo) {
  std::vector<long> pasos;
  for (long f = desde; f <= hasta && f < c.size(); ++f) {
    if (c[f].ms() > plazo) {
      pasos.push_back(f);
      plazo = c[f].ms() + 250;
    }
  }
  return pasos;
}

// The frames in [desde, hasta] whose state pair `clave` differs from the
// frame before (a frame before which it did not exist does not count).
inline std::vector<long> Changes(const GameRun& c, const std::string& clave, long desde,
                                 long hasta) {
  std::vector<long> out;
  for (long f = desde; f <= hasta && f < c.size(); ++f)
    if (c[f - 1].has(clave) && c[f].state.at(clave) != c[f - 1].state.at(clave))
      out.push_back(f);
  return out;
}

// The frames in [desde, hasta] that played `nombre`, once per play.
inline std::vector<long> Plays(const GameRun& c, const std::string& nombre, long desde,
                                 long hasta) {
  std::vector<long> out;
  for (long f = desde; f <= hasta && f < c.size(); ++f)
    for (int i = 0; i < c[f].soundsOf(nombre); ++i) out.push_back(f);
  return out;
}

// One expected draw: picture, position and scale; blend 3 and alpha 1.
struct ExpectedDraw {
  std::string imagen;
  float x, y;
  float escala = 1;
};

inline std::string Describe(const DrawRecord& d);

// Compares a frame's draws other than the stars with the expected ones.
inline void SameDraws(const std::vector<DrawRecord>& got, const std::vector<ExpectedDraw>& want,
                          const std::string& donde) {
  ASSERT_EQ(got.size(), want.size()) << donde;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].imagen, want[i].imagen) << donde << " draw " << i;
    EXPECT_EQ(got[i].x, want[i].x) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].y, want[i].y) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].sx, want[i].escala) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].sy, want[i].escala) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].blend, 3) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].alpha, 1.0f) << donde << " " << Describe(got[i]);
    EXPECT_EQ(got[i].cell, 0) << donde;
  }
}

// All star draws come before every other draw of the frame.
inline bool StarsFirst(const Frame& q) {
  bool otras = false;
  for (const DrawRecord& d : q.draws) {
    if (d.imagen != "gfx/star1.png") otras = true;
    else if (otras) return false;
  }
  return true;
}

inline std::string Describe(const DrawRecord& d) {
  std::ostringstream s;
  s << d.imagen << " @" << d.x << "," << d.y << " blend " << d.blend << " alpha " << d.alpha
    << " scale " << d.sx << "x" << d.sy;
  return s.str();
}

}  // namespace shelltest
