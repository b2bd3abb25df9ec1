// SPDX-License-Identifier: Zlib
// The whole game state as one value: saved at a frame, 600 frames run,
// restored, and the same input run again must give the same trace (any
// state the registry leaves out shows as a difference); a restore gives back
// the saved hash; the bytes do not depend on the host. And the registry's
// own rules: globals registered by name whatever the registry is called, and
// a trace record or a registration that cannot mean what it says refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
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

// Saves after frame `at`, restores after frame `at` + 600 and runs those
// frames again.
class SaveRunRestore final : public nr::FrameObserver {
 public:
  explicit SaveRunRestore(long at) : at_(at) {}
  void beforePresent(long, const std::vector<nr::DrawCmd>&) override {}
  void afterPresent(long frame) override {
    if (frame == at_ && saved_.empty()) {
      saved_ = EstadoJuego().save();
      savedHash_ = EstadoJuego().hash();
    } else if (frame == at_ + 600 && !restored_) {
      restored_ = true;
      restoredOk_ = EstadoJuego().restore(saved_);
      restoredHash_ = EstadoJuego().hash();
      restoredBytes_ = EstadoJuego().save();
    }
  }
  long at_;
  std::vector<uint8_t> saved_, restoredBytes_;
  uint64_t savedHash_ = 0, restoredHash_ = 1;
  bool restored_ = false, restoredOk_ = false;
};

// The lines of `trace` for frames [first, last] of its `nth` pass: a pass
// ends where the frame numbers go back.
std::string Frames(const std::string& trace, long first, long last, int nth) {
  std::string out;
  std::istringstream lines(trace);
  int pass = 0;
  long previous = -1;
  for (std::string line; std::getline(lines, line);) {
    const long frame = std::stol(line.substr(0, line.find('\t')));
    if (frame < previous) ++pass;
    previous = frame;
    if (pass == nth && frame >= first && frame <= last) {
      out += line;
      out += '\n';
    }
  }
  return out;
}

struct Case {
  const char* name;
  const char* script;
  int joysticks;
  long saveAt;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.script; }

class StateSaveRestore : public testing::TestWithParam<Case> {};

TEST_P(StateSaveRestore, RunningTheSameInputAfterARestoreGivesTheSameTrace) {
  const Case& c = GetParam();
  SaveRunRestore observer(c.saveAt);
  const nr::ReplayResult r = shelltest::RunScript(shelltest::GoldenFile(c.script), c.saveAt + 602, c.joysticks, &observer);
  ASSERT_TRUE(observer.restored_);
  EXPECT_TRUE(observer.restoredOk_);
  EXPECT_EQ(observer.restoredHash_, observer.savedHash_);
  EXPECT_EQ(observer.restoredBytes_, observer.saved_);

  const std::string first = Frames(r.trace, c.saveAt + 1, c.saveAt + 600, 0);
  const std::string again = Frames(r.trace, c.saveAt + 1, c.saveAt + 600, 1);
  ASSERT_GT(first.size(), 10000u);
  if (first != again) {
    size_t i = 0;
    while (i < first.size() && i < again.size() && first[i] == again[i]) ++i;
    const size_t line = first.rfind('\n', i) == std::string::npos ? 0 : first.rfind('\n', i) + 1;
    FAIL() << "the rerun differs first at\n  " << first.substr(line, first.find('\n', line) - line)
           << "\nwhich the rerun wrote as\n  " << again.substr(line, again.find('\n', line) - line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StateSaveRestore,
    testing::Values(Case{"Menus", "menus.txt", 1, 380}, Case{"OnePlayer", "one-player.txt", 0, 1000},
                    Case{"TwoPlayers", "two-player.txt", 2, 700}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(StateBytes, AreLittleEndianWithFloatsByTheirBits) {
  std::vector<uint8_t> out;
  nr::ByteWriter w(out);
  w.i32(-2);
  w.f32(1.5f);
  w.u64(0x0102030405060708ull);
  const std::vector<uint8_t> want = {0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0xc0, 0x3f,
                                     0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(out, want);
  nr::ByteReader r(out.data(), out.size());
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f32(), 1.5f);
  EXPECT_EQ(r.u64(), 0x0102030405060708ull);
  EXPECT_TRUE(r.ok() && r.atEnd());
  r.u8();
  EXPECT_FALSE(r.ok());
}

TEST(StateBytes, TheHashIsFixedAndSeesEveryByte) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The same value on every machine and every build: it is compared with
  // stored hashes. Eleven bytes are one block of eight and a tail; eight are
  // a block alone; none is the tail alone. (Worked out once, and checked
  // against a separate rendering of the mix.)
  EXPECT_EQ(nr::HashBytes(bytes, sizeof bytes), 0xbeff6c5c96d6c0bbull);
  EXPECT_EQ(nr::HashBytes(bytes, 8), 0x9e1af65666cc9149ull);
  EXPECT_EQ(nr::HashBytes(nullptr, 0), 0xd8a310150df90781ull);
  const uint64_t h = nr::HashBytes(bytes, sizeof bytes);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    uint8_t other[sizeof bytes];
    std::copy(std::begin(bytes), std::end(bytes), other);
    other[i] ^= 0x10;
    EXPECT_NE(nr::HashBytes(other, sizeof other), h) << "byte " << i;
  }
  EXPECT_NE(nr::HashBytes(bytes, 10), nr::HashBytes(bytes, 11));
}

}  // namespace

// Globals registered through an X-list, written by the registry header's
// example (built from the header's own lines into a file of its own).
namespace state_example {
extern int segundos;
extern int milise;
void RegistrarReloj(nr::StateRegistry& r);
}  // namespace state_example

namespace {

TEST(StateRegistration, TheHeadersExampleRegistersItsGlobalsByNameInOrder) {
  nr::StateRegistry r;
  state_example::RegistrarReloj(r);
  ASSERT_EQ(r.fields().size(), 2u);
  EXPECT_EQ(r.fields()[0].name, "segundos");
  EXPECT_EQ(r.fields()[1].name, "milise");
  state_example::segundos = 59;
  state_example::milise = -7;
  const std::vector<uint8_t> saved = r.save();
  state_example::segundos = 0;
  state_example::milise = 0;
  ASSERT_TRUE(r.restore(saved));
  EXPECT_EQ(state_example::segundos, 59);
  EXPECT_EQ(state_example::milise, -7);
}

// A class saved by its list: a value, and a picture the trace cannot show.
class Tficha {
 public:
  float x = 0;
  TImage img;

  template <class F>
  static constexpr void campos(F&& f) {
    f("x", &Tficha::x);
    f("img", &Tficha::img);
  }
};

// A small registry: an int, a bool (saved, but not shown by the trace) and a
// single instance whose existence can gate the record.
class StateRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    registry.add("vidas", vidas);
    registry.add("activo", activo);
    registry.add("ficha", ficha);
  }
  std::string Record() const {
    nr::StateWriter w;
    registry.writeTrace(w);
    return w.text();
  }
  int vidas = 3;
  bool activo = false;
  std::unique_ptr<Tficha> ficha;
  nr::StateRegistry registry;
};

