// SPDX-License-Identifier: Zlib
// The replay trace's kinds of record, a frame's state record, and what the
// front end writes them to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace nr {

enum TraceKind : unsigned {
  kTraceDraw = 1,
  kTraceSound = 2,
  kTraceStop = 4,
  kTraceState = 8,
  kTraceEnd = 16,
  kTraceHash = 32,
  kTraceAll = 63,
};

// Plain decimal with up to four decimals: 3, 0.6, -30, 1.0001.
void AppendNumber(std::string& out, double value);

// The key=value pairs of one frame's state record, in the order written.
class StateWriter {
 public:
  void put(std::string_view key, int value);
  void put(std::string_view key, float value);
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  void key(std::string_view key);
  std::string text_;
};

// What the front end reports of each frame as it goes: the harness writes
// it as text (harness/trace_writer.h); a program that traces nothing has none.
class Trace {
 public:
  virtual ~Trace() = default;
  virtual bool wants(unsigned kind) const = 0;
  virtual void draw(long frame, const DrawCmd& cmd) = 0;
  virtual void sound(long frame, std::string_view name, int channel) = 0;
  virtual void stop(long frame, int channel) = 0;
  virtual void state(long frame, const StateWriter& pairs) = 0;
  // The hash of the whole game state.
  virtual void hash(long frame, uint64_t h) = 0;
};

}  // namespace nr
