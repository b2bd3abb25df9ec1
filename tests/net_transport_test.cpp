// SPDX-License-Identifier: Zlib
// The connection between two machines, on 127.0.0.1: every message kind both
// ways; a further peer refused while a match is on; a peer that leaves, one
// that falls silent and a connect nobody answers, each seen by the other side
// with its reason; garbage datagrams dropped and counted while play goes on.
// Every wait is bounded; none is measured.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/transport.h"
#include "udp_relay.h"

namespace {

using namespace nr::net;
using Event = Transport::Event;
using Clock = std::chrono::steady_clock;

// A transport and everything it has reported.
struct Side {
  std::unique_ptr<Transport> t;
  std::vector<Event> events;
  std::function<void(const Event&)> onEvent;  // called as each event comes

  int count(Event::Kind kind) const {
    int n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }
  std::vector<Message> messages() const {
    std::vector<Message> out;
    for (const Event& e : events)
      if (e.kind == Event::kMessage) out.push_back(e.message);
    return out;
  }
  const Event* last(Event::Kind kind) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == kind) return &*it;
    return nullptr;
  }
};

// Services every side, a millisecond each at most, until `done` holds or
// `boundMs` have passed; whether `done` held.
bool PumpUntil(std::vector<Side*> sides, const std::function<bool()>& done, int boundMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    for (Side* s : sides) {
      Event e;
      while (s->t && s->t->poll(e, 1)) {
        if (s->onEvent) s->onEvent(e);
        s->events.push_back(std::move(e));
      }
    }
  }
  return true;
}

Side Listener() {
  std::string error;
  Side s;
  s.t = Transport::Listen(0, error);
  EXPECT_TRUE(s.t) << error;
  if (s.t) {
    EXPECT_NE(s.t->port(), 0);
  }
  return s;
}

Side Connector(uint16_t port) {
  std::string error;
  Side s;
  s.t = Transport::Connect("127.0.0.1", port, error);
  EXPECT_TRUE(s.t) << error;
  return s;
}

void Join(Side& host, Side& guest) {
  const int hostSeen = host.count(Event::kConnected);
  ASSERT_TRUE(PumpUntil({&host, &guest},
                        [&] { return host.count(Event::kConnected) > hostSeen && guest.count(Event::kConnected) == 1; },
                        5000));
  EXPECT_TRUE(host.t->connected());
  EXPECT_TRUE(guest.t->connected());
}

// One of each kind, the reliable ones large enough to travel in fragments.
std::vector<Message> EveryKind(uint8_t salt) {
  std::vector<uint8_t> state(200 * 1024);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 13 + salt);
  std::vector<uint64_t> fields(kMaxDesyncFields);
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = i * 0x9E3779B97F4A7C15ull + salt;
  return {
      Hello{kProtocolVersion, "1.0.0", 0x1234u + salt, 2},
      Start{100u + salt, state},
      Refuse{"test " + std::to_string(salt)},
      Desync{200u + salt, fields},
      Bye{kByeOutOfSync},
      Inputs{7, 3, {{kUp, kUp}, {static_cast<uint8_t>(kUp | kFire), kFire}, {0, static_cast<uint8_t>(salt & kPadBits)}}, 9, {{1, 2}}},
  };
}

