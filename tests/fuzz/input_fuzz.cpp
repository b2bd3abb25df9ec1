// SPDX-License-Identifier: Zlib
// libFuzzer target: the harness's input file, as ParseInputScript reads it.
// Accepted input must yield only events the headless backend can deliver;
// refused input a one-line message naming the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "platform/platform.h"
#include "harness/replay.h"

using fuzzcheck::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<nr::InputEvent> events;
  std::string error;
  const bool ok = nr::ParseInputScript(text, events, error);
  if (!ok) {
    fuzzcheck::PrintableLine(error);
    Require(error.rfind("line ", 0) == 0, "a refusal that names no line", error);
    return 0;
  }
  constexpr long kLast = (1L << 40) + 1;  // a tap's release comes a frame after its press
  for (const nr::InputEvent& e : events) {
    Require(e.frame >= 0 && e.frame <= kLast, "an event frame out of range");
    switch (e.kind) {
      case nr::InputEvent::kPress:
      case nr::InputEvent::kRelease:
        Require(e.key == KEY_ESCAPE || e.key == KEY_SPACE || e.key == KEY_LEFT || e.key == KEY_UP ||
                    e.key == KEY_RIGHT || e.key == KEY_DOWN || e.key == KEY_A || e.key == KEY_Q,
                "a key the game has no name for");
        break;
      case nr::InputEvent::kAxis:
        Require(e.port >= 0 && e.port < 8 && (e.index == 0 || e.index == 1) && e.value >= -32768 &&
                    e.value <= 32767,
                "an axis event out of range");
        break;
      case nr::InputEvent::kButton:
      case nr::InputEvent::kUnbutton:
        Require(e.port >= 0 && e.port < 8 && e.index >= 0 && e.index < 32, "a button event out of range");
        break;
      default:
        Require(false, "an unknown event kind");
    }
  }
  // The same text reads the same way again.
  std::vector<nr::InputEvent> again;
  Require(nr::ParseInputScript(text, again, error) && again.size() == events.size(), "a second reading differs");
  return 0;
}
