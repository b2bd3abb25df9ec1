// SPDX-License-Identifier: Zlib
// Reading the replay trace back: one record a line, tab-separated, led by
// the frame number. Shared by every test that checks a run by its trace.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tracetest {

// One draw record.
struct DrawRecord {
  std::string imagen;
  int cell = 0;
  float x = 0, y = 0;
  int blend = 0;
  float alpha = 0, sx = 0, sy = 0, hx = 0, hy = 0;
};

struct SoundRecord {
  std::string nombre;
  int channel = 0;  // -1: a fresh voice
};

// What one frame drew, played and stopped, and the state it left.
struct Frame {
  std::vector<DrawRecord> draws;
  std::vector<SoundRecord> sounds;
  std::vector<int> stops;
  std::map<std::string, std::string> state;
  std::string hash;  // of the whole game state, 16 hex digits

  bool has(const std::string& clave) const { return state.count(clave) != 0; }
  int integer(const std::string& clave) const {
    auto it = state.find(clave);
    EXPECT_NE(it, state.end()) << "no state pair " << clave;
    return it == state.end() ? -999999 : std::stoi(it->second);
  }
  int ms() const { return integer("ms"); }
  int seleccion() const { return integer("seleccion"); }
  // Draws of pictures other than the stars, in order.
  std::vector<DrawRecord> withoutStars() const {
    std::vector<DrawRecord> out;
    for (const DrawRecord& d : draws)
      if (d.imagen != "gfx/star1.png") out.push_back(d);
    return out;
  }
  int stars() const {
    int n = 0;
    for (const DrawRecord& d : draws) n += d.imagen == "gfx/star1.png";
    return n;
  }
  int soundsOf(const std::string& nombre) const {
    int n = 0;
    for (const SoundRecord& s : sounds) n += s.nombre == nombre;
    return n;
  }
};

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> out;
  std::string campo;
  std::istringstream in(line);
  while (std::getline(in, campo, '\t')) out.push_back(campo);
  return out;
}

// Adds one draw, sound, stop, state or hash record (its fields) to `q`; any
// other record is a failure.
inline void ReadRecord(const std::vector<std::string>& f, Frame& q) {
  if (f.size() == 12 && f[1] == "draw") {
    DrawRecord d;
    d.imagen = f[2];
    d.cell = std::stoi(f[3]);
    d.x = std::stof(f[4]);
    d.y = std::stof(f[5]);
    d.blend = std::stoi(f[6]);
    d.alpha = std::stof(f[7]);
    d.sx = std::stof(f[8]);
    d.sy = std::stof(f[9]);
    d.hx = std::stof(f[10]);
    d.hy = std::stof(f[11]);
    q.draws.push_back(d);
  } else if (f.size() == 4 && f[1] == "sound") {
    q.sounds.push_back({f[2], std::stoi(f[3])});
  } else if (f.size() == 3 && f[1] == "stop") {
    q.stops.push_back(std::stoi(f[2]));
  } else if (f.size() == 3 && f[1] == "hash") {
    q.hash = f[2];
  } else if (f.size() == 3 && f[1] == "state") {
    std::istringstream pares(f[2]);
    for (std::string kv; pares >> kv;) {
      const size_t eq = kv.find('=');
      if (eq != std::string::npos) q.state[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  } else {
    std::string line;
    for (const std::string& c : f) line += c + "\t";
    ADD_FAILURE() << "unreadable trace record: " << line;
  }
}

// Reads every record of `texto` into `q`, whatever frame they name.
inline void ReadTrace(const std::string& texto, Frame& q) {
  std::istringstream lineas(texto);
  for (std::string linea; std::getline(lineas, linea);) ReadRecord(SplitFields(linea), q);
}

}  // namespace tracetest
