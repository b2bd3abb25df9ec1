// SPDX-License-Identifier: Zlib
// The base of every test that runs on a private X server (xvfb.h): the
// server, the test's own or one its suite shares; the programs the test
// needs, or a skip naming the one that is missing; the screen read back;
// xdotool on that server; the environment a game started there gets; and,
// for a test that opens the display in this process, the process pointed at
// the server. Kept apart from xvfb.h, which the benchmarks use without
// GoogleTest.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "xvfb.h"

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace xvfb {

// A server shared by the tests of one suite: started by its SetUpTestSuite,
// ended by its TearDownTestSuite.
struct SuiteServer {
  Server* server = nullptr;
  std::string error;

  // With `forChildren`, a death test's child, which runs the suite's set-up
  // again, uses the parent's server (named in NR_TEST_XVFB) instead of
  // starting one more.
  void start(int width, int height, bool forChildren = false) {
    if (!Installed("Xvfb")) return;
    if (const char* shared = forChildren ? std::getenv("NR_TEST_XVFB") : nullptr) {
      server = new Server(shared);
      return;
    }
    server = new Server;
    if (!server->start(width, height, error)) {
      delete server;
      server = nullptr;
      return;
    }
    if (forChildren) setenv("NR_TEST_XVFB", server->display().c_str(), 1);
  }
  void stop() {
    if (server && server->owned()) unsetenv("NR_TEST_XVFB");
    delete server;
    server = nullptr;
  }
};

class DisplayTest : public ::testing::Test {
 protected:
  // Skips the test unless Xvfb and each of `programs` is installed; the
  // caller's SetUp returns when IsSkipped().
  void need(std::initializer_list<const char*> programs = {}) {
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* p : programs)
      if (!Installed(p)) GTEST_SKIP() << p << " is not installed";
  }
  // A server of the test's own, `width` x `height`, ended after the test.
  void startServer(int width, int height) {
    std::string error;
    ASSERT_TRUE(own_.start(width, height, error)) << error;
    server_ = &own_;
  }
  // The suite's server.
  void useServer(const SuiteServer& suite) {
    ASSERT_NE(suite.server, nullptr) << suite.error;
    server_ = suite.server;
  }
  // This process's SDL and OpenGL on the server, silent; the leak check
  // paused until TearDown, since the X and OpenGL libraries leave a few
  // bytes behind in modules they unload again, where no suppression can
  // name them.
  void openHere() {
    UseDisplay(*server_);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (__lsan_disable) __lsan_disable();
    leaksIgnored_ = true;
  }
  void TearDown() override {
    if (leaksIgnored_ && __lsan_enable) __lsan_enable();
    leaksIgnored_ = false;
    own_.stop();
  }

  xvfb::Screen capture() const {
    xvfb::Screen s;
    std::string error;
    EXPECT_TRUE(server_->capture(s, error)) << error;
    return s;
  }
  xvfb::Run xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {{"DISPLAY", server_->display()}}, 10000);
  }
  // The same, failing the test when xdotool fails.
  void xdotoolChecked(const std::vector<std::string>& args) const {
    const xvfb::Run r = xdotool(args);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "xdotool " << Join(args) << ": " << r.err;
  }
  // For a game started on the server: its display, X11 rather than Wayland,
  // Mesa's software OpenGL, no sound device; `more` adds or overrides (an
  // empty value unsets).
  std::map<std::string, std::string> gameEnv(std::map<std::string, std::string> more = {}) const {
    more.emplace("DISPLAY", server_->display());
    more.emplace("WAYLAND_DISPLAY", "");
    more.emplace("SDL_VIDEODRIVER", "");
    more.emplace("LIBGL_ALWAYS_SOFTWARE", "1");
    more.emplace("SDL_AUDIODRIVER", "dummy");
    return more;
  }

  Server* server_ = nullptr;  // the one in use
  Server own_;                // startServer's

 private:
  static std::string Join(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
  }
  bool leaksIgnored_ = false;
};

}  // namespace xvfb
