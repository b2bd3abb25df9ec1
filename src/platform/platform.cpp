// SPDX-License-Identifier: Zlib
// The platform front end's runtime: the installed backend, the frame
// (Graphics, Flip) and the registration of the state the game can see. The
// services live beside it: draw.cpp, pictures.cpp, audio.cpp, input.cpp,
// clock_random.cpp.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/front_end.h"

namespace nr {

// A function-local static gives one State for the whole process, built at first use.
State& S() {
  static State state;
  return state;
}

// A program that forgot its backend would otherwise run on nothing at all.
Backend& B() {
  State& s = S();
  if (!s.backend) {
    std::fputs("neonrally: no platform backend installed: call nr::InstallBackend before the platform API\n",
               stderr);
    std::abort();
  }
  return *s.backend;
}

// Besides taking the backend, this resets everything the game could have changed: blend, alpha,
// scale, queued commands, frame count, input, the random seed and the channel records. A new
// install therefore runs like a fresh program.
void InstallBackend(std::unique_ptr<Backend> backend) {
  State& s = S();
  s.backend = std::move(backend);
  s.blend = MASKBLEND;
  s.alpha = 1;
  s.scaleX = s.scaleY = 1;
  s.commands.clear();
  s.frames = 0;
  s.input.reset();
  s.random.seed(kStartSeed);
  s.channels = 0;
  s.channelRecords.clear();
}

Backend& CurrentBackend() { return B(); }

void UninstallBackend() { S().backend.reset(); }

void SetFrameObserver(FrameObserver* observer) { S().observer = observer; }
void SetTrace(Trace* trace) { S().trace = trace; }
void SetStateReporter(const StateRegistry* registry) { S().reporter = registry; }

// Each reader must consume exactly what its writer produced, in the same order and sizes, or every
// later field is misread. The lambdas keep references to `r`, so the registry must outlive their
// use.
void RegisterPlatformState(StateRegistry& r) {
  State& s = S();
  r.add("rnd", s.random.state());
  r.addField("input.keys",
             [&s](ByteWriter& w) {
               // Held in bit 0, a tap on its way in the bits above: a key
               // that only ever was held or not saves as 0 or 1.
               for (const KeyState& k : s.input.keys) {
                 w.i32(k.hits);
                 // A key held down with a tap under way saves 1 | 4 = 5.
                 w.u8(static_cast<uint8_t>((k.down ? 1 : 0) | (k.pressedSinceFlip ? 2 : 0) | (k.tapped ? 4 : 0) |
                                           (k.tapSeen ? 8 : 0)));
               }
             },
             [&s](ByteReader& rd) {
               for (KeyState& k : s.input.keys) {
                 k.hits = rd.i32();
                 const uint8_t bits = rd.u8();
                 k.down = (bits & 1) != 0;
                 k.pressedSinceFlip = (bits & 2) != 0;
                 k.tapped = (bits & 4) != 0;
                 k.tapSeen = (bits & 8) != 0;
               }
             });
  // Layout: the opened flag, then for each joystick its attached flag, its raw axes, and a hits
  // count and down flag per button.
  r.addField("input.joysticks",
             [&s](ByteWriter& w) {
               w.u8(s.input.opened ? 1 : 0);
               for (const JoyState& j : s.input.joys) {
                 w.u8(j.attached ? 1 : 0);
                 for (int raw : j.raw) w.i32(raw);
                 for (size_t b = 0; b < j.hits.size(); ++b) {
                   w.i32(j.hits[b]);
                   w.u8(j.down[b] ? 1 : 0);
                 }
               }
             },
             [&s](ByteReader& rd) {
               s.input.opened = rd.u8() != 0;
               for (JoyState& j : s.input.joys) {
                 j.attached = rd.u8() != 0;
                 for (int& raw : j.raw) raw = rd.i32();
                 for (size_t b = 0; b < j.hits.size(); ++b) {
                   j.hits[b] = rd.i32();
                   j.down[b] = rd.u8() != 0;
                 }
               }
             });
  r.add("draw.blend", s.blend);
  r.add("draw.alpha", s.alpha);
  r.add("draw.scaleX", s.scaleX);
  r.add("draw.scaleY", s.scaleY);
  // One pair of handle floats per registered image, in r.images() order. An empty slot writes 0,
  // 0, and on reading its pair is consumed and dropped so the stream stays aligned.
  r.addField("draw.handles",
             [&r](ByteWriter& w) {
               for (const TImage* img : r.images()) {
                 w.f32(*img ? (*img)->handleX : 0.0f);
                 w.f32(*img ? (*img)->handleY : 0.0f);
               }
             },
             [&r](ByteReader& rd) {
               for (const TImage* img : r.images()) {
                 const float x = rd.f32(), y = rd.f32();
                 if (*img) {
                   (*img)->handleX = x;
                   (*img)->handleY = y;
                 }
               }
             });
  r.addField("channels",
             [&s, &r](ByteWriter& w) {
               w.i32(static_cast<int32_t>(s.channelRecords.size()));
               for (const ChannelRecord& c : s.channelRecords) {
                 w.i32(r.soundIndex(c.sound));
                 w.i64(c.start);
                 w.u8(c.stopped ? 1 : 0);
               }
             },
             [&s, &r](ByteReader& rd) {
               // Channels are allocated at start-up only: the count stays.
               const int32_t n = rd.i32();
               for (int32_t i = 0; i < n; ++i) {
                 const std::shared_ptr<Sound> sound = r.soundAt(rd.i32());
                 const int64_t start = rd.i64();
                 const bool stopped = rd.u8() != 0;
                 // Records beyond the present channel count are still read, keeping the stream
                 // aligned, but are dropped. Each kept record is handed to the backend to resume
                 // playing unless stopped.
                 if (static_cast<size_t>(i) >= s.channelRecords.size()) continue;
                 ChannelRecord& c = s.channelRecords[static_cast<size_t>(i)];
                 c.sound = sound.get();
                 c.start = start;
                 c.stopped = stopped;
                 B().restoreVoice(c.voice, c.sound, c.start, !c.stopped);
               }
             });
  r.add("frames", s.frames);
  // The clock's saved form belongs entirely to the backend.
  r.addField("clock", [](ByteWriter& w) { B().saveState(w); }, [](ByteReader& rd) { B().restoreState(rd); });
}
long FramesPresented() { return S().frames; }

namespace {
void (*gEndHook)() = nullptr;
}

void SetEndHook(void (*hook)()) { gEndHook = hook; }

// The hook is cleared before it is called, so each SetEndHook leads to at most one call, even if
// the hook re-enters RunEndHook.
void RunEndHook() {
  void (*hook)() = gEndHook;
  gEndHook = nullptr;
  if (hook) hook();
}

// The backend's clock always comes first as "ms", then the reporter's fields when one is set.
void FrameStateRecord(StateWriter& pairs) {
  State& s = S();
  pairs.clear();
  pairs.put("ms", B().clockNow());
  if (s.reporter) s.reporter->writeTrace(pairs);
}

// The state record reuses s.pairs as its buffer; the hash record also needs a reporter.
void TraceFrameRecords() {
  State& s = S();
  if (s.trace && s.trace->wants(kTraceState)) {
    FrameStateRecord(s.pairs);
    s.trace->state(s.frames, s.pairs);
  }
  if (s.trace && s.reporter && s.trace->wants(kTraceHash)) s.trace->hash(s.frames, s.reporter->hash());
}

// The observer sees the commands before they are presented. Input begins its frame before the
// backend pumps events into it. afterPresent gets the number of the frame just shown, 0 for the
// first.
void PresentFrame() {
  State& s = S();
  if (s.observer) s.observer->beforePresent(s.frames, s.commands);
  s.input.beginFrame();
  B().present(s.commands, s.input);
  s.commands.clear();
  const long presented = s.frames++;
  if (s.observer) s.observer->afterPresent(presented);
}

// Same bookkeeping as PresentFrame without backend or observer: input and the frame count advance
// and the queued commands are dropped.
void SkipFrame() {
  State& s = S();
  s.input.beginFrame();
  s.commands.clear();
  ++s.frames;
}

void SetFlipHook(FlipHook* hook) { S().flipHook = hook; }
bool FlipHooked(const FlipHook* hook) { return S().flipHook == hook; }

// The wrapper takes ownership of the current backend, which may be null, and its result becomes
// the installed one.
void WrapBackend(const std::function<std::unique_ptr<Backend>(std::unique_ptr<Backend>)>& wrap) {
  State& s = S();
  s.backend = wrap(std::move(s.backend));
}

std::vector<DrawCmd>& FrameCommands() { return S().commands; }

// While held, TraceFrameRecords and TraceLate record nothing; only TraceHeldSound still writes to
// the held trace.
void HoldTrace() {
  State& s = S();
  s.heldTrace = s.trace;
  s.trace = nullptr;
}

void ReleaseTrace() {
  State& s = S();
  s.trace = s.heldTrace;
  s.heldTrace = nullptr;
}

void TraceHeldSound(const Sound& sound, int voice) {
  State& s = S();
  if (!s.heldTrace) return;
  int channel = -1;
  // The channel is the 1-based index of the record playing `voice`; it stays -1 for a negative
  // voice or no match, and the last match wins.
  for (size_t i = 0; voice >= 0 && i < s.channelRecords.size(); ++i)
    if (s.channelRecords[i].voice == voice) channel = static_cast<int>(i) + 1;
  s.heldTrace->sound(s.frames, sound.name, channel);
}

bool TraceWantsState() {
  const State& s = S();
  return s.trace && s.trace->wants(kTraceState);
}

// For records built elsewhere, reported under the frame number given rather than the current
// count.
void TraceLate(long frame, const StateWriter& pairs, uint64_t hash) {
  State& s = S();
  if (s.trace && s.trace->wants(kTraceState)) s.trace->state(frame, pairs);
  if (s.trace && s.trace->wants(kTraceHash)) s.trace->hash(frame, hash);
}

}  // namespace nr

using nr::S;

// ---- Display -------------------------------------------------------------

void Graphics(int width, int height, int depth, int /*hertz*/, int /*flags*/) {
  nr::B().openDisplay(width, height, depth != 0);
}

void Flip(int /*sync*/) {
  nr::State& s = S();
  // An online session runs its frames its own way, through the seam.
  if (s.flipHook) return s.flipHook->flip();
  nr::TraceFrameRecords();
  nr::PresentFrame();
}

void HideMouse() { nr::B().hideMouse(); }

void EndGraphics() { nr::B().closeDisplay(); }
