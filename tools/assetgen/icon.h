// SPDX-License-Identifier: Zlib
// The desktop icon: the two paddles and the ball on a dark rounded square.
#pragma once

#include <string>

#include "canvas.h"

namespace ag {

// The sizes a desktop asks for, each drawn for its own pixel grid.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

Canvas DrawIcon(int size);

// Writes neonrally-N.png for every size into `dir`; false (with a message)
// when one cannot be written.
bool WriteIcons(const std::string& dir);

}  // namespace ag
