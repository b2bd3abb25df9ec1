// SPDX-License-Identifier: Zlib
// The online match's messages: every kind comes back from its bytes as it
// went in, the bytes are the documented little-endian layout, and each way a
// packet can be malformed is refused by the decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/net/protocol.h"

namespace {

using namespace nr::net;
using Bytes = std::vector<uint8_t>;

// An Inputs message at every bound: kMaxInputsPerPacket pads, kMaxHashesPerPacket hashes and an
// ack of 0xFFFFFFFF. The pads are masked with kPadBits so that each one stays valid.
Inputs FullInputs() {
  Inputs m;
  m.ack = 0xFFFFFFFFu;
  m.first = 0xFFFFFFFFu - (kMaxInputsPerPacket - 1);  // the last frame is the largest there is
  for (int i = 0; i < kMaxInputsPerPacket; ++i)
    m.inputs.push_back({static_cast<uint8_t>(i & kPadBits), static_cast<uint8_t>((i * 7) & kPadBits)});
  m.frame = 123456;
  for (int i = 0; i < kMaxHashesPerPacket; ++i) m.hashes.emplace_back(1000 + i, 0x0123456789ABCDEFull * (i + 1));
  return m;
}

// For each message kind: the default value, a typical one, and where one exists a value at its
// size or value bound.
std::vector<Message> RoundTripCases() {
  // A full-size state with bytes that vary, so a dropped or reordered byte changes the result.
  Bytes state(kMaxStateBytes);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 31 + 7);
  std::vector<uint64_t> fields(kMaxDesyncFields);
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = i * 0x9E3779B97F4A7C15ull;
  return {
      Hello{},
      Hello{kProtocolVersion, "1.0.0", 0xDEADBEEFCAFEF00Dull, 0},
      Hello{65535, std::string(kMaxVersionChars, '~'), 1, kMaxDelay},
      Refuse{"a match is already in progress"},
      Refuse{std::string(kMaxReasonChars, ' ')},
      Start{},
      Start{77, {1, 2, 3}},
      Start{0xFFFFFFFFu, state},
      Inputs{},
      Inputs{5, 3, {{kUp, kUp}, {kUp | kFire, kFire}, {0, kPause}}, 9, {{2, 42}}},
      FullInputs(),
      Desync{},
      Desync{600, fields},
      Bye{},
      Bye{kByeOutOfSync},
  };
}

// A decode must equal the message, and re-encoding it must give the same bytes, so each message
// has exactly one encoding.
TEST(NetProtocol, EveryMessageComesBackFromItsBytes) {
  for (const Message& m : RoundTripCases()) {
    // The variant index names the message kind that failed.
    SCOPED_TRACE(m.index());
    const Bytes bytes = Encode(m);
    ASSERT_FALSE(bytes.empty());
    const auto back = Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == m);
    EXPECT_EQ(Encode(*back), bytes);
  }
}

