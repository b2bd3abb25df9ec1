// SPDX-License-Identifier: Zlib
// What libraries say on standard error, held back while a risky start-up
// runs: its first complaint can then explain a failure in our own words,
// and a start that works lets it through. Platform-private.
#pragma once

#include <string>

namespace nr {

// Holds what is written to standard error (file descriptor 2) while it
// lives; take() ends the hold and returns it.
class StderrHold {
 public:
  StderrHold();
  ~StderrHold();
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;
  std::string take();

 private:
  int saved_ = -1, file_ = -1;
};

}  // namespace nr
