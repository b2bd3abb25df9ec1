// SPDX-License-Identifier: Zlib
// The logo intro through the whole game on the headless backend: its black
// frame, fade-in, flicker phase, slide-out and sound, and how SPACE or the
// joystick cut it short.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "shell_replay.h"

namespace {

using shelltest::GameRun;
using shelltest::RunGame;
using shelltest::Frame;
using shelltest::DrawRecord;

constexpr long kPrimerParpadeo = 21;  // after the black frame and 20 fade frames
const char* const kPalabras[] = {"gfx2/plimo.png", "gfx2/drevan.png", "gfx2/oskel.png"};

// The frame whose start the sound's stop record carries, i.e. the first
// slide frame; -1 when there is none.
long PrimerDeslizamiento(const GameRun& c) {
  for (long f = 0; f < c.size(); ++f)
    if (!c[f].stops.empty()) return f;
  return -1;
}

bool EsTitulo(const Frame& q) {
  for (const DrawRecord& d : q.draws)
    if (d.imagen == "gfx2/titulo.png") return true;
  return false;
}

TEST(Intro, BlackFrameThenTheSoundThenTwentyFadeFrames) {
  GameRun c = RunGame("", 23);
  ASSERT_EQ(c.size(), 23);
  EXPECT_TRUE(c[0].draws.empty()) << "the first frame is black";
  EXPECT_TRUE(c[0].sounds.empty());
  // Channels count from 1 in allocation order: the match's two, then the intro's.
  ASSERT_EQ(c[1].sounds.size(), 1u);
  EXPECT_EQ(c[1].sounds[0].nombre, "sfx2/neon.wav");
  EXPECT_EQ(c[1].sounds[0].channel, 3);
  for (long f = 1; f <= 20; ++f) {
    const std::vector<DrawRecord>& d = c[f].draws;
    ASSERT_EQ(d.size(), 3u) << "fade frame " << f << " draws the three words and no stars";
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(d[i].imagen, kPalabras[i]) << f;
      EXPECT_EQ(d[i].x, 0.0f);
      EXPECT_EQ(d[i].y, 0.0f);
      EXPECT_EQ(d[i].blend, 3) << f;
      EXPECT_NEAR(d[i].alpha, 0.05 * static_cast<double>(f - 1), 1e-4) << "fade frame " << f;
    }
    if (f > 1) {
      EXPECT_TRUE(c[f].sounds.empty());
    }
  }
  // The fade ends at 0.95: the first flicker frame's stars still carry it.
  ASSERT_EQ(c[kPrimerParpadeo].stars(), 202);
  EXPECT_TRUE(shelltest::StarsFirst(c[kPrimerParpadeo]));
  EXPECT_NEAR(c[kPrimerParpadeo].draws[0].alpha, 0.95, 1e-4);
  EXPECT_EQ(c[kPrimerParpadeo + 1].draws[0].alpha, 1.0f);
}

