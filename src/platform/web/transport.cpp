// SPDX-License-Identifier: Zlib
// Online play stays a desktop feature: in a browser there is no UDP, so the
// web build's transport never connects and says why. The game offers no
// online option there; this only keeps the session's code whole.
#include "platform/net/transport.h"

namespace nr::net {

struct Transport::Impl {};

namespace {
const char kNoNetwork[] = "online play is not in the browser version: play it on the desktop";
}

std::unique_ptr<Transport> Transport::Listen(uint16_t, std::string& error) {
  error = kNoNetwork;
  return nullptr;
}

std::unique_ptr<Transport> Transport::Connect(const std::string&, uint16_t, std::string& error) {
  error = kNoNetwork;
  return nullptr;
}

std::unique_ptr<Transport> Transport::Find(uint16_t, std::string& error) {
  error = kNoNetwork;
  return nullptr;
}

// No Transport is ever made: the members below have nothing to act on.
Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transport::~Transport() = default;
uint16_t Transport::port() const { return 0; }
bool Transport::poll(Event&, int) { return false; }
bool Transport::send(const Message&) { return false; }
void Transport::disconnect() {}
bool Transport::connected() const { return false; }
int Transport::roundTripMs() const { return 0; }
uint64_t Transport::bytesSent() const { return 0; }
uint64_t Transport::bytesReceived() const { return 0; }
uint64_t Transport::dropped() const { return 0; }
void Transport::vanish() {}

}  // namespace nr::net
