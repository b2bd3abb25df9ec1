// SPDX-License-Identifier: Zlib
// When the SDL backend's frames go out: on the 60 Hz schedule
// (platform/schedule.h), or on the display's vertical sync where it is
// tried and proves itself; and the pacing figures --stats prints. The
// machine (clock, waits, swaps) is reached through PacingHost, so that all
// of this runs on a made-up clock too. No SDL here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/schedule.h"

namespace nr {

// Vertical sync is tried only on a display known to run at 60 Hz, and kept
// only when the first swaps show it: a driver may accept a swap interval
// and then not wait (Xvfb does exactly that), or wait at another rate.
bool RefreshAllowsVsync(int refreshHz);

class VsyncProbe {
 public:
  enum Verdict { kUndecided, kWorks, kFails };
  static constexpr int kWarmup = 10;   // first swaps: the window is still settling
  static constexpr int kSamples = 60;  // then one second of swaps decides

  // One swap-to-swap interval in microseconds.
  Verdict add(int64_t intervalUs);
  Verdict verdict() const { return verdict_; }

 private:
  std::vector<int64_t> samples_;
  int seen_ = 0;
  Verdict verdict_ = kUndecided;
};

// How far ahead of a deadline a sleep should end so that it wakes just
// before it: learnt from how late recent sleeps woke.
class SleepMargin {
 public:
  int64_t us() const { return us_; }
  // A sleep aimed at `us()` before a deadline woke `lateUs` after its aim.
  void woke(int64_t lateUs);

 private:
  std::array<int64_t, 64> late_{};
  size_t count_ = 0;
  int64_t us_ = 200;
};

// Frame pacing figures for --stats.
struct PacingReport {
  long frames = 0;
  double meanRate = 0;  // frames per second over the run
  double intervalP50 = 0, intervalP99 = 0, intervalP999 = 0;  // ms
  double wakeP50 = 0, wakeP99 = 0, wakeP999 = 0;              // ms late
  double pacingCpu = 0;  // share of one core spent waiting, 0 ... 1
  bool vsync = false;
};
// The p-quantile (0 ... 1) of `values` by nearest rank; 0 when empty.
double Percentile(std::vector<double> values, double p);
std::string FormatPacing(const PacingReport& report);

// What pacing does to the machine.
class PacingHost {
 public:
  virtual ~PacingHost() = default;
  // The backend's clock in microseconds.
  virtual int64_t nowUs() = 0;
  // Returns at `deadlineUs` or just after; the time it woke.
  virtual int64_t waitUntil(int64_t deadlineUs) = 0;
  // Hands the drawn frame to the display; with vertical sync on, waits for
  // the retrace.
  virtual void show() = 0;
  // Vertical sync off, for the rest of the run.
  virtual void stopVsync() = 0;
  // CPU time this thread has used, in nanoseconds.
  virtual int64_t threadCpuNs() = 0;
};

class FramePacer {
 public:
  static constexpr int64_t kFrameUs = 16667;
  // Sooner than this after the last frame, a swap cannot have waited for a
  // 60 Hz retrace.
  static constexpr int64_t kUnpacedSwapUs = 12000;

  // `keepFigures`: collect the intervals and wake-ups --stats reports.
  FramePacer(PacingHost& host, bool keepFigures) : host_(host), keepFigures_(keepFigures) {}

  // A display opened: its first frame is shown at once and starts the 60 Hz
  // schedule, or, with `vsyncOnTrial` (the host's swaps were just asked to
  // wait for the retrace), the swaps pace the frames while the first ones
  // show whether they really wait.
  void restart(bool vsyncOnTrial);
  // Waits for the frame's time and shows it. With no display open
  // (`displayOpen` false) the frames keep the schedule.
  void present(bool displayOpen);

  bool vsync() const { return mode_ == Mode::kVsync; }
  long frames() const { return frames_; }
  // The figures so far; the pacing cost is taken over the host's clock
  // from its zero.
  PacingReport report() const;

 private:
  enum class Mode { kSchedule, kProbing, kVsync };
  int64_t wait(int64_t deadlineUs);

  PacingHost& host_;
  bool keepFigures_;
  Mode mode_ = Mode::kSchedule;
  VsyncProbe probe_;
  FrameSchedule schedule_{0, 1000000};
  bool anchored_ = false;
  int64_t lastWakeUs_ = -1;

  long frames_ = 0;
  int64_t firstPresentUs_ = -1, lastPresentUs_ = -1;
  int64_t waitCpuNs_ = 0;
  std::vector<double> intervalsMs_, wakesMs_;
};

}  // namespace nr
