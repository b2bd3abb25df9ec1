// SPDX-License-Identifier: Zlib
// The clock (the backend's) and the random generator (the front end's, so
// every backend deals the same numbers from the same seed).
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/front_end.h"

using nr::S;

int MilliSecs() { return nr::B().millis(); }

double Rnd(double minValue, double maxValue) {
  if (maxValue < minValue) std::swap(minValue, maxValue);
  const double v = minValue + (maxValue - minValue) * S().random.unit();
  // Rounding may land on the open end; keep the interval half-open.
  return v < maxValue ? v : std::nextafter(maxValue, minValue);
}

int Rand(int minValue, int maxValue) {
  if (maxValue < minValue) std::swap(minValue, maxValue);
  const uint64_t span = static_cast<uint64_t>(int64_t{maxValue} - minValue) + 1;
  return static_cast<int>(minValue + static_cast<int64_t>(S().random.next() % span));
}

int Truncar(float v) {
  constexpr float kLimite = 2147483648.0f;  // 2^31
  if (std::isnan(v)) return 0;
  if (v >= kLimite) return std::numeric_limits<int>::max();
  if (v <= -kLimite) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void SeedRnd(int seed) { S().random.seed(static_cast<uint64_t>(static_cast<uint32_t>(seed))); }