// All integers are little-endian after a one-byte type tag. Hello: a 2-byte protocol version, a
// 1-byte version length and its characters, an 8-byte catalogue, and a 1-byte delay. Refuse: a
// 1-byte length and its characters. Start: a 4-byte frame, a 4-byte state length and the state.
// Bye: a 1-byte reason.
TEST(NetProtocol, BytesAreTheDocumentedLayout) {
  // Inputs: 4-byte ack, 4-byte first frame, 1-byte count, then held and pressed bytes per pad, a
  // 4-byte frame, a 1-byte hash count and 12 bytes per hash (4-byte frame, 8-byte value). Desync:
  // 4-byte frame, 2-byte field count, 8 bytes per field.
  const struct {
    Message message;
    Bytes bytes;
  } cases[] = {
      {Hello{0x0102, "1.0", 0x1122334455667788ull, 3},
       {1, 0x02, 0x01, 3, '1', '.', '0', 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 3}},
      {Refuse{"no"}, {2, 2, 'n', 'o'}},
      {Start{0x01020304, {9, 8}}, {3, 4, 3, 2, 1, 2, 0, 0, 0, 9, 8}},
      {Inputs{1, 2, {{kDown, kDown}}, 3, {{4, 5}}},
       {4, 1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 2, 3, 0, 0, 0, 1, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
      {Desync{7, {0x0102}}, {5, 7, 0, 0, 0, 1, 0, 2, 1, 0, 0, 0, 0, 0, 0}},
      {Bye{}, {6, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.index());
    EXPECT_EQ(Encode(c.message), c.bytes);
  }
}

// Bytes of a valid message with one thing wrong.
Bytes With(Bytes bytes, size_t at, uint8_t value) {
  // at() throws on an index past the end instead of writing past the buffer.
  bytes.at(at) = value;
  return bytes;
}
Bytes Plus(Bytes bytes, std::initializer_list<uint8_t> more) {
  bytes.insert(bytes.end(), more);
  return bytes;
}
Bytes Less(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

TEST(NetProtocol, MalformedPacketsAreNoMessage) {
  // The version string's length sits at 3, and the catalogue fills 7 to 14.
  const Bytes hello = Encode(Hello{kProtocolVersion, "1.0", 5, 1});  // version at 4..6, delay at 15
  const Bytes refuse = Encode(Refuse{"no"});
  const Bytes start = Encode(Start{1, {1, 2, 3}});
  // ack fills 1 to 4, first 5 to 8, the count is at 9, the frame fills 14 to 17 and the one hash
  // 18 to 30, 31 bytes in all.
  const Bytes inputs = Encode(Inputs{1, 2, {{kUp, 0}, {kDown, kDown}}, 3, {{4, 5}}});  // pads at 10..13
  const Bytes desync = Encode(Desync{1, {2, 3}});
  // Type tag, a zero frame, then the state length written as four little-endian bytes and that
  // many zero bytes, so only the bound is broken.
  Bytes bigStart = {3, 0, 0, 0, 0};  // a length one past the bound, and the bytes to match
  const uint32_t over = kMaxStateBytes + 1;
  for (int i = 0; i < 4; ++i) bigStart.push_back(static_cast<uint8_t>(over >> (8 * i)));
  bigStart.resize(bigStart.size() + over);
  // A valid Inputs packet followed by zeros, to one byte past kMaxDatagram.
  Bytes oversized = inputs;  // an Inputs packet padded past a datagram
  oversized.resize(kMaxDatagram + 1);
  Bytes manyFields = {5, 0, 0, 0, 0, 0x01, 0x10};  // 4097 fields
  manyFields.resize(manyFields.size() + 8 * (kMaxDesyncFields + 1));
  // A length byte one past kMaxReasonChars, followed by exactly that many characters.
  Bytes longReason = {2, static_cast<uint8_t>(kMaxReasonChars + 1)};
  longReason.resize(longReason.size() + kMaxReasonChars + 1, 'x');
  // Protocol version 1, a length one past the bound with matching characters, then 9 zero bytes
  // for the catalogue and the delay.
  Bytes longVersion = {1, 1, 0, static_cast<uint8_t>(kMaxVersionChars + 1)};
  longVersion.resize(longVersion.size() + kMaxVersionChars + 1, '1');
  longVersion.resize(longVersion.size() + 9);
  // ack, first and a count one past the bound, then 2 bytes per input, 4 for the frame and a zero
  // hash count.
  Bytes tooManyInputs = {4, 0, 0, 0, 0, 0, 0, 0, 0, kMaxInputsPerPacket + 1};
  tooManyInputs.resize(tooManyInputs.size() + 2 * (kMaxInputsPerPacket + 1) + 5);
  // Zero ack, zero first, no inputs and a zero frame, then a hash count one past the bound and 12
  // bytes for each hash.
  Bytes tooManyHashes = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kMaxHashesPerPacket + 1};
  tooManyHashes.resize(tooManyHashes.size() + 12 * (kMaxHashesPerPacket + 1));
  // Two inputs from frame 2^32 - 1: the second has no frame number.
  const Bytes pastEnd = With(With(With(With(inputs, 5, 0xFF), 6, 0xFF), 7, 0xFF), 8, 0xFF);

  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"an unknown type", {7, 0}},
      {"type zero", {0}},
      {"a tag alone", {1}},
      {"a short Hello", Less(hello)},
      {"a Hello with trailing bytes", Plus(hello, {0})},
      {"a delay above 4", With(hello, 15, 5)},
      {"an unprintable version", With(hello, 5, '\n')},
      {"a version past its bound", longVersion},
      {"an empty version", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"an empty reason", {2, 0}},
      {"a reason with a byte over 0x7e", With(refuse, 3, 0x80)},
      {"a reason with DEL", With(refuse, 2, 0x7f)},
      {"a reason past its bound", longReason},
      {"a reason longer than the packet", With(refuse, 1, 3)},
      {"a Start shorter than its length", Less(start)},
      {"a Start longer than its length", Plus(start, {0})},
      {"a Start state past its bound", bigStart},
      {"a held bit outside the six", With(inputs, 10, 64)},
      {"a pressed bit outside the six", With(inputs, 13, 128)},
      {"more inputs than the count", Plus(inputs, {0, 0})},
      {"an input count past the packet", With(inputs, 9, 3)},
      {"an input count past its bound", tooManyInputs},
      {"a hash count past its bound", tooManyHashes},
      {"inputs past frame 2^32 - 1", pastEnd},
      {"an Inputs packet over a datagram", oversized},
      {"a short hash", Less(inputs)},
      {"a Desync field count past the packet", With(desync, 5, 3)},
      {"a Desync field count past its bound", manyFields},
      {"a Desync with trailing bytes", Plus(desync, {1})},
      {"an unknown leaving reason", {6, 2}},
      {"a Bye without its reason", {6}},
      {"a Bye with trailing bytes", {6, 0, 0}},
  };
  // Every decode must fail, whether through a bound, a length mismatch or a value out of range.
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.bytes.data(), c.bytes.size()).has_value()) << c.what;
  }
  // The cases above differ from good packets by their one fault only.
  for (const Bytes& good : {hello, refuse, start, inputs, desync})
    EXPECT_TRUE(Decode(good.data(), good.size()).has_value());
  // The first frame is set to 0xFFFFFFFE (bytes FE FF FF FF), so the two inputs end on 0xFFFFFFFF
  // and are accepted; this leaves the overflow as the only fault in pastEnd.
  const Bytes lastTwo = With(With(With(With(inputs, 5, 0xFE), 6, 0xFF), 7, 0xFF), 8, 0xFF);
  EXPECT_TRUE(Decode(lastTwo.data(), lastTwo.size()).has_value());  // ends exactly at frame 2^32 - 1
}

