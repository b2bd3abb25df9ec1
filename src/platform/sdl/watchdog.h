// SPDX-License-Identifier: Zlib
// The last word on SIGINT and SIGTERM: a signal handler sets a flag that
// the main thread acts on at its next frame or clock read, cleaning up as
// it ends. Should the main thread never get there (blocked, spinning,
// stuck in a library), a watchdog armed by the same handler ends the
// process by that signal within a second, whatever the main thread does.
#pragma once

namespace nr {

// Starts the watchdog's thread, once per process; later calls do nothing.
void StartSignalWatchdog();

// Arms it for `sig`: async-signal-safe, for the signal handler. Only the
// first signal counts.
void ArmSignalWatchdog(int sig);

// How long the main thread has to end cleanly once armed: a little under a
// second, so that a signal always ends the process within one.
constexpr int kWatchdogMs = 900;

}  // namespace nr