TEST(NetTransport, EveryMessageKindCrossesBothWays) {
  Side host = Listener();
  Side guest = Connector(host.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host, guest));
  const std::vector<Message> fromHost = EveryKind(1), fromGuest = EveryKind(2);
  for (const Message& m : fromHost) EXPECT_TRUE(host.t->send(m));
  for (const Message& m : fromGuest) EXPECT_TRUE(guest.t->send(m));
  ASSERT_TRUE(PumpUntil({&host, &guest},
                        [&] { return host.messages().size() == fromGuest.size() && guest.messages().size() == fromHost.size(); },
                        10000));
  // Reliable messages in the order sent; the unsequenced Inputs anywhere.
  auto check = [](const std::vector<Message>& sent, const std::vector<Message>& got) {
    std::vector<Message> reliable, inputs;
    for (const Message& m : got) (std::holds_alternative<Inputs>(m) ? inputs : reliable).push_back(m);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(inputs[0] == sent.back());
    ASSERT_EQ(reliable.size(), sent.size() - 1);
    for (size_t i = 0; i < reliable.size(); ++i) EXPECT_TRUE(reliable[i] == sent[i]) << "message " << i;
  };
  check(fromHost, guest.messages());
  check(fromGuest, host.messages());
  for (Side* s : {&host, &guest}) {
    EXPECT_EQ(s->t->dropped(), 0u);
    EXPECT_GT(s->t->bytesSent(), 200u * 1024 + 32u * 1024);
    EXPECT_GT(s->t->bytesReceived(), 200u * 1024 + 32u * 1024);
    EXPECT_GE(s->t->roundTripMs(), 0);
    EXPECT_EQ(s->count(Event::kDisconnected), 0);
  }
  // Nothing goes out that the other side could not read.
  EXPECT_FALSE(host.t->send(Hello{kProtocolVersion, "", 0, 1}));
}

TEST(NetTransport, AFurtherPeerIsRefusedWhileTheFirstPlays) {
  Side host = Listener();
  Side first = Connector(host.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host, first));
  Side other = Connector(host.t->port());
  // What the other sends once connected is dropped unseen.
  bool helloSent = false;
  other.onEvent = [&](const Event& e) {
    if (e.kind == Event::kConnected) helloSent = other.t->send(Hello{kProtocolVersion, NR_VERSION, CatalogueHash(), 1});
  };
  // Play goes on while the other knocks.
  uint32_t frame = 0;
  bool playing = true;
  ASSERT_TRUE(PumpUntil(
      {&host, &first, &other},
      [&] {
        playing = playing && first.t->send(Inputs{0, frame, {{kDown, 0}}, frame, {}});
        ++frame;
        return other.count(Event::kDisconnected) == 1 || !playing;
      },
      8000));
  EXPECT_TRUE(playing);
  EXPECT_TRUE(helloSent);
  ASSERT_EQ(other.messages().size(), 1u);
  EXPECT_TRUE(other.messages()[0] == Message(Refuse{"a match is already in progress"}));
  EXPECT_EQ(other.last(Event::kDisconnected)->why, "a match is already in progress");
  EXPECT_FALSE(other.t->connected());

  // The host saw one peer only and still plays with it, both ways.
  EXPECT_TRUE(host.t->send(Bye{}));
  EXPECT_TRUE(first.t->send(Refuse{"still here"}));
  ASSERT_TRUE(PumpUntil({&host, &first}, [&] { return first.messages().size() == 1 && host.count(Event::kMessage) > 0 &&
                                                       std::holds_alternative<Refuse>(host.messages().back()); },
                        5000));
  EXPECT_EQ(host.count(Event::kConnected), 1);
  EXPECT_EQ(host.count(Event::kDisconnected), 0);
  for (const Message& m : host.messages()) EXPECT_FALSE(std::holds_alternative<Hello>(m));
  EXPECT_TRUE(first.t->connected());
}

TEST(NetTransport, ALeavingPeerIsSeenAndTheHostTakesTheNext) {
  // The guest leaves by disconnect() after a last message, or by going away.
  const struct {
    const char* how;
    bool destroy;
  } cases[] = {{"disconnect", false}, {"destructor", true}};
  Side host = Listener();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Side guest = Connector(host.t->port());
    ASSERT_NO_FATAL_FAILURE(Join(host, guest));
    host.events.clear();
    EXPECT_TRUE(guest.t->send(Bye{}));
    std::thread leaving;
    if (c.destroy) {
      // The destructor waits for the host's answer, so the host is served meanwhile.
      leaving = std::thread([&guest] { guest.t.reset(); });
    } else {
      guest.t->disconnect();
      EXPECT_FALSE(guest.t->connected());
      EXPECT_FALSE(guest.t->send(Bye{}));
    }
    std::vector<Side*> served = {&host};
    if (!c.destroy) served.push_back(&guest);
    const bool seen = PumpUntil(served, [&] { return host.count(Event::kDisconnected) == 1; }, 5000);
    if (leaving.joinable()) leaving.join();
    ASSERT_TRUE(seen);
    ASSERT_EQ(host.messages().size(), 1u);  // the Bye, before the departure
    EXPECT_TRUE(host.messages()[0] == Message(Bye{}));
    EXPECT_EQ(host.events.back().kind, Event::kDisconnected);
    EXPECT_EQ(host.events.back().why, "left");
    EXPECT_FALSE(host.t->connected());
    EXPECT_EQ(guest.count(Event::kDisconnected), 0);  // its own leaving is no news to it
  }
  // And a new guest plays.
  Side next = Connector(host.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host, next));
  EXPECT_TRUE(next.t->send(Bye{}));
  ASSERT_TRUE(PumpUntil({&host, &next}, [&] { return host.messages().size() == 2; }, 5000));
}

