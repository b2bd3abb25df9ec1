// SPDX-License-Identifier: Zlib
// Golden replays: each input script under tests/golden/ is replayed and every
// frame's state compared with what is stored beside it (NAME.state.z: per
// frame the hash of the whole state and a 16-bit digest of each field,
// zlib-compressed). A difference names the first frame and the first field
// that differ, with the stored and the run's side of it. `make golden` writes the files again (NR_GOLDEN_WRITE=1); a
// change that alters them says why in its commit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/trace.h"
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

// The first frame whose state is not the stored one, and what the run had
// there. The stored file keeps each field's digest, not its value: the value
// the field should have is shown by its digest and by its bytes on the frame
// before, where every field still agreed.
struct Difference {
  long frame = -1;     // -1: none found
  std::string field;   // empty: no field's digest differs, only the whole hash
  uint16_t wantDigest = 0, gotDigest = 0;
  std::string value;   // as the trace's state record writes it, when it can
  std::string bytes;   // the field's saved bytes, in hex
  std::string before;  // the same on the frame before; empty on frame 0
};

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
    out += b;
  }
  return n ? out : "(no bytes)";
}

std::string Hex16(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04x", v);
  return b;
}

// Records every frame; given the stored recording, also keeps what the run
// had at the first frame that differs from it.
class Recorder final : public nr::FrameObserver {
 public:
  explicit Recorder(Recording& out, const Recording* want = nullptr) : out_(out), want_(want) {}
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
    if (want_ && difference_.frame < 0) compare(registry);
    std::swap(bytes_, previous_);
    std::swap(offsets_, previousOffsets_);
  }
  void afterPresent(long) override {}
  const Difference& difference() const { return difference_; }

 private:
  void compare(const nr::StateRegistry& registry) {
    const size_t f = out_.hashes.size() - 1;
    if (f >= want_->hashes.size() || out_.hashes[f] == want_->hashes[f] || want_->fields != out_.fields) return;
    difference_.frame = static_cast<long>(f);
    const std::vector<uint16_t>& got = out_.digests[f];
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] == want_->digests[f][i]) continue;
      difference_.field = out_.fields[i];
      difference_.wantDigest = want_->digests[f][i];
      difference_.gotDigest = got[i];
      if (const auto& put = registry.fields()[i].put) {
        nr::StateWriter w;
        put(w, out_.fields[i]);
        difference_.value = w.text();
      }
      difference_.bytes = Hex(bytes_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
      if (f > 0 && i + 1 < previousOffsets_.size())
        difference_.before = Hex(previous_.data() + previousOffsets_[i], previousOffsets_[i + 1] - previousOffsets_[i]);
      return;
    }
  }

  Recording& out_;
  const Recording* want_;
  Difference difference_;
  std::vector<uint8_t> bytes_, previous_;
  std::vector<uint32_t> offsets_, previousOffsets_;
};

// What a failing golden replay says: where, the stored and the run's side of
// the first differing field, and how to accept the change when it is meant.
std::string Explain(const std::string& name, const Difference& d) {
  std::ostringstream s;
  s << name << ": frame " << d.frame << " differs first";
  if (d.field.empty()) {
    s << ", in the whole state's hash (no field's digest differs)\n";
  } else {
    s << ", in field " << d.field << "\n"
      << "  expected: digest " << Hex16(d.wantDigest);
    if (!d.before.empty()) s << "; on frame " << d.frame - 1 << ", where every field agreed, its bytes were " << d.before;
    s << "\n  actual:   " << (d.value.empty() ? d.field + " (not in the trace's state record)" : d.value)
      << ", digest " << Hex16(d.gotDigest) << ", bytes " << d.bytes << "\n";
  }
  s << "If the change is meant, `make golden` writes tests/golden/ again; the commit says why.";
  return s.str();
}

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

// Replays `script` for at most `frames` frames, recording every frame, and
// compared with `want` when given. The trace's own hash lines must agree with
// the recording.
Recording Replay(const Golden& g, const Recording* want, Difference* difference) {
  Recording now;
  Recorder recorder(now, want);
  const nr::ReplayResult r = shelltest::RunScript(shelltest::GoldenFile(std::string(g.name) + ".txt"), g.frames,
                                                  g.joysticks, &recorder, nr::kTraceHash);
  EXPECT_FALSE(now.hashes.empty());
  std::istringstream lines(r.trace);
  size_t f = 0;
  for (std::string line; std::getline(lines, line); ++f) {
    if (f >= now.hashes.size()) {
      ADD_FAILURE() << "a hash line past the recorded frames: " << line;
      break;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(now.hashes[f]));
    EXPECT_EQ(line, std::to_string(f) + "\thash\t" + hex);
  }
  EXPECT_EQ(f, now.hashes.size()) << "hash lines in the trace";
  if (difference) *difference = recorder.difference();
  return now;
}

