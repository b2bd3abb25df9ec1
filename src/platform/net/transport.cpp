// SPDX-License-Identifier: Zlib
#include "platform/net/transport.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

namespace nr::net {
namespace {

enum Channel : enet_uint8 { kReliable = 0, kUnsequenced = 1, kChannels = 2 };

// Sent with a graceful disconnect; ENet reports a timeout with 0, so a
// disconnect that carries this was meant.
constexpr enet_uint32 kGoodbye = 0x4E52;
// How often a joiner looking for a host on the local network probes.
constexpr int kProbeMs = 500;
// A listener keeps room beside its one peer for those it refuses.
constexpr size_t kListenSlots = 4;
// ENet's keep-alive when nothing else is sent, well inside the silence limit.
constexpr enet_uint32 kPingMs = 250;
// How long the destructor waits for the peer to take what is queued: a
// program ended by a signal has 900 ms in all to shut down in order, and an
// unreachable peer must not take them.
constexpr int kFarewellMs = 300;
// ENet gives up on a peer by its own retry schedule, which backs off (its
// last retries seconds apart) and counts from the oldest unanswered reliable
// send: it could end a connection whose link came back a moment before.
// Set far beyond our silence rule, so that the rule alone decides.
constexpr enet_uint32 kEnetGiveUpMs = 12 * kSilenceMs;
// The largest packet ENet may assemble: a Start with the largest state (or a
// Desync with every field, were that larger).
constexpr size_t kMaxAssembled = kMaxPacketBytes > kMaxDesyncBytes ? kMaxPacketBytes : kMaxDesyncBytes;

// ENet is initialised while any transport exists.
std::mutex gEnetMutex;
int gEnetUsers = 0;

bool AcquireEnet() {
  std::lock_guard lock(gEnetMutex);
  if (gEnetUsers == 0 && enet_initialize() != 0) return false;
  ++gEnetUsers;
  return true;
}

void ReleaseEnet() {
  std::lock_guard lock(gEnetMutex);
  if (--gEnetUsers == 0) enet_deinitialize();
}

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

}  // namespace

struct Transport::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;  // ours: the one peer whose messages are delivered
  bool listening = false;
  bool leaving = false;   // disconnect() called
  bool everConnected = false;
  std::string target;     // HOST:PORT of a connect, for its failure
  std::string refusal;    // the reason of a Refuse from the peer
  std::chrono::steady_clock::time_point lastHeard;  // when our peer last sent anything
  std::deque<Event> events;
  uint64_t sent = 0, received = 0, droppedPackets = 0;
  bool enetHeld = false;
  bool finding = false;   // probing the local network for a host
  uint16_t findPort = 0;
  bool haveFound = false;
  ENetAddress foundAddress{};
  std::chrono::steady_clock::time_point nextProbe;

  ~Impl() {
    if (host) enet_host_destroy(host);
    if (enetHeld) ReleaseEnet();
  }

  // The service call that is running, for the intercept callback (ENet gives
  // the callback no room of its own).
  static thread_local Impl* servicing;

