// SPDX-License-Identifier: Zlib
// The messages two machines exchange in an online match, and their bytes.
// The transport (transport.h) carries them; nothing here knows ENet.
//
// Every message is one packet: a one-byte type tag, then its fields,
// fixed-width little-endian, with no padding and nothing after the last
// field. There is no magic: ENet already frames and delivers packets only
// from a connected peer, and the handshake's Hello carries the protocol
// version. Strings are a one-byte length then printable ASCII; lists a count
// then their items.
//
//   tag  message  fields
//   1    Hello    u16 protocol, str version (1..32), u64 catalogue, u8 delay (0..4)
//   2    Refuse   str reason (1..160)
//   3    Start    u32 frame, u32 length (<= kMaxStateBytes), the state's bytes
//   4    Inputs   u32 ack, u32 first, u8 count (<= 64), count x (u8 held, u8 pressed),
//                 u32 frame, u8 count (<= 8), count x (u32 frame, u64 hash)
//   5    Desync   u32 frame, u16 count (<= 4096), count x u64
//   6    Bye      u8 reason (0: left, 1: out of sync)
//
// Decode is strict: a packet that is not exactly one of these, within every
// bound, is no message at all.
//
// Outside a connection, to find a game on the local network, a joiner
// broadcasts a probe to the game's port and a listening host answers from
// its own socket. These two do carry a magic, since they arrive where ENet's
// datagrams do:
//   probe   "NRLAN?" u16 protocol
//   answer  "NRLAN!" u16 protocol, u16 port (the host's)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nr::net {

constexpr uint16_t kProtocolVersion = 1;
constexpr uint16_t kDefaultPort = 7640;
constexpr size_t kMaxDatagram = 1200;          // an Inputs message always fits
constexpr size_t kMaxStateBytes = 256 * 1024;  // a Start message's state
constexpr int kMaxInputsPerPacket = 64;
constexpr int kMaxHashesPerPacket = 8;
constexpr int kMaxDesyncFields = 4096;
constexpr size_t kMaxVersionChars = 32;
constexpr size_t kMaxReasonChars = 160;
constexpr uint8_t kMaxDelay = 4;
// The largest packets: a Start with the largest state, a Desync with every field.
constexpr size_t kMaxPacketBytes = 1 + 4 + 4 + kMaxStateBytes;
constexpr size_t kMaxDesyncBytes = 1 + 4 + 2 + 8 * static_cast<size_t>(kMaxDesyncFields);

// One player's controls for one frame: which are held at the end of the frame
// and which were pressed (went down) during it. Only these six bits exist.
enum PadBit : uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kFire = 16, kPause = 32 };
constexpr uint8_t kPadBits = kUp | kDown | kLeft | kRight | kFire | kPause;

struct PadInput {
  uint8_t held = 0;
  uint8_t pressed = 0;
  bool operator==(const PadInput&) const = default;
};

struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string version = NR_VERSION;
  uint64_t catalogue = 0;
  uint8_t delay = 1;
  bool operator==(const Hello&) const = default;
};
struct Refuse {
  std::string reason;  // one line, printable ASCII, <= kMaxReasonChars
  bool operator==(const Refuse&) const = default;
};
struct Start {
  uint32_t frame = 0;
  std::vector<uint8_t> state;  // the host's whole state at `frame`
  bool operator==(const Start&) const = default;
};
struct Inputs {
  uint32_t ack = 0;    // the sender holds every input of the receiver's for frames < ack
  uint32_t first = 0;  // frame of inputs[0]; inputs are consecutive frames
  std::vector<PadInput> inputs;  // <= kMaxInputsPerPacket
  uint32_t frame = 0;            // the sender's current frame, for time sync
  std::vector<std::pair<uint32_t, uint64_t>> hashes;  // (confirmed frame, state hash), <= kMaxHashesPerPacket
  bool operator==(const Inputs&) const = default;
};
struct Desync {
  uint32_t frame = 0;
  std::vector<uint64_t> fields;  // per-field hashes of that frame's state
  bool operator==(const Desync&) const = default;
};
enum ByeReason : uint8_t { kByeLeft = 0, kByeOutOfSync = 1 };
struct Bye {
  uint8_t reason = kByeLeft;  // a ByeReason
  bool operator==(const Bye&) const = default;
};
using Message = std::variant<Hello, Refuse, Start, Inputs, Desync, Bye>;

// The packet for `m`; empty when `m` breaks one of the bounds above (it could
// not be decoded on the other side, so it is not sent at all).
std::vector<uint8_t> Encode(const Message& m);

// nullopt for anything malformed: unknown type, short, trailing bytes, a count
// or length beyond its bound, a pad bit outside the six, a string empty or not
// printable ASCII, a delay above 4, a Start state over kMaxStateBytes, an
// Inputs message over kMaxDatagram, inputs whose frames run past 2^32.
std::optional<Message> Decode(const uint8_t* data, size_t size);

std::vector<uint8_t> EncodeProbe();
std::vector<uint8_t> EncodeAnswer(uint16_t port);
// Whether the datagram is exactly a probe, or an answer (its port in `port`),
// of this protocol.
bool IsProbe(const uint8_t* data, size_t size);
bool IsAnswer(const uint8_t* data, size_t size, uint16_t& port);

// Hash of every embedded file (names and bytes) of this build, for the
// handshake: two builds that draw or sound differently do not play together.
uint64_t CatalogueHash();

}  // namespace nr::net
