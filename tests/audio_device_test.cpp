// SPDX-License-Identifier: Zlib
// The real game on a private Xvfb with and without a sound device: without
// one it says so in one line of its own, and nothing that SDL or the sound
// libraries behind it print reaches standard error; with one it says
// nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "xvfb.h"

namespace {

const std::string kGame = NR_BINARY_DIR "/neonrally";

std::vector<std::string> Lineas(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

bool Sanitizado() {
  const char* v = std::getenv("NR_SANITIZED");
  return v && *v && std::string(v) != "0";
}

TEST(AudioDevice, WithoutOneTheGameSaysSoInOneLineAndWithOneNothing) {
  if (!xvfb::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  xvfb::Server server;
  std::string error;
  ASSERT_TRUE(server.start(800, 600, error)) << error;
  // No sound server answers and ALSA is sent to a card no machine has, so
  // that every driver SDL tries fails here whatever hardware there is.
  const std::map<std::string, std::string> sinDispositivo = {
      {"PULSE_SERVER", "unix:/nonexistent/pulse"},
      {"PIPEWIRE_REMOTE", "/nonexistent/pipewire"},
      {"ALSA_CARD", "NoSuchCard"},
  };
  struct Caso {
    const char* que;
    const char* driver;  // empty: SDL's own choice
    bool dispositivo;
  };
  const Caso casos[] = {
      {"SDL's own choice of driver", "", false},
      {"ALSA asked for", "alsa", false},
      {"an unknown driver asked for", "no-such-driver", false},
      {"SDL's dummy device", "dummy", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    std::map<std::string, std::string> env = sinDispositivo;
    env["DISPLAY"] = server.display();
    env["WAYLAND_DISPLAY"] = "";
    env["SDL_VIDEODRIVER"] = "";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    env["SDL_AUDIODRIVER"] = c.driver;
    xvfb::Child game = xvfb::Spawn({kGame, "--windowed"}, env);
    ASSERT_GT(game.pid, 0);
    // The device is opened while the game loads, before the intro; a few
    // seconds take it well into the intro.
    std::this_thread::sleep_for(std::chrono::seconds(Sanitizado() ? 6 : 3));
    kill(game.pid, SIGTERM);
    const std::optional<int> status = xvfb::Wait(game, 5000);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    const std::vector<std::string> lineas = Lineas(xvfb::ReadFile(game.errPath));
    std::remove(game.outPath.c_str());
    std::remove(game.errPath.c_str());
    std::string todo;
    for (const std::string& l : lineas) todo += l + "\n";
    if (c.dispositivo) {
      EXPECT_TRUE(lineas.empty()) << todo;
    } else {
      ASSERT_EQ(lineas.size(), 1u) << todo;
      EXPECT_EQ(lineas[0].rfind("neonrally: no sound device", 0), 0u) << lineas[0];
      EXPECT_NE(lineas[0].find("plays silently"), std::string::npos) << lineas[0];
    }
  }
}

}  // namespace