TEST(NetTransport, SilenceAndNoAnswerEndTheConnection) {
  // Three at once, to wait the silence out once: a guest that vanishes, a
  // host that vanishes, and a connect to a port nobody listens on.
  Side host1 = Listener(), host2 = Listener(), closed = Listener();
  const uint16_t deadPort = closed.t->port();
  closed.t.reset();
  Side guest1 = Connector(host1.t->port()), guest2 = Connector(host2.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host1, guest1));
  ASSERT_NO_FATAL_FAILURE(Join(host2, guest2));
  Side nobody = Connector(deadPort);
  guest1.t->vanish();
  host2.t->vanish();
  std::vector<Side*> all = {&host1, &guest1, &host2, &guest2, &nobody};
  // Not before the silence has lasted a while...
  EXPECT_FALSE(PumpUntil(all, [&] { return host1.count(Event::kDisconnected) + guest2.count(Event::kDisconnected) +
                                               nobody.count(Event::kDisconnected) > 0; },
                         2000));
  EXPECT_TRUE(host1.t->connected());
  // ...and within 6 s of its start, the bound the game promises.
  ASSERT_TRUE(PumpUntil(all, [&] { return host1.count(Event::kDisconnected) + guest2.count(Event::kDisconnected) +
                                              nobody.count(Event::kDisconnected) == 3; },
                        4000));
  EXPECT_EQ(host1.last(Event::kDisconnected)->why, "no answer for 5 s");
  EXPECT_EQ(guest2.last(Event::kDisconnected)->why, "no answer for 5 s");
  EXPECT_EQ(nobody.last(Event::kDisconnected)->why, "no answer from 127.0.0.1:" + std::to_string(deadPort));
  EXPECT_EQ(nobody.count(Event::kConnected), 0);
  EXPECT_FALSE(host1.t->connected());
  EXPECT_FALSE(guest2.t->connected());
  EXPECT_FALSE(nobody.t->connected());
  // The host whose guest fell silent takes another.
  Side next = Connector(host1.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host1, next));
}

// Pumps like PumpUntil while each connected side sends a frame's input every
// 16 ms, as a match in play does.
bool PumpPlaying(std::vector<Side*> sides, const std::function<bool()>& done, int boundMs) {
  uint32_t frame = 0;
  auto next = Clock::now();
  return PumpUntil(sides, [&] {
    if (Clock::now() >= next) {
      next += std::chrono::milliseconds(16);
      ++frame;
      for (Side* s : sides)
        if (s->t && s->t->connected()) s->t->send(Inputs{frame, frame, {{kUp, 0}}, frame, {}});
    }
    return done();
  }, boundMs);
}

