// SPDX-License-Identifier: Zlib
// One PNG showing every picture on a dark ground, each labelled with its
// name, followed by a few screens composed the way the game draws them.
#pragma once

#include <string>
#include <vector>

#include "text.h"

namespace ag {

// With `iconDir` not empty, the desktop icons found there are shown after
// the pictures.
bool WriteContactSheet(const Fonts& fonts, const std::string& assetDir, const std::vector<std::string>& names,
                       const std::string& iconDir, const std::string& outPath);

}  // namespace ag
