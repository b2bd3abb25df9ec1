// SPDX-License-Identifier: Zlib
#include "platform/sdl/watchdog.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

namespace nr {
namespace {

sem_t gArmed;
std::atomic<int> gSignal{0};
std::atomic<bool> gStarted{false};

void Watch() {
  // Every other signal is the main thread's business. SIGINT and SIGTERM
  // stay open here, so that one still lands somewhere when the main thread
  // has them blocked.
  sigset_t others;
  sigfillset(&others);
  sigdelset(&others, SIGINT);
  sigdelset(&others, SIGTERM);
  pthread_sigmask(SIG_SETMASK, &others, nullptr);
  while (sem_wait(&gArmed) != 0 && errno == EINTR) {
  }
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += kWatchdogMs / 1000;
  until.tv_nsec += (kWatchdogMs % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_nsec -= 1000000000L;
    ++until.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  // The main thread has not ended the process: end it by the signal, as the
  // one who sent it expects, without a core.
  const int sig = gSignal.load();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

void StartSignalWatchdog() {
  static std::once_flag once;
  std::call_once(once, [] {
    sem_init(&gArmed, 0, 0);
    std::thread(Watch).detach();
    gStarted = true;
  });
}

void ArmSignalWatchdog(int sig) {
  int none = 0;
  if (gStarted.load() && gSignal.compare_exchange_strong(none, sig)) sem_post(&gArmed);
}

}  // namespace nr