TEST(Intro, FlickersForFiveSecondsOverTheStarsThenSlidesApartIn46Frames) {
  GameRun c = RunGame("", 420);
  const long deslizar = PrimerDeslizamiento(c);
  ASSERT_GT(deslizar, kPrimerParpadeo);
  const long ultimo = deslizar - 1;  // the last flicker frame
  const int fin = c[kPrimerParpadeo].ms() + 5000;
  EXPECT_GT(c[ultimo].ms(), fin);
  EXPECT_LE(c[ultimo - 1].ms(), fin);
  ASSERT_EQ(c[deslizar].stops.size(), 1u);
  EXPECT_EQ(c[deslizar].stops[0], 3) << "the neon sound is stopped on its channel";

  // Each word: a dim copy at its base alpha, then a bright additive copy at
  // full strength or at its floor, nothing in between.
  const float base[] = {0.2f, 0.3f, 0.3f};
  const float suelo[] = {0.3f, 0.4f, 0.4f};
  std::set<float> vistas[3];
  for (long f = kPrimerParpadeo; f <= ultimo; ++f) {
    const Frame& q = c[f];
    EXPECT_EQ(q.stars(), 202) << f;
    EXPECT_TRUE(shelltest::StarsFirst(q)) << f;
    std::vector<DrawRecord> w = q.withoutStars();
    ASSERT_EQ(w.size(), 6u) << f;
    for (size_t i = 0; i < 3; ++i) {
      const DrawRecord& tenue = w[2 * i];
      const DrawRecord& brillo = w[2 * i + 1];
      EXPECT_EQ(tenue.imagen, kPalabras[i]);
      EXPECT_EQ(brillo.imagen, kPalabras[i]);
      EXPECT_EQ(tenue.x, 0.0f);
      EXPECT_EQ(tenue.alpha, base[i]) << f;
      // The first word's dim copy follows the starfield's alpha blend; the
      // others follow the additive blend the word before left.
      EXPECT_EQ(tenue.blend, i == 0 ? 3 : 4) << f << " " << kPalabras[i];
      EXPECT_EQ(brillo.blend, 4);
      EXPECT_TRUE(brillo.alpha == 1.0f || brillo.alpha == suelo[i])
          << "frame " << f << " " << kPalabras[i] << " bright copy at " << brillo.alpha;
      vistas[i].insert(brillo.alpha);
    }
  }
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(vistas[i].size(), 2u) << kPalabras[i] << " flickers between both strengths";

  // Each word draws a new strength only in the first frame after its own
  // interval (35, 50, 50 ms) has run out, the first at once: a bright copy
  // may change only in such a frame.
  const int intervalo[] = {35, 50, 50};
  for (size_t i = 0; i < 3; ++i) {
    int plazo = c[kPrimerParpadeo].ms() + intervalo[i];
    for (long f = kPrimerParpadeo + 1; f <= ultimo; ++f) {
      const bool sorteo = c[f].ms() > plazo;
      if (sorteo) plazo = c[f].ms() + intervalo[i];
      if (!sorteo) {
        EXPECT_EQ(c[f].withoutStars()[2 * i + 1].alpha, c[f - 1].withoutStars()[2 * i + 1].alpha)
            << kPalabras[i] << " changed strength in frame " << f << " before its interval ran out";
      }
    }
  }

  // Sliding: the words keep their last strengths while they move apart.
  const std::vector<DrawRecord> final = c[ultimo].withoutStars();
  for (long k = 0; k < 46; ++k) {
    const long f = deslizar + k;
    const std::vector<DrawRecord> w = c[f].withoutStars();
    ASSERT_EQ(w.size(), 6u) << "slide frame " << k;
    EXPECT_EQ(c[f].stars(), 202);
    for (size_t i = 0; i < 6; ++i) {
      const float x = i < 4 ? 14.0f * static_cast<float>(k) : -16.0f * static_cast<float>(k);
      EXPECT_EQ(w[i].x, x) << "slide frame " << k << " " << w[i].imagen;
      EXPECT_EQ(w[i].alpha, final[i].alpha) << "slide frame " << k << " " << w[i].imagen;
    }
    EXPECT_FALSE(c[f].has("Mimenu.opcion")) << "the menus do not exist yet";
  }
  EXPECT_TRUE(EsTitulo(c[deslizar + 46])) << "the title screen follows the 46th slide frame";
  EXPECT_TRUE(c[deslizar + 46].has("Mimenu.opcion"));
  for (long f = 2; f < deslizar + 46; ++f) EXPECT_TRUE(c[f].sounds.empty()) << f;
}

TEST(Intro, TheFirstSpaceOrJoystickButtonZeroEndsTheFlicker) {
  struct Case {
    const char* what;
    const char* script;
    int joysticks;
    long ultimo;  // last flicker frame; -1: the full five seconds
  };
  const Case cases[] = {
      {"SPACE in the black frame", "0 tap SPACE\n", 0, kPrimerParpadeo},
      {"SPACE during the fade-in", "9 tap SPACE\n", 0, kPrimerParpadeo},
      {"SPACE held since the fade-in", "12 press SPACE\n", 0, kPrimerParpadeo},
      {"SPACE in the flicker", "100 tap SPACE\n", 0, 99},
      {"joystick 0 button 0", "150 button 0 0\n", 1, 149},
      {"joystick 0 button 0 during the fade-in", "5 button 0 0\n", 1, kPrimerParpadeo},
      {"joystick 0 button 1 does not skip", "100 button 0 1\n", 1, -1},
      {"joystick 1 button 0 does not skip", "100 button 1 0\n", 2, -1},
      {"ESC does not skip", "100 tap ESC\n", 0, -1},
      {"button 0 without a joystick does nothing", "100 button 0 0\n", 0, -1},
  };
  const long completo = PrimerDeslizamiento(RunGame("", 340)) - 1;
  ASSERT_GT(completo, 300);
  for (const Case& k : cases) {
    GameRun c = RunGame(k.script, (k.ultimo < 0 ? completo : k.ultimo) + 49, k.joysticks);
    const long ultimo = k.ultimo < 0 ? completo : k.ultimo;
    EXPECT_EQ(PrimerDeslizamiento(c), ultimo + 1) << k.what;
    EXPECT_FALSE(EsTitulo(c[ultimo + 46])) << k.what;
    EXPECT_TRUE(EsTitulo(c[ultimo + 47])) << k.what;
  }
}

}  // namespace