// The encoder applies the decoder's bounds and returns an empty vector instead of bytes that could
// not be decoded.
TEST(NetProtocol, MessagesOutsideTheBoundsAreNotEncoded) {
  Inputs tooMany;
  tooMany.inputs.resize(kMaxInputsPerPacket + 1);
  Inputs badBit;
  badBit.inputs = {{64, 0}};
  // Two inputs from frame 0xFFFFFFFF: the second would need frame 2^32.
  Inputs pastEnd;
  pastEnd.first = 0xFFFFFFFFu;
  pastEnd.inputs.resize(2);
  Inputs hashes;
  hashes.hashes.resize(kMaxHashesPerPacket + 1);
  // Bye{2} is the same unknown reason that the decoder refuses as {6, 2}.
  const Message cases[] = {
      Hello{kProtocolVersion, "", 0, 1},
      Hello{kProtocolVersion, "1.0", 0, kMaxDelay + 1},
      Refuse{"two\nlines"},
      Refuse{std::string(kMaxReasonChars + 1, 'x')},
      Start{0, Bytes(kMaxStateBytes + 1)},
      tooMany,
      badBit,
      pastEnd,
      hashes,
      Desync{0, std::vector<uint64_t>(kMaxDesyncFields + 1)},
      Bye{2},
  };
  for (const Message& m : cases) EXPECT_TRUE(Encode(m).empty()) << m.index();
}

// This build's Hello, as a session sends it: its catalogue is known and the
// message fits the wire format.
TEST(NetProtocol, ThisBuildsHelloNamesItsCatalogueAndEncodes) {
  // The catalogue comes from CatalogueHash(), which must be non-zero and the same on each call.
  const Hello h{kProtocolVersion, NR_VERSION, CatalogueHash(), 2};
  EXPECT_NE(h.catalogue, 0u);
  EXPECT_EQ(h.catalogue, CatalogueHash());
  const Bytes bytes = Encode(h);
  ASSERT_FALSE(bytes.empty());
  const auto back = Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.has_value());
  // std::get throws if the bytes decode to a different message kind.
  EXPECT_EQ(std::get<Hello>(*back), h);
}