TEST_P(GoldenReplay, EveryFrameLeavesTheStoredState) {
  const Golden& g = GetParam();
  const std::string file = Path(std::string(g.name) + ".state.z");
  if (std::getenv("NR_GOLDEN_WRITE")) {
    const Recording now = Replay(g, nullptr, nullptr);
    ASSERT_FALSE(HasFailure());
    std::ofstream(file, std::ios::binary) << Encode(now);
    std::printf("[ golden ] wrote %s: %zu frames, %zu fields\n", file.c_str(), now.hashes.size(),
                now.fields.size());
    return;
  }
  Recording want;
  ASSERT_TRUE(Decode(shelltest::GoldenFile(std::string(g.name) + ".state.z"), want))
      << file << " is missing or unreadable: make golden";
  Difference d;
  const Recording now = Replay(g, &want, &d);
  ASSERT_EQ(now.fields, want.fields) << "the state's fields changed: `make golden`, and say why in the commit";
  if (d.frame >= 0) FAIL() << Explain(g.name, d);
  EXPECT_EQ(now.hashes.size(), want.hashes.size()) << "frames presented";
}

// The failure message itself, from a stored recording tampered with on
// purpose: it must point at the frame and field changed, show both sides and
// say how to write the files again.
struct Tamper {
  const char* what;
  long frame;
  const char* field;  // nullptr: only the whole hash changes
};

void PrintTo(const Tamper& t, std::ostream* os) { *os << t.what; }

class GoldenDifference : public testing::TestWithParam<Tamper> {};

TEST_P(GoldenDifference, TheMessageNamesTheFirstDifferingFieldWithBothSides) {
  const Tamper& t = GetParam();
  // The menus script, long enough to reach the main menu.
  const Golden g{"menus", 1, 420};
  const Recording run = Replay(g, nullptr, nullptr);
  ASSERT_GT(run.hashes.size(), static_cast<size_t>(t.frame + 1));
  const size_t f = static_cast<size_t>(t.frame);

  Recording want = run;
  want.hashes[f] ^= 1;
  size_t field = 0;
  if (t.field) {
    const auto it = std::find(want.fields.begin(), want.fields.end(), t.field);
    ASSERT_NE(it, want.fields.end()) << t.field;
    field = static_cast<size_t>(it - want.fields.begin());
    want.digests[f][field] ^= 0x5a5a;
  }
  // A later difference must not replace the first.
  want.hashes[f + 1] ^= 1;

  Difference d;
  Replay(g, &want, &d);
  const std::string message = Explain(g.name, d);
  EXPECT_EQ(d.frame, t.frame) << message;
  EXPECT_NE(message.find("frame " + std::to_string(t.frame) + " differs first"), std::string::npos) << message;
  EXPECT_NE(message.find("`make golden`"), std::string::npos) << message;
  if (!t.field) {
    EXPECT_EQ(d.field, "") << message;
    EXPECT_NE(message.find("no field's digest differs"), std::string::npos) << message;
    return;
  }
  EXPECT_EQ(d.field, t.field) << message;
  EXPECT_NE(message.find("in field " + std::string(t.field)), std::string::npos) << message;
  EXPECT_NE(message.find("expected: digest " + Hex16(want.digests[f][field])), std::string::npos) << message;

  // Both sides as the trace's state record gives them: the value on that
  // frame, and on the frame before the bytes of the value there (the two
  // fields tampered with are ints, saved little-endian).
  const shelltest::GameRun traced = shelltest::RunGame(shelltest::GoldenFile("menus.txt"), g.frames, g.joysticks);
  ASSERT_TRUE(traced[t.frame].has(t.field) && traced[t.frame - 1].has(t.field));
  const auto bytesOf = [&](long frame) {
    const uint32_t v = static_cast<uint32_t>(std::stoi(traced[frame].state.at(t.field)));
    const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                           static_cast<uint8_t>(v >> 24)};
    return Hex(le, 4);
  };
  const std::string value = std::string(t.field) + "=" + traced[t.frame].state.at(t.field);
  EXPECT_NE(message.find("actual:   " + value + ", digest " + Hex16(run.digests[f][field]) + ", bytes " +
                         bytesOf(t.frame)),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("on frame " + std::to_string(t.frame - 1) + ", where every field agreed, its bytes were " +
                         bytesOf(t.frame - 1)),
            std::string::npos)
      << message;
}

INSTANTIATE_TEST_SUITE_P(Tampered, GoldenDifference,
                         testing::Values(Tamper{"screen", 300, "seleccion"},
                                         Tamper{"highlight", 410, "Mimenu.opcion"},
                                         Tamper{"hash_alone", 200, nullptr}),
                         [](const testing::TestParamInfo<Tamper>& i) { return std::string(i.param.what); });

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
