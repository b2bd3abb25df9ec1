// SPDX-License-Identifier: Zlib
// The web backend's own pieces, built to wasm and run under node: gamepads as
// the native controller's joysticks, WAV files read without SDL, and the mix
// with the native voice volume, clamp and limiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/codec.h"
#include "platform/sound_mix.h"
#include "platform/web/mix.h"
#include "platform/web/pads.h"
#include "platform/web/wav.h"

namespace {

// ---- Gamepads -------------------------------------------------------------------

struct Event {
  std::string kind;
  int port, index, value;
  bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) { *os << e.kind << "(" << e.port << "," << e.index << "," << e.value << ")"; }

class Events final : public nr::InputSink {
 public:
  void key(int, bool) override {}
  void joyAttached(int port, bool attached) override { list.push_back({"attached", port, 0, attached}); }
  void joyAxis(int port, int axis, int raw) override { list.push_back({"axis", port, axis, raw}); }
  void joyButton(int port, int button, bool down) override { list.push_back({"button", port, button, down}); }
  std::vector<Event> list;
};

std::array<nr::PadReading, nr::kWebPads> Pads(nr::PadReading first, nr::PadReading second = {}) { return {first, second}; }

nr::PadReading Pad(float x = 0, float y = 0, uint32_t buttons = 0) {
  nr::PadReading r;
  r.connected = true;
  r.axes[0] = x;
  r.axes[1] = y;
  r.buttons = buttons;
  return r;
}

TEST(WebPads, AttachAndDetachArePortsInOrder) {
  nr::PadReader reader;
  Events e;
  reader.read(Pads(Pad(), Pad()), e);
  EXPECT_EQ(e.list, (std::vector<Event>{{"attached", 0, 0, 1}, {"attached", 1, 0, 1}}));
  EXPECT_EQ(reader.attached(), 2);
  e.list.clear();
  reader.read(Pads(Pad(), Pad()), e);
  EXPECT_TRUE(e.list.empty()) << "nothing changed, nothing sent";
  reader.read(Pads(Pad(), nr::PadReading{}), e);
  EXPECT_EQ(e.list, (std::vector<Event>{{"attached", 1, 0, 0}}));
  EXPECT_EQ(reader.attached(), 1);
}

// The standard mapping's buttons arrive as the native controller's numbers
// (south 0, east 1: the game's buttons 1 and 2).
TEST(WebPads, StandardButtonsAreTheNativeControllersNumbers) {
  const std::vector<std::pair<int, int>> cases = {
      {0, 0}, {1, 1}, {2, 2}, {3, 3}, {8, 4}, {16, 5}, {9, 6}, {10, 7}, {11, 8}, {4, 9}, {5, 10}};
  for (const auto& [standard, native] : cases) {
    nr::PadReader reader;
    Events e;
    reader.read(Pads(Pad()), e);
    e.list.clear();
    reader.read(Pads(Pad(0, 0, 1u << standard)), e);
    EXPECT_EQ(e.list, (std::vector<Event>{{"button", 0, native, 1}})) << "standard button " << standard;
    e.list.clear();
    reader.read(Pads(Pad()), e);
    EXPECT_EQ(e.list, (std::vector<Event>{{"button", 0, native, 0}})) << "standard button " << standard;
  }
  // Triggers (6, 7) and the d-pad's buttons are no native button.
  nr::PadReader reader;
  Events e;
  reader.read(Pads(Pad()), e);
  e.list.clear();
  reader.read(Pads(Pad(0, 0, 1u << 6 | 1u << 7)), e);
  EXPECT_TRUE(e.list.empty());
}

TEST(WebPads, TheStickIsRawAndTheDpadPushesItToTheEnd) {
  const std::vector<std::tuple<float, float, uint32_t, int, int>> cases = {
      {1.0f, -1.0f, 0, 32767, -32767},
      {0.5f, 0.0f, 0, 16384, 0},
      {2.0f, -3.0f, 0, 32767, -32767},  // out of range: held to it
      {NAN, 0.0f, 0, 0, 0},
      {0.3f, 0.3f, 1u << nr::kDpadLeft | 1u << nr::kDpadUp, -32768, -32768},
      {0.0f, 0.0f, 1u << nr::kDpadRight | 1u << nr::kDpadDown, 32767, 32767},
      {0.4f, 0.0f, 1u << nr::kDpadLeft | 1u << nr::kDpadRight, 13107, 0},  // both: the stick's
  };
  for (const auto& [x, y, buttons, wantX, wantY] : cases) {
    nr::PadReader reader;
    Events e;
    reader.read(Pads(Pad(x, y, buttons)), e);
    std::vector<Event> want = {{"attached", 0, 0, 1}};
    if (wantX != 0) want.push_back({"axis", 0, 0, wantX});
    if (wantY != 0) want.push_back({"axis", 0, 1, wantY});
    EXPECT_EQ(e.list, want) << "stick " << x << "," << y << " buttons " << buttons;
  }
}

// ---- WAV files ----------------------------------------------------------------------

std::vector<uint8_t> Wav(int channels, int rate, int bits, const std::vector<int16_t>& samples, int format = 1,
                         size_t extraDataBytes = 0) {
  std::vector<uint8_t> f;
  auto put32 = [&f](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto put16 = [&f](uint16_t v) { f.push_back(static_cast<uint8_t>(v)); f.push_back(static_cast<uint8_t>(v >> 8)); };
  auto tag = [&f](const char* t) { f.insert(f.end(), t, t + 4); };
  const size_t data = samples.size() * 2 + extraDataBytes;
  tag("RIFF");
  put32(static_cast<uint32_t>(4 + 8 + 16 + 8 + 3 + 1 + 8 + data));
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(static_cast<uint16_t>(format));
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * bits / 8));
  put16(static_cast<uint16_t>(channels * bits / 8));
  put16(static_cast<uint16_t>(bits));
  tag("LIST");  // an odd-sized chunk before the data: padded to even
  put32(3);
  f.insert(f.end(), {'a', 'b', 'c', 0});
  tag("data");
  put32(static_cast<uint32_t>(data));
  for (int16_t s : samples) put16(static_cast<uint16_t>(s));
  f.insert(f.end(), extraDataBytes, 0);
  return f;
}

