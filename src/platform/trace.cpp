// SPDX-License-Identifier: Zlib
#include "platform/trace.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace nr {

void AppendNumber(std::string& out, double value) {
  char buf[64];
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    return;
  }
  // The "%.4f" format rounds to four decimals. The trailing zeros are then trimmed, and after them
  // a bare point, so 1.5000 becomes 1.5 and 3.0000 becomes 3.
  int n = std::snprintf(buf, sizeof buf, "%.4f", value);
  while (n > 0 && buf[n - 1] == '0') --n;
  if (n > 0 && buf[n - 1] == '.') --n;
  buf[n] = '\0';
  // A small negative value such as -0.00001 prints as -0.0000 and trims to -0, which is written as
  // 0.
  if (std::string_view(buf) == "-0") {
    out += '0';
    return;
  }
  out.append(buf, static_cast<size_t>(n));
}

void StateWriter::key(std::string_view key) {
  // Pairs are separated by one space, and the first pair gets no leading space.
  if (!text_.empty()) text_ += ' ';
  text_ += key;
  text_ += '=';
}

void StateWriter::put(std::string_view k, int value) {
  key(k);
  text_ += std::to_string(value);
}

void StateWriter::put(std::string_view k, float value) {
  key(k);
  AppendNumber(text_, value);
}

}  // namespace nr
