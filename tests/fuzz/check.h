// SPDX-License-Identifier: Zlib
// What every message of the harness's parsers must be, whatever they read:
// one short line of printable ASCII. A fuzz target aborts on anything else.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
  std::abort();
}

inline void Require(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) Fail(what, detail);
}

inline void PrintableLine(const std::string& message) {
  Require(!message.empty(), "an empty message");
  Require(message.size() < 600, "a message of 600 bytes or more", message.substr(0, 200));
  for (unsigned char c : message)
    Require(c >= 0x20 && c < 0x7f, "an unprintable byte in a message", message.substr(0, 200));
}

}  // namespace fuzzcheck