TEST(WebWav, FormatAndLengthAsTheGameReadsThem) {
  // Stereo 48 kHz, 4800 frames and one stray byte (not a whole frame).
  const std::vector<uint8_t> f = Wav(2, 48000, 16, std::vector<int16_t>(9600, 7), 1, 1);
  Sound s;
  ASSERT_TRUE(nr::DecodeWav(f.data(), f.size(), s));
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.rate, 48000);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.frames, 4800);
  EXPECT_EQ(s.lengthMs, 100);
  EXPECT_EQ(s.file, f.data());
  // 441 frames at 44.1 kHz: 10 ms; one more rounds up.
  const std::vector<uint8_t> g = Wav(1, 44100, 16, std::vector<int16_t>(442, 0));
  ASSERT_TRUE(nr::DecodeWav(g.data(), g.size(), s));
  EXPECT_EQ(s.lengthMs, 11);
}

TEST(WebWav, RefusesWhatIsNotPcm) {
  const std::vector<uint8_t> good = Wav(1, 44100, 16, {1, 2, 3});
  Sound s;
  std::vector<uint8_t> f = Wav(1, 44100, 16, {1, 2, 3}, 3);  // IEEE float
  EXPECT_FALSE(nr::DecodeWav(f.data(), f.size(), s));
  f = good;
  f[8] = 'X';  // not WAVE
  EXPECT_FALSE(nr::DecodeWav(f.data(), f.size(), s));
  f = good;
  f.resize(36);  // cut before the data chunk
  EXPECT_FALSE(nr::DecodeWav(f.data(), f.size(), s));
  EXPECT_FALSE(nr::DecodeWav(nullptr, 0, s));
}

// ---- The mix ------------------------------------------------------------------------

