// SPDX-License-Identifier: Zlib
// One line of text over the game's picture ("Waiting for player 2 on port
// 7640"), drawn from a strip of glyph cells. It never touches the drawing
// state, which belongs to the saved game state.
#pragma once

#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/image.h"

namespace nr {

// The strip's cells: ASCII 32...126 in order, then the ellipsis. Cell 0,
// where a space would be, is a filled block: the band behind the line.
constexpr int kOverlayCells = 96;
constexpr int kOverlayEllipsis = 95;
constexpr int kOverlayBand = 0;

// How the band looks: how far it reaches beyond the text on each side, and
// how much of what is behind it still shows through.
constexpr float kOverlayPadX = 8;
constexpr float kOverlayPadY = 3;
constexpr float kOverlayBandAlpha = 0.8f;

// The cells a line of text takes, one per glyph: printable ASCII is itself,
// UTF-8 "…" the ellipsis cell, every other byte '?'. Spaces included.
std::vector<int> OverlayCells(std::string_view text);

// Commands that draw `text` centred on x = 320 with its top at `y`, glyph by
// glyph from `strip` (96 cells: ASCII 32..126, then U+2026), over a dim band
// that keeps it legible on the starfield; UTF-8 "…" is the last cell, any
// other byte outside 32..126 is '?'. A line wider than the screen is cut
// with "…" at its end.
void AppendOverlayLine(std::vector<DrawCmd>& out, const Image& strip, std::string_view text, float y);

}  // namespace nr
