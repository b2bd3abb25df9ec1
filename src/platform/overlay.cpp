// SPDX-License-Identifier: Zlib
#include "platform/overlay.h"

#include <cmath>

#include "platform/platform.h"

namespace nr {

namespace {

constexpr float kScreenWidth = 640;
constexpr float kCentreX = 320;

// Every overlay cell is alpha-blended at its given spot; the caller then sets the band's alpha and
// scale on the returned command.
DrawCmd Cell(const Image& strip, int frame, float x, float y) {
  DrawCmd c;
  c.image = &strip;
  c.frame = frame;
  c.x = x;
  c.y = y;
  c.blend = ALPHABLEND;
  return c;
}

}  // namespace

std::vector<int> OverlayCells(std::string_view text) {
  std::vector<int> cells;
  cells.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Printable ASCII maps to its offset from space, so 'A' (65) becomes cell 33 and space becomes
    // cell 0.
    if (b >= 32 && b <= 126) {
      cells.push_back(b - 32);
    } else if (text.substr(i, 3) == "\xE2\x80\xA6") {
      cells.push_back(kOverlayEllipsis);
      i += 2;
    } else {
      cells.push_back('?' - 32);
    }
  }
  return cells;
}

void AppendOverlayLine(std::vector<DrawCmd>& out, const Image& strip, std::string_view text, float y) {
  const float cw = static_cast<float>(strip.cellWidth), ch = static_cast<float>(strip.cellHeight);
  // A strip with empty cells or fewer than 96 cells draws nothing.
  if (cw <= 0 || ch <= 0 || strip.cellCount < kOverlayCells) return;
  std::vector<int> cells = OverlayCells(text);
  // The band with its margins stays on the screen.
  const auto fit = static_cast<size_t>(std::floor((kScreenWidth - 2 * kOverlayPadX) / cw));
  if (fit == 0) return;
  if (cells.size() > fit) {
    cells.resize(fit);
    cells.back() = kOverlayEllipsis;
  }
  // Empty text draws no band either.
  if (cells.empty()) return;
  const float width = cw * static_cast<float>(cells.size());
  // Whole pixels: each glyph's texels land on pixels, unblurred.
  const float left = std::floor(kCentreX - width * 0.5f);
  DrawCmd band = Cell(strip, kOverlayBand, left - kOverlayPadX, y - kOverlayPadY);
  band.alpha = kOverlayBandAlpha;
  // Both scales are relative to one cell, so the band stretches cell 0 over the text plus the
  // padding on each side.
  band.scaleX = (width + 2 * kOverlayPadX) / cw;
  band.scaleY = (ch + 2 * kOverlayPadY) / ch;
  out.push_back(band);
  // Spaces are skipped: their cell is the filled block, and the band already shows behind them.
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != ' ' - 32) out.push_back(Cell(strip, cells[i], left + cw * static_cast<float>(i), y));
}

}  // namespace nr
