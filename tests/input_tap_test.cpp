// SPDX-License-Identifier: Zlib
// Quick taps: a key pressed and released between two frames reads as held
// in the next frame that looks at it, once; a held key reads as it always
// did. At the platform, through the harness on the title screen, and on a
// paddle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "match/TRaqueta.h"
#include "match/Tball.h"
#include "match_rig.h"
#include "harness/headless.h"
#include "platform/platform.h"
#include "harness/replay.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "shell_replay.h"

namespace {

struct TapCase {
  const char* what;
  const char* script;  // the harness's input, all on key LEFT
  // One letter a frame from frame 0: what KeyDown(KEY_LEFT) reads there.
  // 'H' held, '-' not held, '2' looked at twice and held both times,
  // '.' that frame does not look.
  const char* reads;
  int hits = -1;  // KeyHit(KEY_LEFT) after the last frame, when >= 0
};

TEST(InputTap, TapsReadHeldOnceAndHeldKeysReadAsBefore) {
  const TapCase cases[] = {
      {"a press and release within one frame reads held once", "2 press LEFT\n2 release LEFT\n", "--H---"},
      {"the same before the first frame", "0 press LEFT\n0 release LEFT\n", "H---"},
      {"a tap waits for the next frame that looks", "2 press LEFT\n2 release LEFT\n", "--..H--"},
      {"every look of that frame reads it", "1 press LEFT\n1 release LEFT\n", "-2--"},
      {"a held key as before", "1 press LEFT\n4 release LEFT\n", "-HHH--"},
      {"a key held a frame (the harness's tap) as before", "1 tap LEFT\n", "-H---"},
      {"a held key read by no frame is not kept", "1 press LEFT\n3 release LEFT\n", "-..---"},
      {"tap then hold", "1 press LEFT\n1 release LEFT\n1 press LEFT\n3 release LEFT\n", "-HH---"},
      {"held, let go and pressed again within a frame stays held",
       "1 press LEFT\n3 release LEFT\n3 press LEFT\n5 release LEFT\n", "-HHHH--"},
      {"held, then let go, tapped within one frame", "1 press LEFT\n3 release LEFT\n3 press LEFT\n3 release LEFT\n",
       "-HHH--"},
      {"two taps within one frame are one held frame, two hits",
       "1 press LEFT\n1 release LEFT\n1 press LEFT\n1 release LEFT\n", "-H--", 2},
      {"taps in two frames one after the other", "1 press LEFT\n1 release LEFT\n2 press LEFT\n2 release LEFT\n",
       "-HH--"},
      {"a release alone reads nothing", "1 release LEFT\n", "----"},
      {"a press alone is held from then on", "2 press LEFT\n", "--HHH"},
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<nr::InputEvent> events;
    std::string error;
    ASSERT_TRUE(nr::ParseInputScript(c.script, events, error)) << error;
    auto backend = std::make_unique<nr::HeadlessBackend>(events);
    nr::HeadlessBackend* b = backend.get();
    nr::InstallBackend(std::move(backend));
    b->deliver(0, nr::Input());  // as the harness does before the program starts
    Graphics(640, 480);
    const std::string reads = c.reads;
    for (size_t f = 0; f < reads.size(); ++f) {
      if (f > 0) Flip();
      const char r = reads[f];
      if (r == '.') continue;
      EXPECT_EQ(KeyDown(KEY_LEFT), r != '-') << "frame " << f;
      if (r == '2') {
        EXPECT_TRUE(KeyDown(KEY_LEFT)) << "frame " << f << ", second look";
      }
      EXPECT_FALSE(KeyDown(KEY_RIGHT)) << "frame " << f << ": another key";
    }
    if (c.hits >= 0) {
      EXPECT_EQ(KeyHit(KEY_LEFT), c.hits);
    }
    EndGraphics();
    nr::UninstallBackend();
  }
}

// A tap waiting for a frame to read it is part of the saved state: a restore
// to just after it brings it back, and it is read there once again.
TEST(InputTap, ATapNotYetReadSurvivesASaveAndRestore) {
  nr::InstallBackend(std::make_unique<nr::HeadlessBackend>(std::vector<nr::InputEvent>{}));
  Graphics(640, 480);
  nr::StateRegistry registry;
  nr::RegisterPlatformState(registry);
  nr::Input().key(KEY_LEFT, true);
  nr::Input().key(KEY_LEFT, false);
  const std::vector<uint8_t> saved = registry.save();
  EXPECT_TRUE(KeyDown(KEY_LEFT));
  Flip();
  EXPECT_FALSE(KeyDown(KEY_LEFT)) << "the tap is spent";
  ASSERT_TRUE(registry.restore(saved));
  EXPECT_TRUE(KeyDown(KEY_LEFT)) << "the restored tap reads held";
  Flip();
  EXPECT_FALSE(KeyDown(KEY_LEFT));
  EndGraphics();
  nr::UninstallBackend();
}

using shelltest::GameRun;
using shelltest::RunGame;
constexpr long T = shelltest::kPrimerCuadroTitulo;

std::string En(long frame, const std::string& evento) { return std::to_string(frame) + " " + evento + "\n"; }
std::string Toque(long frame, const char* key) {
  return En(frame, std::string("press ") + key) + En(frame, std::string("release ") + key);
}

TEST(InputTap, APressAndReleaseWithinOneFrameMovesTheTitleHighlightOnce) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<long> steps;  // frames where the highlight moves
    int last;                 // where it ends
  };
  // The title's arrows step no sooner than 200 ms after it opens (frame T + 13).
  const Case cases[] = {
      {"RIGHT tapped within a frame", Toque(T + 20, "RIGHT"), {T + 20}, 2},
      {"LEFT tapped within a frame", Toque(T + 20, "LEFT"), {T + 20}, 3},
      {"RIGHT held for a frame, as before", En(T + 20, "tap RIGHT"), {T + 20}, 2},
      {"two taps 300 ms apart step twice", Toque(T + 20, "RIGHT") + Toque(T + 40, "RIGHT"), {T + 20, T + 40}, 3},
      {"twelve taps in twelve frames step once: the repeat delay still holds",
       [] {
         std::string s;
         for (long f = T + 20; f < T + 32; ++f) s += Toque(f, "RIGHT");
         return s;
       }(),
       {T + 20},
       2},
      {"a tap within the opening delay is spent by the frame that reads it", Toque(T + 5, "RIGHT"), {}, 1},
      {"a tap during the slide-out, which reads no arrows, is spent by the title's first frame",
       Toque(40, "RIGHT"), {}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GameRun c = RunGame(std::string(shelltest::kSaltarIntro) + k.script, T + 60);
    ASSERT_EQ(c.size(), T + 60);
    EXPECT_EQ(shelltest::Changes(c, "Mimenu.opcion", T, T + 59), k.steps);
    EXPECT_EQ(shelltest::Plays(c, "sfx/menu.wav", T, T + 59), k.steps);
    ASSERT_EQ(c[T + 59].seleccion(), 1);
    EXPECT_EQ(c[T + 59].integer("Mimenu.opcion"), k.last);
  }
}

TEST(InputTap, ATapWithinOneFrameMovesAPaddleOneStep) {
  matchrig::MatchRig m;
  m.prepare(1);
  m.untilPlay();
  pelota->bx = 100;
  pelota->by = 100;
  raqueta1->y = 200;
  m.tap(KEY_DOWN);
  m.runFrame();
  EXPECT_EQ(raqueta1->y, 212) << "the tap moves the paddle one step";
  m.runFrame();
  m.runFrame();
  EXPECT_EQ(raqueta1->y, 212) << "and only once";
  m.press(KEY_UP);
  m.runFrames(3);
  m.release(KEY_UP);
  m.runFrame();
  EXPECT_EQ(raqueta1->y, 212 - 3 * 12) << "a held key moves every frame it is held, as before";
}

}  // namespace
