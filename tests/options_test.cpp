// SPDX-License-Identifier: Zlib
// The game's command line refused as a player would want it refused: each
// bad command line ends with status 2 before any window opens, and its one
// line names the option and what is wrong with its value, or which options
// clash. Only an option nobody knows brings the help along.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "xvfb.h"

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// The real binary, its standard error kept; no display to be found (a
// refused command line must not need one to be refused).
Outcome RunGame(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {NR_BINARY_DIR "/neonrally"};
  argv.insert(argv.end(), args.begin(), args.end());
  const xvfb::Run r = xvfb::RunProgram(argv, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 10000);
  return {WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1, r.err};
}

// "--host --delay 5" as its words.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct BadLine {
  const char* args;
  const char* line;  // the whole of standard error, one line
};

TEST(GameOptions, EachBadCommandLineSaysWhatIsWrongInOneLine) {
  const std::vector<BadLine> cases = {
      {"--renderer fast", "neonrally: --renderer takes auto, gl or soft, not 'fast'"},
      {"--renderer", "neonrally: --renderer needs a value: auto, gl or soft"},
      {"--join host:0", "neonrally: --join takes HOST[:PORT]: the port must be 1 to 65535"},
      {"--host --join x", "neonrally: --host and --join exclude each other: a game either hosts or joins"},
      {"--join x --host 7000", "neonrally: --host and --join exclude each other: a game either hosts or joins"},
      {"--host --host", "neonrally: --host is given twice"},
      {"--host 70000", "neonrally: --host takes a UDP port, 1 to 65535, not '70000'"},
      {"--host --delay 5", "neonrally: --delay takes 0 to 4 frames, not '5'"},
      {"--host --delay", "neonrally: --delay needs a number of frames, 0 to 4"},
      {"--delay 2", "neonrally: --delay needs --host or --join"},
      {"--exit-after-frames 0", "neonrally: --exit-after-frames takes 1 to 999999 frames"},
  };
  for (const BadLine& c : cases) {
    const Outcome r = RunGame(Words(c.args));
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, std::string(c.line) + "\n") << c.args;
  }
}

TEST(GameOptions, AnUnknownOptionIsNamedAndTheHelpFollows) {
  const Outcome r = RunGame({"--frobnicate"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "neonrally: unknown option '--frobnicate'");
  EXPECT_NE(r.err.find("usage: neonrally"), std::string::npos) << r.err;
}

}  // namespace
