// SPDX-License-Identifier: Zlib
#include "platform/sdl/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nr {

// SDL reports whole hertz; a 59.94 Hz display may read 59 or 60.
bool RefreshAllowsVsync(int refreshHz) { return refreshHz >= 59 && refreshHz <= 61; }

VsyncProbe::Verdict VsyncProbe::add(int64_t intervalUs) {
  if (verdict_ != kUndecided) return verdict_;
  if (++seen_ <= kWarmup) return verdict_;
  samples_.push_back(intervalUs);
  if (static_cast<int>(samples_.size()) < kSamples) return verdict_;
  // Sync works when swaps come a frame apart: the median near 16.7 ms and
  // nearly every swap within a millisecond and a half of it. A late frame
  // of the game's own doing may take two periods; those are not counted
  // against the driver, but too many of them are.
  constexpr int64_t kFrameUs = FramePacer::kFrameUs;
  std::vector<int64_t> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  const int64_t median = sorted[sorted.size() / 2];
  int onTime = 0, doubled = 0;
  for (int64_t s : samples_) {
    if (std::llabs(s - kFrameUs) <= 1500) ++onTime;
    else if (std::llabs(s - 2 * kFrameUs) <= 1500) ++doubled;
  }
  const bool works = std::llabs(median - kFrameUs) <= 1000 &&
                     onTime >= kSamples * 9 / 10 && onTime + doubled >= kSamples * 97 / 100;
  verdict_ = works ? kWorks : kFails;
  return verdict_;
}

// Aim the sleep at the deadline less the usual lateness of recent sleeps:
// about half of the wakes then spin a few microseconds, the others are late
// by no more than the sleeps' spread, far under a millisecond. Aiming
// earlier would cost spinning for nothing.
void SleepMargin::woke(int64_t lateUs) {
  late_[count_++ % late_.size()] = lateUs;
  const size_t n = std::min(count_, late_.size());
  std::array<int64_t, 64> recent = late_;
  std::nth_element(recent.begin(), recent.begin() + static_cast<long>(n / 2), recent.begin() + static_cast<long>(n));
  us_ = std::clamp<int64_t>(recent[n / 2] + 20, 20, 2000);
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size()));
  const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

std::string FormatPacing(const PacingReport& r) {
  char text[512];
  std::snprintf(text, sizeof text,
                "neonrally: %ld frames, %.3f frames/s, pacing by %s\n"
                "neonrally: frame interval ms  p50 %.3f  p99 %.3f  p99.9 %.3f\n"
                "neonrally: wake-up error ms   p50 %.3f  p99 %.3f  p99.9 %.3f\n"
                "neonrally: pacing cost %.2f%% of a core\n",
                r.frames, r.meanRate, r.vsync ? "vertical sync" : "the 60 Hz schedule",
                r.intervalP50, r.intervalP99, r.intervalP999, r.wakeP50, r.wakeP99, r.wakeP999,
                r.pacingCpu * 100.0);
  return text;
}

// ---- The pacer -----------------------------------------------------------------

void FramePacer::restart(bool vsyncOnTrial) {
  mode_ = vsyncOnTrial ? Mode::kProbing : Mode::kSchedule;
  probe_ = VsyncProbe{};
  anchored_ = false;
  lastWakeUs_ = -1;
}

int64_t FramePacer::wait(int64_t deadlineUs) {
  const int64_t cpu0 = host_.threadCpuNs();
  const int64_t woke = host_.waitUntil(deadlineUs);
  waitCpuNs_ += host_.threadCpuNs() - cpu0;
  return woke;
}

void FramePacer::present(bool displayOpen) {
  int64_t wake = 0, wakeError = 0;
  if (mode_ == Mode::kSchedule || !displayOpen) {
    const int64_t now = host_.nowUs();
    int64_t deadline = now;
    if (!anchored_) {
      // The first frame of a display is shown at once and starts the schedule.
      schedule_.reanchor(now);
      anchored_ = true;
    } else {
      deadline = schedule_.nextAfter(now);
    }
    wake = wait(deadline);
    wakeError = wake - deadline;
    host_.show();
  } else {
    const int64_t cpu0 = host_.threadCpuNs();
    host_.show();
    waitCpuNs_ += host_.threadCpuNs() - cpu0;
    wake = host_.nowUs();
    const int64_t swapInterval = lastWakeUs_ >= 0 ? wake - lastWakeUs_ : -1;
    // A swap that did not wait for the retrace (a driver that accepts the
    // swap interval and ignores it, a hidden window) must not let frames run
    // unpaced, while the probe decides or after: such a frame waits out the
    // rest of a 60 Hz frame time. Swaps that do wait never come this soon.
    if (swapInterval >= 0 && swapInterval < kUnpacedSwapUs) wake = wait(lastWakeUs_ + kFrameUs);
    if (mode_ == Mode::kProbing && swapInterval >= 0 && probe_.add(swapInterval) == VsyncProbe::kFails) {
      // For good: the rest of the run keeps the schedule.
      host_.stopVsync();
      mode_ = Mode::kSchedule;
      schedule_.reanchor(wake);
      anchored_ = true;
    } else if (probe_.verdict() == VsyncProbe::kWorks) {
      mode_ = Mode::kVsync;
    }
  }

  if (keepFigures_) {
    if (lastWakeUs_ >= 0) intervalsMs_.push_back(static_cast<double>(wake - lastWakeUs_) / 1000.0);
    if (mode_ == Mode::kSchedule) wakesMs_.push_back(static_cast<double>(wakeError) / 1000.0);
  }
  if (firstPresentUs_ < 0) firstPresentUs_ = wake;
  lastPresentUs_ = wake;
  lastWakeUs_ = wake;
  ++frames_;
}

PacingReport FramePacer::report() const {
  PacingReport r;
  r.frames = frames_;
  const double span = static_cast<double>(lastPresentUs_ - firstPresentUs_) / 1e6;
  r.meanRate = frames_ > 1 && span > 0 ? static_cast<double>(frames_ - 1) / span : 0;
  r.intervalP50 = Percentile(intervalsMs_, 0.5);
  r.intervalP99 = Percentile(intervalsMs_, 0.99);
  r.intervalP999 = Percentile(intervalsMs_, 0.999);
  r.wakeP50 = Percentile(wakesMs_, 0.5);
  r.wakeP99 = Percentile(wakesMs_, 0.99);
  r.wakeP999 = Percentile(wakesMs_, 0.999);
  const double wall = static_cast<double>(host_.nowUs()) / 1e6;
  r.pacingCpu = wall > 0 ? static_cast<double>(waitCpuNs_) / 1e9 / wall : 0;
  r.vsync = vsync();
  return r;
}

}  // namespace nr
