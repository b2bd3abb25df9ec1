// SPDX-License-Identifier: Zlib
// The connection between two machines of an online match, over ENet (UDP):
// one side listens, the other connects; each then sends and receives the
// messages of protocol.h. ENet does the connection, reliability and
// fragmentation; this class keeps to one peer, drops whatever is not a
// well-formed message from that peer, and says why a peer is gone. It never
// blocks the game: poll(…, 0) returns at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/protocol.h"

namespace nr::net {

// A peer from which nothing arrives for this long is gone.
constexpr int kSilenceMs = 5000;
// Why a listener that has its peer turns another away.
constexpr const char* kBusy = "a match is already in progress";

class Transport {
 public:
  // Listens on every interface, UDP `port` (0: a free port, see port()). Room
  // for one peer; null and `error` set when the port cannot be had.
  static std::unique_ptr<Transport> Listen(uint16_t port, std::string& error);
  // Starts connecting to host:port (a name or address); kConnected or
  // kDisconnected follow. Null and `error` set when the name is not found.
  static std::unique_ptr<Transport> Connect(const std::string& host, uint16_t port, std::string& error);
  // Looks for a host on the local network: probes every interface's
  // broadcast address on `port` twice a second and connects to the first
  // host that answers (kFound, then kConnected or kDisconnected).
  static std::unique_ptr<Transport> Find(uint16_t port, std::string& error);
  ~Transport();  // sends what is queued, tells the peer (waiting a second at most), frees ENet
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  uint16_t port() const;  // the bound local port

  struct Event {
    enum Kind { kConnected, kMessage, kDisconnected, kFound } kind = kConnected;
    Message message;  // kMessage
    // kDisconnected: "left", "no answer for 5 s", "no answer from HOST:PORT",
    // or the reason of the Refuse the peer sent before leaving. kFound: the
    // host's ADDRESS:PORT.
    std::string why;
  };
  // Services the network, waiting up to timeoutMs for the first event (0:
  // not at all); false: no event. A listener reports each new peer with
  // kConnected; this side's own disconnect() is followed by no event.
  bool poll(Event& out, int timeoutMs = 0);
  // Inputs go unsequenced (a lost one is made good by the next); everything
  // else reliably and in order. False when there is no peer or the message
  // breaks its bounds; nothing is sent then.
  bool send(const Message& m);
  void disconnect();  // graceful: queued reliable messages are delivered first
  bool connected() const;
  int roundTripMs() const;
  uint64_t bytesSent() const;      // UDP payload bytes: our messages and ENet's own
  uint64_t bytesReceived() const;  // the same, received (garbage included)
  uint64_t dropped() const;        // packets dropped: malformed, oversized, or from a peer that is not ours

  // For tests: stops at once without a word to the peer, as a killed process
  // would. The transport does nothing afterwards.
  void vanish();

 private:
  struct Impl;
  explicit Transport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nr::net
