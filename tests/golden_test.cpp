// SPDX-License-Identifier: Zlib
// Golden replays: each input script under tests/golden/ is replayed and every
// frame's state compared with what is stored beside it (NAME.state.z: per
// frame the hash of the whole state and a 16-bit digest of each field,
// zlib-compressed). A difference names the first frame and the first field
// that differ. `make golden` writes the files again (NR_GOLDEN_WRITE=1); a
// change that alters them says why in its commit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "shell/estado.h"
#include "shell/neonrally.h"
#include "shell_replay.h"

namespace {

const char kMagic[] = "neonrally golden 1\n";

std::string Path(const std::string& file) { return std::string(NR_SOURCE_DIR) + "/tests/golden/" + file; }

// What the run leaves at each frame, taken just before it is presented (where
// the trace writes its state record and hash).
struct Recording {
  std::vector<std::string> fields;
  std::vector<uint64_t> hashes;
  std::vector<std::vector<uint16_t>> digests;  // per frame, per field
};

class Recorder final : public nr::FrameObserver {
 public:
  explicit Recorder(Recording& out) : out_(out) {}
  void beforePresent(long, const std::vector<nr::DrawCmd>&) override {
    const nr::StateRegistry& registry = EstadoJuego();
    if (out_.fields.empty())
      for (const auto& f : registry.fields()) out_.fields.push_back(f.name);
    registry.save(bytes_);
    registry.offsets(offsets_);
    out_.hashes.push_back(nr::HashBytes(bytes_.data(), bytes_.size()));
    std::vector<uint16_t> d(offsets_.size() - 1);
    for (size_t i = 0; i + 1 < offsets_.size(); ++i)
      d[i] = static_cast<uint16_t>(nr::HashBytes(bytes_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]));
    out_.digests.push_back(std::move(d));
  }
  void afterPresent(long) override {}

 private:
  Recording& out_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> offsets_;
};

// Field names, then per frame the hash and each field's digest XORed with
// the frame before's (unchanged fields are zeros, which compress to little).
std::string Encode(const Recording& r) {
  std::vector<uint8_t> raw;
  nr::ByteWriter w(raw);
  w.u32(static_cast<uint32_t>(r.fields.size()));
  for (const std::string& f : r.fields) {
    w.u32(static_cast<uint32_t>(f.size()));
    raw.insert(raw.end(), f.begin(), f.end());
  }
  w.u32(static_cast<uint32_t>(r.hashes.size()));
  std::vector<uint16_t> previous(r.fields.size(), 0);
  for (size_t f = 0; f < r.hashes.size(); ++f) {
    w.u64(r.hashes[f]);
    for (size_t i = 0; i < previous.size(); ++i) {
      const uint16_t d = r.digests[f][i];
      const uint16_t x = d ^ previous[i];
      w.u8(static_cast<uint8_t>(x));
      w.u8(static_cast<uint8_t>(x >> 8));
      previous[i] = d;
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(kMagic);
  const size_t head = out.size();
  out.resize(head + 8 + size);
  for (int b = 0; b < 8; ++b) out[head + static_cast<size_t>(b)] = static_cast<char>(raw.size() >> (8 * b));
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data() + head + 8), &size, raw.data(),
                      static_cast<uLong>(raw.size()), 9),
            Z_OK);
  out.resize(head + 8 + size);
  return out;
}

bool Decode(const std::string& file, Recording& r) {
  const size_t head = sizeof kMagic - 1;
  if (file.size() < head + 8 || file.compare(0, head, kMagic) != 0) return false;
  uint64_t rawSize = 0;
  for (int b = 7; b >= 0; --b) rawSize = rawSize << 8 | static_cast<uint8_t>(file[head + static_cast<size_t>(b)]);
  std::vector<uint8_t> raw(rawSize);
  uLongf size = static_cast<uLongf>(rawSize);
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(file.data() + head + 8),
                 static_cast<uLong>(file.size() - head - 8)) != Z_OK || size != rawSize)
    return false;
  nr::ByteReader in(raw.data(), raw.size());
  r.fields.resize(in.u32());
  for (std::string& f : r.fields) {
    f.resize(in.u32());
    for (char& c : f) c = static_cast<char>(in.u8());
  }
  const uint32_t frames = in.u32();
  std::vector<uint16_t> previous(r.fields.size(), 0);
  for (uint32_t f = 0; f < frames && in.ok(); ++f) {
    r.hashes.push_back(in.u64());
    for (uint16_t& p : previous) {
      const uint16_t x = static_cast<uint16_t>(in.u8() | in.u8() << 8);
      p ^= x;
    }
    r.digests.push_back(previous);
  }
  return in.ok() && in.atEnd();
}

struct Golden {
  const char* name;
  int joysticks;
  long frames;  // at most; the menus script ends the program before
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenReplay : public testing::TestWithParam<Golden> {};

TEST_P(GoldenReplay, EveryFrameLeavesTheStoredState) {
  const Golden& g = GetParam();
  Recording now;
  Recorder recorder(now);
  // The trace's own hash lines must agree with what is stored.
  const nr::ReplayResult r = shelltest::RunScript(shelltest::GoldenFile(std::string(g.name) + ".txt"), g.frames,
                                                  g.joysticks, &recorder, nr::kTraceHash);
  ASSERT_FALSE(now.hashes.empty());
  {
    std::istringstream lines(r.trace);
    size_t f = 0;
    for (std::string line; std::getline(lines, line); ++f) {
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(now.hashes.at(f)));
      ASSERT_EQ(line, std::to_string(f) + "\thash\t" + hex);
    }
    ASSERT_EQ(f, now.hashes.size());
  }

  const std::string file = Path(std::string(g.name) + ".state.z");
  if (std::getenv("NR_GOLDEN_WRITE")) {
    std::ofstream(file, std::ios::binary) << Encode(now);
    std::printf("[ golden ] wrote %s: %zu frames, %zu fields\n", file.c_str(), now.hashes.size(),
                now.fields.size());
    return;
  }
  Recording want;
  ASSERT_TRUE(Decode(shelltest::GoldenFile(std::string(g.name) + ".state.z"), want)) << file << " is missing or unreadable: make golden";
  ASSERT_EQ(now.fields, want.fields) << "the state's fields changed: `make golden`, and say why in the commit";
  for (size_t f = 0; f < want.hashes.size() && f < now.hashes.size(); ++f) {
    if (now.hashes[f] == want.hashes[f]) continue;
    std::string field = "(no field's digest differs)";
    for (size_t i = 0; i < want.fields.size(); ++i)
      if (now.digests[f][i] != want.digests[f][i]) {
        field = want.fields[i];
        break;
      }
    FAIL() << g.name << ": frame " << f << " differs first, in field " << field;
  }
  EXPECT_EQ(now.hashes.size(), want.hashes.size()) << "frames presented";
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenReplay,
                         testing::Values(Golden{"menus", 1, 1300}, Golden{"one-player", 0, 3400},
                                         Golden{"two-player", 2, 2100}, Golden{"soak", 0, 20000}),
                         [](const testing::TestParamInfo<Golden>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
