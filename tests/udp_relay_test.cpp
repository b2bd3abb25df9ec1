// SPDX-License-Identifier: Zlib
// The tests' bad network: its fates from the seed alone, and datagrams
// through real sockets to an echo behind it.
#include "udp_relay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using nrtest::RelayLink;
using nrtest::UdpRelay;
using nrtest::Loopback;

// A UDP socket on 127.0.0.1 with a free port.
struct Socket {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  Socket() {
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Socket() { close(fd); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  uint16_t port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  void sendTo(uint16_t port, const void* data, size_t n) const {
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(sendto(fd, data, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), static_cast<ssize_t>(n));
  }
};

// Sends every datagram straight back to whoever sent it.
class Echo {
 public:
  Echo() : thread_([this] { run(); }) {}
  ~Echo() {
    stop_ = true;
    thread_.join();
  }
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;
  uint16_t port() const { return socket_.port(); }
  int echoed() const { return echoed_; }

 private:
  void run() {
    char buf[2048];
    while (!stop_) {
      pollfd p{socket_.fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(socket_.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) continue;
      sendto(socket_.fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
      ++echoed_;
    }
  }
  Socket socket_;
  std::atomic<bool> stop_{false};
  std::atomic<int> echoed_{0};
  std::thread thread_;
};

// Over 10,000 datagrams the fates follow the link: the drop fraction within
// a point of `loss`, the delays within latency ± jitter and spread over it.
TEST(UdpRelayFates, FollowTheLink) {
  const RelayLink links[] = {{0, 0, 0}, {50, 0, 0.05}, {50, 20, 0.05}, {100, 20, 0.3}, {30, 40, 1.0}};
  for (const RelayLink& link : links) {
    SCOPED_TRACE(testing::Message() << link.latencyMs << " ms ± " << link.jitterMs << ", loss " << link.loss);
    for (int direction = 0; direction < 2; ++direction) {
      const int n = 10000;
      int dropped = 0, lo = 1 << 30, hi = -1;
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        const UdpRelay::Fate f = UdpRelay::FateOf(99, direction, static_cast<uint64_t>(i), link);
        dropped += f.dropped;
        lo = std::min(lo, f.delayMs);
        hi = std::max(hi, f.delayMs);
        sum += f.delayMs;
      }
      EXPECT_NEAR(static_cast<double>(dropped) / n, link.loss, 0.01);
      EXPECT_EQ(lo, std::max(0, link.latencyMs - link.jitterMs));
      EXPECT_EQ(hi, link.latencyMs + link.jitterMs);
      if (link.latencyMs >= link.jitterMs) {
        EXPECT_NEAR(sum / n, link.latencyMs, 1.0);
      }
    }
  }
}

// The same seed gives the same fates; another seed, or the other direction,
// other fates.
TEST(UdpRelayFates, AreAFunctionOfSeedDirectionAndIndex) {
  const RelayLink link{100, 20, 0.05};
  auto fates = [&](uint64_t seed, int direction) {
    std::vector<std::pair<bool, int>> out;
    for (uint64_t i = 0; i < 2000; ++i) {
      const UdpRelay::Fate f = UdpRelay::FateOf(seed, direction, i, link);
      out.emplace_back(f.dropped, f.delayMs);
    }
    return out;
  };
  EXPECT_EQ(fates(7, 0), fates(7, 0));
  EXPECT_NE(fates(7, 0), fates(8, 0));
  EXPECT_NE(fates(7, 0), fates(7, 1));
}

// Through real sockets, an echo behind a lossy, jittery relay: every
// datagram sent either comes back or is counted dropped on one of the two
// ways, the counts are exactly those of the pure fates, nothing comes back
// twice or altered, and a stranger's datagrams go nowhere.
TEST(UdpRelay, EchoBehindItGetsEveryDatagramOrItsDrop) {
  Echo echo;
  const RelayLink link{15, 10, 0.1};
  const uint64_t seed = 2026;
  UdpRelay relay(echo.port(), link, link, seed);
  Socket client, stranger;
  const uint32_t sent = 400;
  // The bound only keeps a broken relay from hanging the suite.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::set<uint32_t> back;
  int duplicates = 0, altered = 0;
  auto receive = [&](int waitMs) {
    pollfd p{client.fd, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0) {
      uint32_t msg[2];
      const ssize_t n = recv(client.fd, msg, sizeof msg, 0);
      if (n != sizeof msg || msg[1] != ~msg[0]) {
        ++altered;
        continue;
      }
      duplicates += !back.insert(msg[0]).second;
    }
  };
  for (uint32_t i = 0; i < sent; ++i) {
    const uint32_t msg[2] = {i, ~i};
    client.sendTo(relay.port(), msg, sizeof msg);
    if (i == 0) {
      // The client is known once its first datagram is in.
      while (relay.stats().forwarded[0] + relay.stats().dropped[0] == 0) receive(1);
      for (int k = 0; k < 5; ++k) stranger.sendTo(relay.port(), msg, sizeof msg);
    }
    // Eight at a time, each eight decided before the next: a burst beyond
    // the socket buffers would be lost before the relay saw it.
    if (i % 8 == 7) {
      while (relay.stats().forwarded[0] + relay.stats().dropped[0] < i + 1 &&
             std::chrono::steady_clock::now() < giveUp)
        receive(1);
    }
    receive(0);
  }
  // Until both ways have settled: every datagram decided toward the echo,
  // every echo decided toward the client, and each forwarded one received.
  UdpRelay::Stats s;
  for (;;) {
    receive(20);
    s = relay.stats();
    const bool settled = s.forwarded[0] + s.dropped[0] == sent &&
                         s.forwarded[1] + s.dropped[1] == s.forwarded[0] &&
                         static_cast<uint64_t>(echo.echoed()) == s.forwarded[0] && back.size() == s.forwarded[1];
    if (settled || std::chrono::steady_clock::now() > giveUp) break;
  }
  EXPECT_EQ(s.forwarded[0] + s.dropped[0], sent);
  EXPECT_EQ(static_cast<uint64_t>(echo.echoed()), s.forwarded[0]);
  EXPECT_EQ(s.forwarded[1] + s.dropped[1], s.forwarded[0]);
  EXPECT_EQ(back.size(), s.forwarded[1]);
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(altered, 0);
  uint64_t expectDropped[2] = {0, 0};
  for (uint64_t i = 0; i < sent; ++i) expectDropped[0] += UdpRelay::FateOf(seed, 0, i, link).dropped;
  for (uint64_t i = 0; i < s.forwarded[0]; ++i) expectDropped[1] += UdpRelay::FateOf(seed, 1, i, link).dropped;
  EXPECT_EQ(s.dropped[0], expectDropped[0]);
  EXPECT_EQ(s.dropped[1], expectDropped[1]);
  EXPECT_GT(s.dropped[0], 0u);
  EXPECT_GT(s.dropped[1], 0u);
}

}  // namespace