TEST_F(StateRecordTest, AGateOnAnInstanceEndsTheRecordWhileItDoesNotExist) {
  registry.setTraceRecord({{"vidas", "vidas"}, {nullptr, "ficha"}, {"x", "ficha.x"}});
  EXPECT_EQ(Record(), "vidas=3");
  ficha = std::make_unique<Tficha>();
  ficha->x = 2.5f;
  EXPECT_EQ(Record(), "vidas=3 x=2.5");
}

using StateRecordDeathTest = StateRecordTest;

// A record or a registration that cannot mean what it says stops the
// program at start-up, naming the entry, instead of leaving it out.
TEST_F(StateRecordDeathTest, AnEntryThatCannotBeShownIsAFatalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct BadRecord {
    const char* what;
    std::vector<nr::StateRegistry::TraceItem> record;
    const char* why;
  };
  const BadRecord cases[] = {
      {"a key on a field nobody registered", {{"vidas", "vidas"}, {"vida", "vida"}},
       "the trace record names \"vida\", which is no registered field"},
      {"a gate on a field nobody registered", {{nullptr, "fichas"}, {"vidas", "vidas"}},
       "the trace record names \"fichas\", which is no registered field"},
      {"a key on a bool", {{"activo", "activo"}}, "the trace record shows \"activo\", which the trace cannot write"},
      {"a key on a picture", {{"img", "ficha.img"}},
       "the trace record shows \"ficha.img\", which the trace cannot write"},
      {"a gate on a field always there", {{nullptr, "vidas"}},
       "the trace record gates on \"vidas\", which is always present"},
  };
  for (const BadRecord& c : cases)
    EXPECT_DEATH(registry.setTraceRecord(c.record), std::string("neonrally: state registry: ") + c.why) << c.what;
}

TEST_F(StateRecordDeathTest, TwoFieldsOfOneNameAreAFatalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int otra = 0;
  EXPECT_DEATH(registry.add("vidas", otra), "neonrally: state registry: field \"vidas\" registered twice");
  // An instance's fields are named "instance.field": a plain name can clash.
  EXPECT_DEATH(registry.add("ficha.x", otra), "field \"ficha.x\" registered twice");
}

}  // namespace
