// SPDX-License-Identifier: Zlib
#include "platform/net/protocol.h"

#include "platform/embed.h"
#include "platform/state.h"

namespace nr::net {
namespace {

// The first byte of every packet; Writer and Read must use the same value for each kind.
enum Tag : uint8_t { kHello = 1, kRefuse = 2, kStart = 3, kInputs = 4, kDesync = 5, kBye = 6 };

// False for an empty string, one longer than `most`, or any byte outside space to tilde.
bool Printable(const std::string& s, size_t most) {
  if (s.empty() || s.size() > most) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// Little-endian: 0x1234 goes out as 0x34, then 0x12.
void PutU16(ByteWriter& w, uint16_t v) {
  w.u8(static_cast<uint8_t>(v));
  w.u8(static_cast<uint8_t>(v >> 8));
}

uint16_t GetU16(ByteReader& r) {
  // The low byte is read in its own statement because the two operands of `|` are unsequenced;
  // reading both in one expression could swap the bytes.
  const uint16_t lo = r.u8();
  return static_cast<uint16_t>(lo | r.u8() << 8);
}

void PutString(ByteWriter& w, const std::string& s) {
  // The length is a single byte; Keeps holds every string that reaches here to 32 or 160
  // characters.
  w.u8(static_cast<uint8_t>(s.size()));
  for (char c : s) w.u8(static_cast<uint8_t>(c));
}

// Empty on a short packet; the caller checks the bound and the characters.
std::string GetString(ByteReader& r) {
  const uint8_t n = r.u8();
  std::string s;
  // The loop stops as soon as the reader runs short, so a forged length cannot read past the
  // packet.
  for (uint8_t i = 0; i < n && r.ok(); ++i) s.push_back(static_cast<char>(r.u8()));
  return r.ok() ? s : std::string();
}

// A pad byte with bit 64 or 128 set fails.
bool ValidPad(const PadInput& p) { return (p.held & ~kPadBits) == 0 && (p.pressed & ~kPadBits) == 0; }

// Whether `m` keeps every bound Decode checks (the size of a whole packet
// aside, which follows from these for every kind).
struct Keeps {
  bool operator()(const Hello& m) const { return Printable(m.version, kMaxVersionChars) && m.delay <= kMaxDelay; }
  bool operator()(const Refuse& m) const { return Printable(m.reason, kMaxReasonChars); }
  bool operator()(const Start& m) const { return m.state.size() <= kMaxStateBytes; }
  bool operator()(const Inputs& m) const {
    if (m.inputs.size() > static_cast<size_t>(kMaxInputsPerPacket)) return false;
    if (m.hashes.size() > static_cast<size_t>(kMaxHashesPerPacket)) return false;
    // The last input's frame, first + size - 1, must fit in 32 bits: first = UINT32_MAX with two
    // inputs fails, with one it passes.
    if (!m.inputs.empty() && m.first > UINT32_MAX - (m.inputs.size() - 1)) return false;
    for (const PadInput& p : m.inputs)
      if (!ValidPad(p)) return false;
    return true;
  }
  bool operator()(const Desync& m) const { return m.fields.size() <= static_cast<size_t>(kMaxDesyncFields); }
  // Only 0 (left) and 1 (out of sync) pass.
  bool operator()(const Bye& m) const { return m.reason <= kByeOutOfSync; }
};

// Field order must match Read's case for the same tag, byte for byte, or Decode rejects what
// Encode made.
struct Writer {
  ByteWriter& w;
  void operator()(const Hello& m) const {
    w.u8(kHello);
    PutU16(w, m.protocol);
    PutString(w, m.version);
    w.u64(m.catalogue);
    w.u8(m.delay);
  }
  void operator()(const Refuse& m) const {
    w.u8(kRefuse);
    PutString(w, m.reason);
  }
  void operator()(const Start& m) const {
    w.u8(kStart);
    w.u32(m.frame);
    w.u32(static_cast<uint32_t>(m.state.size()));
    for (uint8_t b : m.state) w.u8(b);
  }
  void operator()(const Inputs& m) const {
    w.u8(kInputs);
    w.u32(m.ack);
    w.u32(m.first);
    // Both counts fit one byte because Keeps has already held them to 64 and 8.
    w.u8(static_cast<uint8_t>(m.inputs.size()));
    for (const PadInput& p : m.inputs) {
      w.u8(p.held);
      w.u8(p.pressed);
    }
    w.u32(m.frame);
    w.u8(static_cast<uint8_t>(m.hashes.size()));
    for (const auto& [frame, hash] : m.hashes) {
      w.u32(frame);
      w.u64(hash);
    }
  }
  void operator()(const Desync& m) const {
    w.u8(kDesync);
    w.u32(m.frame);
    PutU16(w, static_cast<uint16_t>(m.fields.size()));
    for (uint64_t h : m.fields) w.u64(h);
  }
  void operator()(const Bye& m) const {
    w.u8(kBye);
    w.u8(m.reason);
  }
};

// Each count is checked before its loop, and each loop stops when the reader runs short; a short
// packet still yields a message here, but with r.ok() false, which Decode rejects.
std::optional<Message> Read(uint8_t tag, ByteReader& r) {
  switch (tag) {
    case kHello: {
      Hello m;
      m.protocol = GetU16(r);
      m.version = GetString(r);
      m.catalogue = r.u64();
      m.delay = r.u8();
      return m;
    }
    case kRefuse:
      return Refuse{GetString(r)};
    case kStart: {
      Start m;
      m.frame = r.u32();
      const uint32_t n = r.u32();
      // Checked before reserve, so a forged length cannot make a huge allocation.
      if (n > kMaxStateBytes) return std::nullopt;
      m.state.reserve(n);
      for (uint32_t i = 0; i < n && r.ok(); ++i) m.state.push_back(r.u8());
      return m;
    }
    case kInputs: {
      Inputs m;
      m.ack = r.u32();
      m.first = r.u32();
      const uint8_t n = r.u8();
      if (n > kMaxInputsPerPacket) return std::nullopt;
      for (uint8_t i = 0; i < n && r.ok(); ++i) {
        PadInput p;
        p.held = r.u8();
        p.pressed = r.u8();
        m.inputs.push_back(p);
      }
      m.frame = r.u32();
      const uint8_t h = r.u8();
      if (h > kMaxHashesPerPacket) return std::nullopt;
      for (uint8_t i = 0; i < h && r.ok(); ++i) {
        const uint32_t frame = r.u32();
        m.hashes.emplace_back(frame, r.u64());
      }
      return m;
    }
    case kDesync: {
      Desync m;
      m.frame = r.u32();
      const uint16_t n = GetU16(r);
      if (n > kMaxDesyncFields) return std::nullopt;
      for (uint16_t i = 0; i < n && r.ok(); ++i) m.fields.push_back(r.u64());
      return m;
    }
    case kBye:
      return Bye{r.u8()};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<uint8_t> Encode(const Message& m) {
  std::vector<uint8_t> out;
  // A message Decode would refuse yields an empty vector, never a partial packet.
  if (!std::visit(Keeps{}, m)) return out;
  // Room for every small message at once (and no reallocation while one is
  // written, which GCC's bounds warnings misread).
  out.reserve(kMaxDatagram);
  ByteWriter w(out);
  std::visit(Writer{w}, m);
  return out;
}

std::optional<Message> Decode(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  const uint8_t tag = data[0];
  // Only the state and a desync report are bigger than one datagram.
  const size_t most = tag == kStart ? kMaxPacketBytes : tag == kDesync ? kMaxDesyncBytes : kMaxDatagram;
  if (size > most) return std::nullopt;
  ByteReader r(data + 1, size - 1);
  std::optional<Message> m = Read(tag, r);
  // atEnd rejects trailing bytes; Keeps rejects what parses but breaks a bound, such as a delay of
  // 5, an empty string or a seventh pad bit.
  if (!m || !r.ok() || !r.atEnd() || !std::visit(Keeps{}, *m)) return std::nullopt;
  return m;
}

namespace {

constexpr char kProbeMagic[] = "NRLAN?";
constexpr char kAnswerMagic[] = "NRLAN!";
// Six bytes: sizeof counts the literal's terminating NUL, which is not sent.
constexpr size_t kMagicSize = sizeof kProbeMagic - 1;

// Magic, then the protocol version, then the port if asked: a probe is 8 bytes, an answer 10.
std::vector<uint8_t> Lan(const char* magic, bool withPort, uint16_t port) {
  std::vector<uint8_t> out(magic, magic + kMagicSize);
  ByteWriter w(out);
  PutU16(w, kProtocolVersion);
  if (withPort) PutU16(w, port);
  return out;
}

// The magic, this protocol's version, and then `rest` bytes exactly.
bool IsLan(const uint8_t* data, size_t size, const char* magic, size_t rest) {
  // The size must be exact, so a datagram with extra bytes is neither a probe nor an answer.
  if (!data || size != kMagicSize + 2 + rest) return false;
  for (size_t i = 0; i < kMagicSize; ++i)
    if (data[i] != static_cast<uint8_t>(magic[i])) return false;
  // The version is read little-endian, as PutU16 wrote it.
  return (data[kMagicSize] | data[kMagicSize + 1] << 8) == kProtocolVersion;
}

}  // namespace

std::vector<uint8_t> EncodeProbe() { return Lan(kProbeMagic, false, 0); }
std::vector<uint8_t> EncodeAnswer(uint16_t port) { return Lan(kAnswerMagic, true, port); }
bool IsProbe(const uint8_t* data, size_t size) { return IsLan(data, size, kProbeMagic, 0); }
bool IsAnswer(const uint8_t* data, size_t size, uint16_t& port) {
  if (!IsLan(data, size, kAnswerMagic, 2)) return false;
  port = static_cast<uint16_t>(data[kMagicSize + 2] | data[kMagicSize + 3] << 8);
  // An answer naming port 0 is refused.
  return port != 0;
}

uint64_t CatalogueHash() {
  // Computed once, on the first call; a function-local static is initialised only once, even with
  // threads.
  static const uint64_t hash = [] {
    std::vector<uint8_t> digest;
    ByteWriter w(digest);
    // In name order (the registry's), so the order of registration does not matter.
    for (const EmbeddedFile* f : AllEmbedded()) {
      // The name's length comes before its bytes, so two different lists of names cannot run
      // together into the same digest.
      w.u32(static_cast<uint32_t>(f->name.size()));
      for (char c : f->name) w.u8(static_cast<uint8_t>(c));
      w.u64(f->size);
      w.u64(HashBytes(f->data, f->size));
    }
    return HashBytes(digest.data(), digest.size());
  }();
  return hash;
}

}  // namespace nr::net