  // Every datagram, before ENet reads it. Those ENet itself would ignore (not
  // from a peer's address, for no peer slot, or not a connection request) are
  // dropped here so that they are counted; the rest go on to ENet. A datagram
  // from our peer also tells that it is alive.
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    Impl* self = servicing;
    if (!self || self->host != host) return 0;
    const size_t size = host->receivedDataLength;
    const enet_uint8* data = host->receivedData;
    constexpr size_t kShortHeader = offsetof(ENetProtocolHeader, sentTime);
    // Finding a game on the local network, outside any connection.
    if (self->listening && IsProbe(data, size)) return self->answer();
    uint16_t answered = 0;
    if (self->finding && IsAnswer(data, size, answered)) return self->found(answered);
    if (size < kShortHeader) return self->drop();
    const enet_uint16 word = ENET_NET_TO_HOST_16(reinterpret_cast<const ENetProtocolHeader*>(data)->peerID);
    const enet_uint16 peerID = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    const size_t headerSize = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : kShortHeader;
    if (peerID == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
      // A connection request is one CONNECT command and nothing else.
      if (!self->listening || size != headerSize + sizeof(ENetProtocolConnect) ||
          (data[headerSize] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return self->drop();
      return 0;
    }
    if (peerID >= host->peerCount) return self->drop();
    const ENetPeer& slot = host->peers[peerID];
    if (slot.state == ENET_PEER_STATE_DISCONNECTED || slot.state == ENET_PEER_STATE_ZOMBIE ||
        slot.address.host != host->receivedAddress.host || slot.address.port != host->receivedAddress.port)
      return self->drop();
    if (&slot == self->peer) self->lastHeard = std::chrono::steady_clock::now();
    return 0;
  }

  int drop() {
    ++droppedPackets;
    return 1;
  }

  // A probe: our port, from the socket ENet plays on, to whoever asked.
  int answer() {
    const std::vector<uint8_t> bytes = EncodeAnswer(host->address.port);
    ENetBuffer b{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    enet_socket_send(host->socket, &host->receivedAddress, &b, 1);
    return 1;
  }

  // The first host to answer is the one: connected to once ENet's service
  // call is over.
  int found(uint16_t port) {
    finding = false;
    foundAddress = host->receivedAddress;
    foundAddress.port = port;
    haveFound = true;
    return 1;
  }

  void connectFound() {
    haveFound = false;
    target = AddressText(foundAddress);
    peer = enet_host_connect(host, &foundAddress, kChannels, 0);
    if (!peer) {
      everConnected = false;
      Event e;
      e.kind = Event::kDisconnected;
      e.why = "cannot connect to " + target;
      events.push_back(std::move(e));
      return;
    }
    setTimeouts(peer);
    lastHeard = std::chrono::steady_clock::now();
    events.push_back(Event{Event::kFound, {}, target});
  }

  // To every interface's broadcast address (no route is needed to reach
  // those, unlike 255.255.255.255's).
  void probe() {
    const std::vector<uint8_t> bytes = EncodeProbe();
    ENetBuffer b{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return;
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
      if (!i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
          !(i->ifa_flags & IFF_UP))
        continue;
      ENetAddress to{};
      to.host = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
      to.port = findPort;
      enet_socket_send(host->socket, &to, &b, 1);
    }
    freeifaddrs(all);
  }

  void countBytes() {
    sent += host->totalSentData;
    received += host->totalReceivedData;
    host->totalSentData = 0;
    host->totalReceivedData = 0;
  }

  int service(ENetEvent& e, enet_uint32 timeoutMs) {
    servicing = this;
    const int rc = enet_host_service(host, &e, timeoutMs);
    servicing = nullptr;
    countBytes();
    return rc;
  }

  static void setTimeouts(ENetPeer* p) {
    enet_peer_timeout(p, 0, kEnetGiveUpMs, kEnetGiveUpMs);
    enet_peer_ping_interval(p, kPingMs);
  }

  // Once connected (the throttle's settings travel to the peer as a command).
  static void setLimits(ENetPeer* p) {
    setTimeouts(p);
    // ENet's throttle drops unsequenced packets when the round trip grows,
    // to spare bandwidth for bulk data; ours are a few dozen bytes a frame,
    // and each one dropped is a frame more for the other side to predict.
    enet_peer_throttle_configure(p, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
  }

  void gone(std::string why) {
    peer = nullptr;
    if (leaving) return;  // this side left: nothing to tell
    Event e;
    e.kind = Event::kDisconnected;
    e.why = refusal.empty() ? std::move(why) : refusal;
    events.push_back(std::move(e));
  }

  std::string silenceWhy() const {
    return everConnected ? "no answer for " + std::to_string(kSilenceMs / 1000) + " s" : "no answer from " + target;
  }

  void handle(ENetEvent& e) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (listening && peer == nullptr) {
          peer = e.peer;
          leaving = false;
          refusal.clear();
        }
        if (e.peer != peer) {
          // Someone else while a match is on: told why, then shown the door.
          const std::vector<uint8_t> bytes = Encode(Refuse{kBusy});
          enet_peer_send(e.peer, kReliable, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
          enet_peer_disconnect_later(e.peer, kGoodbye);
          return;
        }
        setLimits(peer);
        everConnected = true;
        lastHeard = std::chrono::steady_clock::now();
        events.push_back(Event{Event::kConnected, {}, {}});
        return;
      case ENET_EVENT_TYPE_RECEIVE:
        receive(e);
        enet_packet_destroy(e.packet);
        return;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (e.peer != peer) return;
        gone(!everConnected ? silenceWhy() : e.data == kGoodbye ? "left" : silenceWhy());
        return;
      case ENET_EVENT_TYPE_NONE:
        return;
    }
  }

  void receive(const ENetEvent& e) {
    const size_t size = e.packet->dataLength;
    const size_t most = e.channelID == kUnsequenced ? kMaxDatagram : kMaxAssembled;
    if (e.peer != peer || leaving || size > most) {
      ++droppedPackets;
      return;
    }
    std::optional<Message> m = Decode(e.packet->data, size);
    // Inputs come unsequenced and nothing else does: anything on the wrong
    // channel is no message of ours.
    if (!m || (std::holds_alternative<Inputs>(*m) != (e.channelID == kUnsequenced))) {
      ++droppedPackets;
      return;
    }
    if (const Refuse* r = std::get_if<Refuse>(&*m)) refusal = r->reason;
    Event out;
    out.kind = Event::kMessage;
    out.message = std::move(*m);
    events.push_back(std::move(out));
  }

  // A peer silent for kSilenceMs is gone, whatever ENet's retransmission
  // timers say (they notice only at their next retry).
  void checkSilence() {
    if (!peer || leaving) return;
    if (std::chrono::steady_clock::now() - lastHeard < std::chrono::milliseconds(kSilenceMs)) return;
    enet_peer_disconnect_now(peer, kGoodbye);
    gone(silenceWhy());
  }
};

thread_local Transport::Impl* Transport::Impl::servicing = nullptr;

Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Transport::~Transport() {
  Impl& s = *impl_;
  if (!s.host) return;
  if (s.peer && !s.leaving) enet_peer_disconnect_later(s.peer, kGoodbye);
  s.leaving = true;
  auto busy = [&s] {
    for (size_t i = 0; i < s.host->peerCount; ++i)
      if (s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFarewellMs);
  while (busy() && std::chrono::steady_clock::now() < deadline) {
    ENetEvent e;
    if (s.service(e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
  }
  // Whoever has not answered is told once more, without waiting.
  for (size_t i = 0; i < s.host->peerCount; ++i)
    if (s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&s.host->peers[i], kGoodbye);
  enet_host_flush(s.host);
}

std::unique_ptr<Transport> Transport::Listen(uint16_t port, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (!(impl->enetHeld = AcquireEnet())) {
    error = "cannot start the network library";
    return nullptr;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  impl->host = enet_host_create(&address, kListenSlots, kChannels, 0, 0);
  if (!impl->host) {
    error = "cannot listen on UDP port " + std::to_string(port) + " (in use?)";
    return nullptr;
  }
  impl->host->maximumPacketSize = kMaxAssembled;
  impl->host->maximumWaitingData = 2 * kMaxAssembled;
  impl->host->intercept = &Impl::Intercept;
  impl->listening = true;
  return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

std::unique_ptr<Transport> Transport::Connect(const std::string& host, uint16_t port, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (!(impl->enetHeld = AcquireEnet())) {
    error = "cannot start the network library";
    return nullptr;
  }
  ENetAddress address{};
  if (host.empty() || enet_address_set_host(&address, host.c_str()) != 0) {
    error = "cannot find the address of " + host;
    return nullptr;
  }
  address.port = port;
  impl->host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!impl->host) {
    error = "cannot open a UDP socket";
    return nullptr;
  }
  impl->host->maximumPacketSize = kMaxAssembled;
  impl->host->maximumWaitingData = 2 * kMaxAssembled;
  impl->host->intercept = &Impl::Intercept;
  impl->target = host + ":" + std::to_string(port);
  impl->peer = enet_host_connect(impl->host, &address, kChannels, 0);
  if (!impl->peer) {
    error = "cannot connect to " + AddressText(address);
    return nullptr;
  }
  Impl::setTimeouts(impl->peer);
  impl->lastHeard = std::chrono::steady_clock::now();
  return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

std::unique_ptr<Transport> Transport::Find(uint16_t port, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (!(impl->enetHeld = AcquireEnet())) {
    error = "cannot start the network library";
    return nullptr;
  }
  impl->host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!impl->host || enet_socket_set_option(impl->host->socket, ENET_SOCKOPT_BROADCAST, 1) != 0) {
    error = "cannot open a UDP socket";
    return nullptr;
  }
  impl->host->maximumPacketSize = kMaxAssembled;
  impl->host->maximumWaitingData = 2 * kMaxAssembled;
  impl->host->intercept = &Impl::Intercept;
  impl->finding = true;
  impl->findPort = port;
  impl->target = "a game on this network";
  impl->nextProbe = std::chrono::steady_clock::now();
  return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

uint16_t Transport::port() const { return impl_->host ? impl_->host->address.port : 0; }

bool Transport::poll(Event& out, int timeoutMs) {
  Impl& s = *impl_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int failures = 0;
  int drains = 0;
  while (s.events.empty() && s.host) {
    if (s.haveFound) {
      s.connectFound();
      break;
    }
    if (s.finding && std::chrono::steady_clock::now() >= s.nextProbe) {
      s.nextProbe = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeMs);
      s.probe();
    }
    s.checkSilence();
    if (!s.events.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ENetEvent e;
    const uint64_t droppedBefore = s.droppedPackets;
    const int rc = s.service(e, static_cast<enet_uint32>(left.count() > 0 ? left.count() : 0));
    if (rc > 0) {
      s.handle(e);
      continue;
    }
    // ENet reads at most 256 datagrams a call. Under a flood of garbage the
    // socket would stay full and our peer's datagrams be lost with the rest:
    // go on reading while garbage keeps coming (a bounded number of batches).
    if (rc == 0 && s.droppedPackets > droppedBefore && ++drains < 256) continue;
    if (rc < 0) {
      // ENet fails a service call on a datagram too big for its buffer (it
      // is consumed): one more dropped packet. A failing socket ends this poll
      // after a batch; a peer behind it falls silent and is gone in time.
      ++s.droppedPackets;
      if (++failures < 256) continue;
    }
    if (std::chrono::steady_clock::now() >= deadline || rc < 0) break;
  }
  if (s.events.empty()) return false;
  out = std::move(s.events.front());
  s.events.pop_front();
  return true;
}

bool Transport::send(const Message& m) {
  Impl& s = *impl_;
  if (!connected()) return false;
  const std::vector<uint8_t> bytes = Encode(m);
  if (bytes.empty()) return false;
  const bool inputs = std::holds_alternative<Inputs>(m);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), inputs ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  if (enet_peer_send(s.peer, inputs ? kUnsequenced : kReliable, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  // Out now rather than at the next poll: a frame's input should not wait a frame.
  enet_host_flush(s.host);
  s.countBytes();
  return true;
}

void Transport::disconnect() {
  Impl& s = *impl_;
  if (!s.host || !s.peer || s.leaving) return;
  s.leaving = true;
  if (s.peer->state == ENET_PEER_STATE_CONNECTED) {
    enet_peer_disconnect_later(s.peer, kGoodbye);
  } else {
    enet_peer_reset(s.peer);
    s.peer = nullptr;
  }
}

bool Transport::connected() const {
  const Impl& s = *impl_;
  return s.host && s.peer && !s.leaving && s.peer->state == ENET_PEER_STATE_CONNECTED;
}

int Transport::roundTripMs() const { return connected() ? static_cast<int>(impl_->peer->roundTripTime) : 0; }
uint64_t Transport::bytesSent() const { return impl_->sent; }
uint64_t Transport::bytesReceived() const { return impl_->received; }
uint64_t Transport::dropped() const { return impl_->droppedPackets; }

void Transport::vanish() {
  Impl& s = *impl_;
  if (!s.host) return;
  enet_host_destroy(s.host);  // resets every peer without sending a thing
  s.host = nullptr;
  s.peer = nullptr;
  s.events.clear();
}

}  // namespace nr::net
