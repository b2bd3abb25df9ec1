// SPDX-License-Identifier: Zlib
// The replay harness: runs a whole program on the headless backend with
// scripted input, tracing what it draws and plays and what state each frame
// leaves, and writing the pictures of chosen frames.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/headless.h"
#include "platform/net/session.h"
#include "platform/runtime.h"
#include "platform/sdl/offline_mix.h"

namespace nr {

// What draws the pictures of the shots.
enum class ReplayRenderer {
  kSoft,  // the software rasterizer
  kGl,    // the OpenGL renderer, in a hidden window on the display
};

struct ReplayOptions {
  std::vector<InputEvent> events;
  long frames = -1;                 // stop after this many presented frames; -1: never
  bool trace = false;
  std::string traceFile;            // "-" is standard output; empty: keep in memory
  unsigned traceKinds = kTraceAll;
  std::vector<std::pair<long, std::string>> shots;  // frame, PNG path
  int joysticks = 0;
  ReplayRenderer renderer = ReplayRenderer::kSoft;
  // The mix of the run's sounds: written as a WAV file, handed to a sink,
  // or both (neither: no mix is made).
  std::string audioFile;
  OfflineMix::Sink audioSink;
  // An online session (--host, --join): its options, the script's events
  // becoming the local player's; `realtime` paces frames at 60 Hz on the
  // wall clock.
  bool online = false;
  net::SessionOptions session;
  bool realtime = false;
  // The session's confirmed input, written as an input file that replays
  // it offline (a host's from the program's start: its script's events up
  // to the session's first frame come first).
  std::string record;
  // Called as each frame of a session is about to run, the first time or
  // again in a correction: a test's fault that follows the frame.
  std::function<void(long frame)> frameFault;
};

// One event a line: "FRAME EVENT ARGS", '#' starts a comment. On a bad line
// returns false with "line N: why" in `error`.
bool ParseInputScript(std::string_view text, std::vector<InputEvent>& events, std::string& error);
// One event as a line of that file (with its newline): what ParseInputScript
// reads back as the same event. A key the file cannot name gives "".
std::string FormatInputEvent(const InputEvent& e);

// The harness's command line (argv[0] excluded). False with a message on a
// bad, missing or repeated option, an unreadable input file or a trace file
// that cannot be written.
bool ParseReplayArgs(const std::vector<std::string>& args, ReplayOptions& options,
                     std::string& error);

// The most an input file may hold: hours of play with an event every frame.
constexpr size_t kMaxInputBytes = size_t{16} << 20;

// What the command line's parser asks of the file system. The plain
// ParseReplayArgs uses the two below; a fuzzer passes ones that touch nothing.
struct ReplayFiles {
  std::function<bool(const std::string& path, std::string& text, std::string& why)> readInput;
  std::function<bool(const std::string& path, std::string& why)> checkWritable;
};
bool ParseReplayArgs(const std::vector<std::string>& args, ReplayOptions& options,
                     std::string& error, const ReplayFiles& files);
// The whole input file, at most kMaxInputBytes; false with why when it
// cannot be opened or read, or is longer.
bool ReadInputFile(const std::string& path, std::string& text, std::string& why);
// Whether a trace could be written at `path`, without changing a file there.
bool TraceFileWritable(const std::string& path, std::string& why);

struct ReplayResult {
  int exitCode = 0;     // the program's, when it ended
  bool ended = false;   // false when stopped after `frames`
  long frames = 0;      // presented
  int endMs = 0;
  std::string trace;    // when kept in memory
  MixStats audio;       // when a mix was asked for
  std::string error;    // a shot that could not be written, or no display for
                        // the OpenGL renderer (then nothing ran)
  net::SessionStats session;  // an online run's figures
};

// Runs `program` (the game's whole main) under the headless backend. An
// extra observer, if given, sees every frame too (tests read globals there).
ReplayResult RunReplay(const ReplayOptions& options, const std::function<int()>& program,
                       FrameObserver* extra = nullptr);

// The headless backend of the run in progress (for an observer that wants a
// picture); null outside RunReplay.
HeadlessBackend* ReplayBackend();

}  // namespace nr