TEST(NetTransport, ACutShorterThanTheSilenceLimitIsSurvivedALongerOneEndsBothSides) {
  // Through a relay that can be cut, with a reliable message on its way in
  // each direction when the cut starts: its retries back off, and the
  // library's own give-up must not be what decides.
  Side host = Listener();
  nrtest::UdpRelay relay(host.t->port(), {}, {}, 21);
  Side guest = Connector(relay.port());
  ASSERT_NO_FATAL_FAILURE(Join(host, guest));
  ASSERT_TRUE(host.t->send(Desync{1, {1, 2, 3}}));
  ASSERT_TRUE(guest.t->send(Desync{2, {4, 5, 6}}));
  relay.setCut(true);
  auto ended = [&] { return host.count(Event::kDisconnected) + guest.count(Event::kDisconnected) > 0; };
  EXPECT_FALSE(PumpPlaying({&host, &guest}, ended, 4500));
  relay.setCut(false);
  // Well past the moment the library would have given up on the messages sent
  // before the cut (its next retry, seconds later); they get through then,
  // and play goes on meanwhile.
  EXPECT_FALSE(PumpPlaying({&host, &guest}, ended, 6000));
  EXPECT_TRUE(host.t->connected());
  EXPECT_TRUE(guest.t->connected());
  auto desyncs = [](const Side& s) {
    int n = 0;
    for (const Message& m : s.messages()) n += std::holds_alternative<Desync>(m);
    return n;
  };
  EXPECT_EQ(desyncs(host), 1);
  EXPECT_EQ(desyncs(guest), 1);

  // A cut that lasts ends the session on both sides, each for the silence.
  relay.setCut(true);
  ASSERT_TRUE(PumpPlaying({&host, &guest}, [&] {
    return host.count(Event::kDisconnected) == 1 && guest.count(Event::kDisconnected) == 1;
  }, 8000));
  EXPECT_EQ(host.last(Event::kDisconnected)->why, "no answer for 5 s");
  EXPECT_EQ(guest.last(Event::kDisconnected)->why, "no answer for 5 s");
}

TEST(NetTransport, GarbageIsDroppedAndCountedWhilePlayGoesOn) {
  Side host = Listener();
  Side guest = Connector(host.t->port());
  ASSERT_NO_FATAL_FAILURE(Join(host, guest));

  const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(host.t->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 rng(15);
  auto datagram = [&](int round, int i) {
    std::vector<uint8_t> d;
    switch ((round + i) % 4) {
      case 0:  // random bytes of any size a datagram on the wire has, up to past ENet's buffer
        d.resize(1 + rng() % 5000);
        for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
        break;
      case 1:  // ENet's header naming the guest's slot, from a stranger's address
        d = {0x80, 0x00, 0x12, 0x34, 0x01, 0xFF, 0x00, 0x01};
        break;
      case 2:  // one byte
        d = {static_cast<uint8_t>(rng())};
        break;
      default:  // a well-formed message of ours, outside ENet
        d = Encode(Inputs{0, 0, {{kUp, kUp}}, 0, {}});
        break;
    }
    return d;
  };

  constexpr int kRounds = 100, kPerRound = 20;
  int garbage = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) {
      const std::vector<uint8_t> d = datagram(round, i);
      if (::sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
          static_cast<ssize_t>(d.size()))
        ++garbage;
    }
    const uint32_t f = static_cast<uint32_t>(round);
    ASSERT_TRUE(guest.t->send(Inputs{f, f, {{kDown, kDown}}, f, {{f, f * 3}}}));
    if (round % 10 == 0) {
      ASSERT_TRUE(guest.t->send(Start{f, std::vector<uint8_t>(3000, static_cast<uint8_t>(f))}));
    }
    PumpUntil({&host, &guest}, [] { return false; }, 2);
  }
  ::close(sock);
  ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return host.messages().size() == kRounds + kRounds / 10; }, 5000));
  EXPECT_EQ(host.t->dropped(), static_cast<uint64_t>(garbage));
  EXPECT_EQ(guest.t->dropped(), 0u);
  // Every message of the guest's arrived, as sent.
  std::vector<bool> seen(kRounds);
  uint32_t nextStart = 0;
  for (const Message& m : host.messages()) {
    if (const Inputs* in = std::get_if<Inputs>(&m)) {
      ASSERT_LT(in->first, static_cast<uint32_t>(kRounds));
      EXPECT_EQ(in->hashes[0].second, in->first * 3);
      seen[in->first] = true;
    } else {
      const Start& s = std::get<Start>(m);
      EXPECT_EQ(s.frame, nextStart);
      EXPECT_EQ(s.state.size(), 3000u);
      nextStart += 10;
    }
  }
  for (int r = 0; r < kRounds; ++r) EXPECT_TRUE(seen[r]) << "inputs of round " << r;
  EXPECT_TRUE(host.t->connected());
  EXPECT_EQ(host.count(Event::kDisconnected), 0);
}

}  // namespace
