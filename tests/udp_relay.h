// SPDX-License-Identifier: Zlib
// A UDP forwarder for tests: it sits between two processes on 127.0.0.1 and
// makes a bad network of a good one (latency, jitter, loss), seeded, without
// root or any network set-up.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace nrtest {

// The address 127.0.0.1:port.
sockaddr_in Loopback(uint16_t port);

// One direction of the link.
struct RelayLink {
  int latencyMs = 0;
  int jitterMs = 0;
  double loss = 0;
};

class UdpRelay {
 public:
  // Listens on 127.0.0.1:0 and forwards to 127.0.0.1:target; the first
  // sender becomes the client, replies go back to it, and datagrams from
  // anyone else are ignored. Each direction delays every datagram by
  // latency ± jitter (uniform) and drops it with probability `loss`, from a
  // seeded generator: the same seed, the same fates.
  UdpRelay(uint16_t target, RelayLink toTarget, RelayLink toClient, uint64_t seed);
  ~UdpRelay();  // stops its thread; datagrams still held are dropped uncounted
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  uint16_t port() const { return port_; }

  // [0] toward the target, [1] toward the client. A datagram is counted
  // forwarded when it is sent on, after its delay.
  struct Stats {
    uint64_t forwarded[2] = {0, 0}, dropped[2] = {0, 0};
  };
  Stats stats() const;

  // While cut, every datagram both ways is dropped (counted), as when a
  // cable is pulled; the seeded fates of later datagrams do not change.
  void setCut(bool cut) { cut_ = cut; }

  // What happens to the n-th datagram (from 0) of a direction: a pure
  // function of the seed, the direction and n.
  struct Fate {
    bool dropped = false;
    int delayMs = 0;
  };
  static Fate FateOf(uint64_t seed, int direction, uint64_t n, const RelayLink& link);

 private:
  void run();

  RelayLink links_[2];
  uint64_t seed_;
  int front_ = -1;  // bound to port_: the client's side
  int back_ = -1;   // connected to the target
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> cut_{false};
  mutable std::mutex mutex_;
  Stats stats_;
  std::thread thread_;
};

}  // namespace nrtest