TEST(WebMix, SoundsBecomeTheMixRateInStereo) {
  // 44.1 kHz stereo passes as it is.
  const std::vector<int16_t> stereo = {1, -1, 2, -2, 3, -3};
  const std::vector<uint8_t> a = Wav(2, nr::kMixRate, 16, stereo);
  EXPECT_EQ(nr::MixReady(a.data(), a.size()), stereo);
  // Mono at 22.05 kHz: each channel gets the sample, and a frame between two
  // of the file's lies halfway.
  const std::vector<uint8_t> b = Wav(1, 22050, 16, {0, 1000, 2000});
  EXPECT_EQ(nr::MixReady(b.data(), b.size()), (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000, 2000, 2000}));
  // 48 kHz: 4800 frames last as long as 4410.
  const std::vector<uint8_t> c = Wav(1, 48000, 16, std::vector<int16_t>(4800, 1234));
  const std::vector<int16_t> m = nr::MixReady(c.data(), c.size());
  EXPECT_EQ(m.size(), 4410u * 2);
  EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](int16_t v) { return v == 1234; }));
}

// What one voice of sample `s` comes out as: at the voice volume, brought
// up by the make-up gain.
int16_t Alone(int16_t s) {
  return static_cast<int16_t>(std::lround(static_cast<float>(nr::VoiceSample(s, nr::kVoiceVolume)) * nr::kMakeUpGain));
}

struct Voiced {
  std::vector<uint8_t> file;
  Sound sound;
};

Voiced Constant(int16_t level, size_t frames) {
  Voiced v{Wav(2, nr::kMixRate, 16, std::vector<int16_t>(frames * 2, level)), {}};
  EXPECT_TRUE(nr::DecodeWav(v.file.data(), v.file.size(), v.sound));
  return v;
}

TEST(WebMix, ALoneVoiceSoundsAtTheNativeLevelAfterTheLimitersDelay) {
  Voiced v = Constant(16000, 4410);
  nr::WebMix mix;
  mix.prepare(v.sound);
  mix.start(1, v.sound);
  std::vector<int16_t> out(4410 * 2);
  mix.mix(out.data(), 4410);
  const int latency = nr::Limiter(nr::kMixRate, nr::kMixChannels).latency();
  const int16_t level = Alone(16000);
  ASSERT_EQ(level, 12000);  // an eighth, times six
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[static_cast<size_t>(latency) * 2], level);
  EXPECT_EQ(out.back(), level);
  EXPECT_EQ(mix.sounding(), 0u) << "a voice whose sound has ended is gone";
}

// Twelve voices at full scale: their sum held to 16 bits as the native mixer
// holds it (not wrapped round to a negative), limited to the ceiling.
TEST(WebMix, ManyLoudVoicesAreClampedAndLimited) {
  Voiced v = Constant(32767, 4410);
  nr::WebMix mix;
  mix.prepare(v.sound);
  for (int voice = 0; voice < 12; ++voice) mix.start(voice, v.sound);
  std::vector<int16_t> out(4410 * 2);
  mix.mix(out.data(), 4410);
  const size_t latency = static_cast<size_t>(nr::Limiter(nr::kMixRate, nr::kMixChannels).latency());
  for (size_t i = latency * 2; i < out.size(); ++i) {
    ASSERT_GT(out[i], 0) << "sample " << i;
    ASSERT_LE(out[i], static_cast<int>(nr::kLimiterCeiling) + 1) << "sample " << i;
  }
  EXPECT_GT(out.back(), static_cast<int>(nr::kLimiterCeiling) - 200) << "limited, not silenced";
}

TEST(WebMix, StopAndRestartAVoice) {
  Voiced v = Constant(8000, 4410);
  nr::WebMix mix;
  mix.prepare(v.sound);
  mix.start(3, v.sound);
  std::vector<int16_t> out(1000 * 2);
  mix.mix(out.data(), 1000);
  mix.stop(3);
  EXPECT_EQ(mix.sounding(), 0u);
  mix.mix(out.data(), 1000);
  EXPECT_EQ(out.back(), 0) << "a stopped voice is silent once the limiter's delay has passed";
  // The same voice again: it starts from its sound's beginning, once only.
  mix.start(3, v.sound);
  mix.start(3, v.sound);
  EXPECT_EQ(mix.sounding(), 1u);
  mix.mix(out.data(), 1000);
  EXPECT_EQ(out.back(), Alone(8000));
}

}  // namespace
