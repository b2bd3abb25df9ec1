// SPDX-License-Identifier: Zlib
#include "udp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

namespace nrtest {

// Port 0 lets bind choose a free port; both port and address are put in network byte order.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

namespace {

using Clock = std::chrono::steady_clock;

// The SplitMix64 mixing step: nearby inputs such as n and n + 1 come out as unrelated 64-bit
// values, which is what lets FateOf draw from a plain counter.
uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A uniform double in [0, 1) from 53 bits.
double Unit(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// Appends strerror(errno), so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("udp relay: ") + what + ": " + std::strerror(errno)); }

// Ordered for a min-heap through std::greater: the earliest due time comes first, and among equal
// due times the earlier arrival.
struct Held {
  Clock::time_point due;
  uint64_t order;  // arrival order breaks ties, so equal delays keep it
  int direction;
  std::vector<char> bytes;
  bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
};

}  // namespace

// Seed, direction and index are each mixed before they are combined; the drop draw uses base and
// the jitter draw uses base + 1. For example, with latency 50, jitter 20 and a jitter draw of
// 0.75, j = (1.5 − 1) × 20 = 10, so the delay is 60. With latency 10, jitter 40 and a draw of 0, j
// = −40, and the delay is held to 0.
UdpRelay::Fate UdpRelay::FateOf(uint64_t seed, int direction, uint64_t n, const RelayLink& link) {
  const uint64_t base = SplitMix(seed ^ SplitMix(static_cast<uint64_t>(direction) + 1) ^ SplitMix(n * 2 + 0x51ED));
  Fate f;
  f.dropped = Unit(SplitMix(base)) < link.loss;
  const double j = (Unit(SplitMix(base + 1)) * 2.0 - 1.0) * link.jitterMs;
  f.delayMs = std::max(0, link.latencyMs + static_cast<int>(std::lround(j)));
  return f;
}

// front_ is bound to port 0 and getsockname then reads the chosen port. back_ is connected, so it
// receives only from the target. The thread starts last, once every descriptor it polls exists.
UdpRelay::UdpRelay(uint16_t target, RelayLink toTarget, RelayLink toClient, uint64_t seed)
    : links_{toTarget, toClient}, seed_(seed) {
  front_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  back_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (front_ < 0 || back_ < 0) Fail("socket");
  sockaddr_in any = Loopback(0);
  if (bind(front_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) Fail("bind");
  socklen_t len = sizeof any;
  if (getsockname(front_, reinterpret_cast<sockaddr*>(&any), &len) != 0) Fail("getsockname");
  port_ = ntohs(any.sin_port);
  const sockaddr_in to = Loopback(target);
  if (connect(back_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) Fail("connect");
  if (pipe2(wake_, O_CLOEXEC) != 0) Fail("pipe");
  thread_ = std::thread([this] { run(); });
}

// One byte on the wake pipe (retried on EINTR) makes run return. The join comes before the closes,
// so the thread never polls a closed descriptor.
UdpRelay::~UdpRelay() {
  const char stop = 0;
  while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  for (int fd : {front_, back_, wake_[0], wake_[1]}) close(fd);
}

UdpRelay::Stats UdpRelay::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void UdpRelay::run() {
  std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
  uint64_t seen[2] = {0, 0}, order = 0;
  sockaddr_in client{};
  bool haveClient = false;
  std::vector<char> buf(65536);
  for (;;) {
    int timeout = -1;
    if (!held.empty()) {
      // Rounding up keeps the thread from waking before the earliest due time; a time already past
      // becomes 0, which means poll without waiting.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(held.top().due - Clock::now()).count();
      timeout = static_cast<int>(std::max<decltype(wait)>(0, wait));
    }
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {front_, POLLIN, 0}, {back_, POLLIN, 0}};
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) return;
    // Any event on the wake pipe ends the thread, and datagrams still held are discarded.
    if (fds[0].revents) return;
    const Clock::time_point now = Clock::now();
    for (int direction = 0; direction < 2; ++direction) {
      const pollfd& p = fds[1 + direction];
      // An error pending (a refused send) is read, and so cleared, as well.
      if (!(p.revents & (POLLIN | POLLERR))) continue;
      // Everything waiting, so that a burst does not overflow the socket.
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // The target's side is connected: recv there takes only the target's.
        const ssize_t n = direction == 0 ? recvfrom(front_, buf.data(), buf.size(), MSG_DONTWAIT,
                                                    reinterpret_cast<sockaddr*>(&from), &len)
                                         : recv(back_, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
          // Any other error is skipped by trying the next read.
          continue;  // a refused send's echo (ICMP)
        }
        if (direction == 0) {
          // The first sender on the front becomes the client for the relay's whole life.
          if (!haveClient) {
            client = from;
            haveClient = true;
          } else if (from.sin_port != client.sin_port || from.sin_addr.s_addr != client.sin_addr.s_addr) {
            continue;
          }
        } else if (!haveClient) {
          // A reply before any client exists has nowhere to go; it is dropped without being
          // counted.
          continue;
        }
        // The index advances even while the link is cut, so a cut does not shift the fates of
        // later datagrams.
        const Fate f = FateOf(seed_, direction, seen[direction]++, links_[direction]);
        if (f.dropped || cut_) {
          std::lock_guard lock(mutex_);
          ++stats_.dropped[direction];
          continue;
        }
        // All datagrams read in one pass share the same now, and order keeps them in arrival
        // order.
        held.push(Held{now + std::chrono::milliseconds(f.delayMs), order++, direction,
                       std::vector<char>(buf.begin(), buf.begin() + n)});
      }
    }
    while (!held.empty() && held.top().due <= Clock::now()) {
      // The reference stays valid until the pop below, which is why the pop comes last.
      const Held& h = held.top();
      // A send that fails (the far end not listening yet) is a loss the
      // network made, not the relay: still counted as forwarded.
      if (h.direction == 0)
        (void)send(back_, h.bytes.data(), h.bytes.size(), MSG_DONTWAIT);
      else
        (void)sendto(front_, h.bytes.data(), h.bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&client),
                     sizeof client);
      {
        std::lock_guard lock(mutex_);
        ++stats_.forwarded[h.direction];
      }
      held.pop();
    }
  }
}

}  // namespace nrtest