// The fuzz target's seeds, one packet of each kind, are the encoder's
// output for these messages; NR_WRITE_SEEDS=1 writes them again.
TEST(NetProtocol, FuzzSeedsAreTheEncodersPackets) {
  const struct {
    const char* file;
    Message message;
  } seeds[] = {
      {"hello", Hello{kProtocolVersion, "1.0.0", 0x0123456789ABCDEFull, 1}},
      {"refuse", Refuse{"a match is already in progress"}},
      {"start", Start{262, {1, 0, 0, 0, 42, 0, 0, 0, 7}}},
      {"inputs", Inputs{40, 38, {{kUp, kUp}, {kUp, 0}, {kUp | kFire, kFire}}, 44, {{30, 0xFEDCBA9876543210ull}, {31, 5}}}},
      {"desync", Desync{600, {1, 2, 3, 0xFFFFFFFFFFFFFFFFull}}},
      {"bye", Bye{}},
  };
  // Only the presence of the variable is checked, so any value rewrites the seed files before they
  // are read back.
  const bool write = std::getenv("NR_WRITE_SEEDS") != nullptr;
  for (const auto& seed : seeds) {
    const std::string path = std::string(NR_SOURCE_DIR) + "/tests/fuzz/packet/" + seed.file;
    const Bytes bytes = Encode(seed.message);
    ASSERT_FALSE(bytes.empty()) << seed.file;
    // The file is written first, so in writing mode the comparison checks the write itself.
    if (write) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as no bytes and fails the comparison.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path;
  }
}

}  // namespace

namespace {

using nr::net::EncodeAnswer;
using nr::net::EncodeProbe;
using nr::net::IsAnswer;
using nr::net::IsProbe;

// The probe and answer that find a game on the local network: their bytes,
// and each near miss that must not count as one (they arrive where ENet's
// datagrams do).
TEST(NetProtocol, TheLocalNetworksProbeAndAnswerAreExactlyTheirBytes) {
  // The probe is the magic, '?' and the protocol version as two little-endian bytes. The answer
  // uses '!' and adds the port in little-endian: 7640 is 0x1DD8, so its bytes are D8 1D.
  const std::vector<uint8_t> probe = EncodeProbe(), answer = EncodeAnswer(7640);
  const uint8_t v0 = static_cast<uint8_t>(nr::net::kProtocolVersion), v1 = static_cast<uint8_t>(nr::net::kProtocolVersion >> 8);
  EXPECT_EQ(probe, (std::vector<uint8_t>{'N', 'R', 'L', 'A', 'N', '?', v0, v1}));
  EXPECT_EQ(answer, (std::vector<uint8_t>{'N', 'R', 'L', 'A', 'N', '!', v0, v1, 0xD8, 0x1D}));
  // IsAnswer fills `port` only through its out parameter; it is checked after the matching call.
  uint16_t port = 0;
  EXPECT_TRUE(IsProbe(probe.data(), probe.size()));
  EXPECT_TRUE(IsAnswer(answer.data(), answer.size(), port));
  EXPECT_EQ(port, 7640);
  // A probe never counts as an answer, nor an answer as a probe.
  EXPECT_FALSE(IsAnswer(probe.data(), probe.size(), port));
  EXPECT_FALSE(IsProbe(answer.data(), answer.size()));
  struct Miss {
    const char* what;
    std::vector<uint8_t> bytes;
    bool asProbe;
  };
  auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  std::vector<uint8_t> longer = probe;
  longer.push_back(0);
  // Only exact bytes count: the length must match both ways, the magic and the protocol version
  // must match, and a port of 0 is refused.
  const Miss misses[] = {
      {"a probe one byte short", std::vector<uint8_t>(probe.begin(), probe.end() - 1), true},
      {"a probe with a byte more", longer, true},
      {"another magic", with(probe, 0, 'X'), true},
      {"another protocol", with(probe, 6, static_cast<uint8_t>(v0 + 1)), true},
      {"an answer with port 0", with(with(answer, 8, 0), 9, 0), false},
      {"an answer of another protocol", with(answer, 7, static_cast<uint8_t>(v1 + 1)), false},
  };
  for (const Miss& m : misses) {
    if (m.asProbe) EXPECT_FALSE(IsProbe(m.bytes.data(), m.bytes.size())) << m.what;
    else EXPECT_FALSE(IsAnswer(m.bytes.data(), m.bytes.size(), port)) << m.what;
  }
  // A null buffer with zero length is not a probe.
  EXPECT_FALSE(IsProbe(nullptr, 0));
}

}  // namespace
