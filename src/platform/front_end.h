// SPDX-License-Identifier: Zlib
// The platform front end's own state, shared by the files that implement the
// API service by service (platform.cpp, draw.cpp, pictures.cpp, audio.cpp,
// input.cpp, clock_random.cpp). Private to src/platform: the game and the
// tests use platform.h, runtime.h and automation.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/state.h"

namespace nr {

constexpr int kMaxJoysticks = 8;
constexpr int kMaxButtons = 32;

struct KeyState {
  int hits = 0;
  bool down = false;
  // Pressed since the last Flip began; a release while this is set is a
  // tap the frames never saw held.
  bool pressedSinceFlip = false;
  // A tap that reads as held until a frame has looked at it.
  bool tapped = false;
  bool tapSeen = false;
};

struct JoyState {
  bool attached = false;
  std::array<int, 2> raw{};
  std::array<int, kMaxButtons> hits{};
  std::array<bool, kMaxButtons> down{};
};

constexpr uint64_t kStartSeed = 0x4E656F6E52616C6Cull;  // the same at every start

// splitmix64: small, fast, and good enough for a game's dice.
class Random {
 public:
  void seed(uint64_t s) { state_ = s; }
  uint64_t& state() { return state_; }
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_ = kStartSeed;
};

// The keys' and joysticks' counters; the backend's events arrive here
// (input.cpp).
class InputState final : public InputSink {
 public:
  void reset();
  void key(int code, bool isDown) override;
  // A new frame's input begins: a tap a frame has looked at is spent.
  void beginFrame();
  void joyAttached(int port, bool attached) override;
  void joyAxis(int port, int axis, int raw) override;
  void joyButton(int port, int button, bool isDown) override;
  static bool validPort(int port) { return port >= 0 && port < kMaxJoysticks; }

  std::array<KeyState, 256> keys{};
  std::array<JoyState, kMaxJoysticks> joys{};
  bool opened = false;
};

// What an allocated channel plays, for the saved game state.
struct ChannelRecord {
  int voice = -1;
  const Sound* sound = nullptr;
  int64_t start = 0;  // on the backend's clock
  bool stopped = false;
};

class FlipHook;

struct State {
  std::unique_ptr<Backend> backend;
  int blend = MASKBLEND;
  float alpha = 1;
  float scaleX = 1, scaleY = 1;
  std::vector<DrawCmd> commands;  // since the last presentation
  long frames = 0;
  InputState input;
  Random random;
  int channels = 0;
  std::vector<ChannelRecord> channelRecords;  // by channel number - 1
  FrameObserver* observer = nullptr;
  Trace* trace = nullptr;
  const StateRegistry* reporter = nullptr;
  StateWriter pairs;
  FlipHook* flipHook = nullptr;
  Trace* heldTrace = nullptr;  // the trace, away while frames run silently
};

// The one front end; its backend, the installed one (none is a fatal error).
State& S();
Backend& B();

// ---- The seam of a Flip hook ----------------------------------------------
// An online session (net/) takes Flip over and runs frames its own way. It
// reaches the front end only through these operations, never through S():
// the frame counter, the trace and the game's input stay the front end's.

// Takes Flip over (null: gives it back).
class FlipHook {
 public:
  virtual ~FlipHook() = default;
  virtual void flip() = 0;
};
void SetFlipHook(FlipHook* hook);
bool FlipHooked(const FlipHook* hook);
// Puts a wrapper around the installed backend: `wrap` receives it and
// returns what is installed instead.
void WrapBackend(const std::function<std::unique_ptr<Backend>(std::unique_ptr<Backend>)>& wrap);

// The frame being drawn: its commands so far.
std::vector<DrawCmd>& FrameCommands();
// Flip in its parts, for a hook that arranges them its own way: the trace's
// state record of the frame now ending (into `pairs`), the state and hash
// records as an ordinary Flip writes them, and the rest (the observer, the
// next frame's input, the presentation, the frame count).
void FrameStateRecord(StateWriter& pairs);
void TraceFrameRecords();
void PresentFrame();
// A frame run again, not shown: its pictures dropped, its input spent, the
// frame counted.
void SkipFrame();

// The trace while frames run silently: held away, so that nothing reaches
// it, until released.
void HoldTrace();
void ReleaseTrace();
// A sound a silent frame brings that is heard now: into the held trace at
// the present frame, under its channel (if `voice` is one's).
void TraceHeldSound(const Sound& sound, int voice);
// A frame's records written late (a session's, once the frame is final):
// what the trace takes of them.
bool TraceWantsState();
void TraceLate(long frame, const StateWriter& pairs, uint64_t hash);

// The game's input: whether a key is held; the events go into Input().
bool KeyHeldNow(int code);
// Joysticks the game sees no more (a session's input is keys only).
void DetachJoysticks();
// The game's input becomes `local`'s held keys and joysticks, with nothing
// pressed (a session over: a key the peer held must not stay down).
void HandInputBack(const InputState& local);

// What must happen however the program ends, a signal included (an online
// session's goodbye): set once, run at most once.
void SetEndHook(void (*hook)());
void RunEndHook();

// Ends the program: an embedded file is missing, undecodable or unusable.
[[noreturn]] void FatalAsset(const char* name, const char* why);

inline bool ValidFrame(const TImage& image, int frame) {
  return image && frame >= 0 && frame < image->cellCount;
}

}  // namespace nr
