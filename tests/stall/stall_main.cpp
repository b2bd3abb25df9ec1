// SPDX-License-Identifier: Zlib
// A test program, never installed: the real backend opens its window and
// presents a few frames, then the main thread stops answering, in the way
// the first argument names. Only the signal watchdog can end it then.
//   wait    blocked for good on a wait nobody ends (a deadlock)
//   spin    busy forever without looking at the clock or the display
//   masked  SIGINT and SIGTERM blocked, then waiting for good
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sdl/backend.h"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "wait";
  if (std::strcmp(mode, "wait") != 0 && std::strcmp(mode, "spin") != 0 && std::strcmp(mode, "masked") != 0) {
    std::fprintf(stderr, "usage: %s wait|spin|masked\n", argv[0]);
    return 2;
  }
  nr::SdlOptions options;
  options.windowed = true;
  nr::InstallBackend(std::make_unique<nr::SdlBackend>(options));
  Graphics(640, 480, 32, 60, 0);
  for (int i = 0; i < 5; ++i) {
    Cls();
    Flip();
  }
  if (std::strcmp(mode, "masked") == 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  std::puts("stalled");
  std::fflush(stdout);
  if (std::strcmp(mode, "spin") == 0) {
    std::atomic<unsigned long> n{0};
    for (;;) n.fetch_add(1, std::memory_order_relaxed);
  }
  std::promise<void> never;
  never.get_future().wait();
  return 3;
}
