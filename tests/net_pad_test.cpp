// SPDX-License-Identifier: Zlib
// The game's reading of this machine's controls as an online pad: keys,
// stick and buttons, reads one after another.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shell/enred.h"

namespace {

using nr::net::LocalControls;
using nr::net::PadInput;
namespace pad = nr::net;

// One read of the controls in short form: `held` and `hit` list key codes; x and y are the stick's
// raw axes; fire and fireHit are button 0 held and newly pressed; pauseHit is button 1 newly
// pressed.
struct Controls {
  std::vector<int> held, hit;
  int x = 0, y = 0;
  bool fire = false, fireHit = false, pauseHit = false;
};

// Sets only the entries that are named; key codes index the held and hit arrays directly, so each
// code must fall within them.
LocalControls Make(const Controls& c) {
  LocalControls out;
  for (int k : c.held) out.held[static_cast<size_t>(k)] = true;
  for (int k : c.hit) out.hit[static_cast<size_t>(k)] = true;
  out.stickX = c.x;
  out.stickY = c.y;
  out.button[0] = c.fire;
  out.buttonHit[0] = c.fireHit;
  out.buttonHit[1] = c.pauseHit;
  return out;
}

// Each case is a run of reads, each paired with the held and pressed bits it must give.
TEST(NetPad, ControlsReadOneAfterAnotherGiveThesePads) {
  const struct {
    const char* name;
    std::vector<std::pair<Controls, PadInput>> reads;
  } cases[] = {
      {"an arrow pressed and held", {{{{KEY_UP}, {KEY_UP}}, {pad::kUp, pad::kUp}}, {{{KEY_UP}, {}}, {pad::kUp, 0}}}},
      {"Q and A are up and down too", {{{{KEY_Q, KEY_A}, {KEY_A}}, {pad::kUp | pad::kDown, pad::kDown}}}},
      {"a tap: pressed, not held", {{{{}, {KEY_ESCAPE}}, {0, pad::kPause}}}},
      {"the stick pushed home presses once, held after",
       {{{{}, {}, 0, -32767}, {pad::kUp, pad::kUp}},
        {{{}, {}, 0, -32767}, {pad::kUp, 0}},
        {{{}, {}, 0, 0}, {0, 0}},
        {{{}, {}, 0, -32768}, {pad::kUp, pad::kUp}}}},
      {"the stick short of home is nothing", {{{{}, {}, 32766, -32000}, {0, 0}}}},
      {"the stick sideways", {{{{}, {}, 32767, 0}, {pad::kRight, pad::kRight}}}},
      {"the first button fires, the second pauses",
       {{{{}, {}, 0, 0, true, true, false}, {pad::kFire, pad::kFire}},
        {{{}, {}, 0, 0, false, false, true}, {0, pad::kPause}}}},
      {"a key and the stick the same way: one bit",
       {{{{KEY_DOWN}, {KEY_DOWN}, 0, 32767}, {pad::kDown, pad::kDown}}, {{{KEY_DOWN}, {}, 0, 32767}, {pad::kDown, 0}}}},
  };
  for (const auto& c : cases) {
    // The stick state carries over between the reads of one case and starts at 0 for each case.
    // This is why a stick held at full is reported as pressed on its first read only, and is
    // pressed again after it returns to centre.
    uint8_t palanca = 0;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const PadInput got = LeerMando(Make(c.reads[i].first), palanca);
      EXPECT_EQ(got.held, c.reads[i].second.held) << c.name << ", read " << i;
      EXPECT_EQ(got.pressed, c.reads[i].second.pressed) << c.name << ", read " << i;
    }
  }
}

}  // namespace
