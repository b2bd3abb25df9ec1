// SPDX-License-Identifier: Zlib
// Online play: two machines run one game, each from the same state and the
// same merged input, frame by frame.
//
// Each side applies its own player's input at once (after the input delay)
// and predicts the other's as its last known value. When the real input
// arrives and differs, the saved state of that frame is restored and the
// frames up to the present are run again, silently, before the present one
// is drawn. While a session runs, the clock follows the frame count (16 or
// 17 ms a frame) and a channel plays for its sound's length on that clock,
// so both machines compute the same frames.
//
// The session sits under the platform API: it wraps the installed backend
// and takes over Flip. Without StartSession nothing here runs and no socket
// is opened. It is made of layers: the bookkeeping of inputs and
// corrections (sync.h), time sync (time_sync.h), the wrapped backend
// (session_backend.h), the messages (protocol.h) and their transport
// (transport.h); the Session glues them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/protocol.h"

class Image;

namespace nr {
class StateRegistry;
}

namespace nr::net {

// What a session tells the program that runs it, as it happens: the
// harness writes the session's input as an input file from it.
class SessionLog {
 public:
  virtual ~SessionLog() = default;
  // A session began after the host's frame `frame`; `host`: on this side.
  virtual void begin(long frame, bool host) = 0;
  // A key event frame `frame` began with, once the frame is final.
  virtual void key(long frame, int code, bool down) = 0;
  // Frame `frame` is about to run, the first time or again in a correction.
  virtual void frameBegins(long /*frame*/) {}
  // The session is over.
  virtual void end() = 0;
};

struct SessionOptions {
  enum Role { kHost, kJoin } role = kHost;
  uint16_t port = kDefaultPort;  // host: to listen on (0: any free one); join: to connect to
  std::string address;           // join: the host's name or address
  int delay = 1;                 // frames of local input delay, 0 to 4
  SessionLog* log = nullptr;     // null: nobody listens
  // Stays for the refusal test, which can meet another version only by pretending one.
  std::string version;           // empty: this build's
  // Stays for the harness, whose two processes must begin at one frame however long each took to start.
  bool waitAtTitle = false;      // the first session waits at the title for the peer
  int waitLimitMs = 30000;       // at most this long
  bool stats = false;            // the network's figures on stderr as the session ends
};

// "HOST[:PORT]" and "PORT"; false with a reason.
bool ParseAddress(std::string_view text, std::string& address, uint16_t& port, std::string& error);
bool ParsePort(std::string_view text, uint16_t& port, bool allowZero);
// "N", 0 to 4.
bool ParseDelay(std::string_view text, int& delay);

// Starts listening or connecting and puts the session under the installed
// backend; false with a one-line reason (the port is taken, the name unknown).
bool StartSession(const SessionOptions& options, std::string& error);
// Says goodbye to the peer, ends the log and takes the session away (safe
// without one).
void EndSession();
// The listening port (after StartSession as host).
uint16_t SessionPort();

// What a session needs of the game, given once its main loop begins.
struct SimKey {
  int code = 0;
  bool held = false;
  bool pressed = false;
};
// This machine's controls as a frame ends, for the game to read as a pad:
// each key held or not and pressed since the last read, the first attached
// joystick's stick (raw, -32768 ... 32767) and its first two buttons (all
// at rest without one).
struct LocalControls {
  std::array<bool, 256> held{}, hit{};
  int stickX = 0, stickY = 0;
  std::array<bool, 2> button{}, buttonHit{};
};
struct GameHooks {
  StateRegistry* state = nullptr;           // the whole game state
  std::function<void()> frame;               // one main-loop frame, ending in Flip
  std::function<bool()> canStart;            // whether a session may begin now (the title screen)
  // This machine's player's pad from their controls; `stick` holds the
  // stick's directions as of the last read, for the mapping to keep.
  std::function<PadInput(const LocalControls& controls, uint8_t& stick)> capture;
  // The keys the frame sees, from player 1's (the host's) and player 2's
  // controls; returns how many it wrote.
  std::function<int(const PadInput& p1, const PadInput& p2, SimKey* out, int max)> merge;
  std::function<void()> backToTitle;         // after a session has ended
  const Image* font = nullptr;               // the glyph strip for the session's lines
};
void SetGameHooks(GameHooks hooks);

// After the main loop has ended by the game's own Exit Game: true on the
// joiner, whose frames followed the host's choice: its session ends and it
// plays on alone.
bool ContinueAfterExit();

// Whether frames of a session are running now: both sides run the same
// ones from the frame it began, so the game may choose by it.
bool SessionLive();

// Figures of the session so far, for tests and benchmarks.
struct SessionStats {
  long rollbacks = 0;        // corrections
  long resimulated = 0;      // frames run again in all
  int deepest = 0;           // frames run again by the largest correction
  long stalls = 0;           // frames the game waited for the peer or for time sync
  long confirmed = 0;        // frames with both inputs known and simulated
  long lastConfirmed = -1;   // the last of them
  uint64_t bytesSent = 0, bytesReceived = 0;
  long liveFrames = 0;       // frames simulated for the first time in a session
  int64_t stallMs = 0;       // the stalls' time in all
  int64_t liveMs = 0;        // time spent in sessions
  int roundTripP50 = 0, roundTripP99 = 0;  // ms, sampled while sessions ran
};
SessionStats Stats();
// The figures as --stats prints them: one line.
std::string FormatNetworkStats(const SessionStats& stats);

}  // namespace nr::net
