// SPDX-License-Identifier: Zlib
// The replay trace as text: one tab-separated record per draw, sound, stop,
// frame state and program end, each led by its frame number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/trace.h"

namespace nr {

// Parses "draw,state" into a mask; false on an unknown kind.
bool ParseTraceKinds(std::string_view list, unsigned& mask);

class TextTrace final : public Trace {
 public:
  explicit TextTrace(unsigned kinds, FILE* file = nullptr) : kinds_(kinds), file_(file) {}
  ~TextTrace() override { flush(); }
  bool wants(unsigned kind) const override { return (kinds_ & kind) != 0; }

  void draw(long frame, const DrawCmd& cmd) override;
  void sound(long frame, std::string_view name, int channel) override;
  void stop(long frame, int channel) override;
  void state(long frame, const StateWriter& pairs) override;
  void end(long frame, int ms);
  // The hash of the whole game state, 16 hex digits.
  void hash(long frame, uint64_t h) override;

  // Without a file the records accumulate here.
  const std::string& text() const { return text_; }
  void flush();

 private:
  void maybeFlush();
  unsigned kinds_;
  FILE* file_;
  std::string text_;
};

}  // namespace nr
