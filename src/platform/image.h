// SPDX-License-Identifier: Zlib
// The decoded picture behind a TImage. Shared by the front end and both
// renderers; game code sees only the TImage handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The most texels a picture may have a side: the software rasterizer steps
// texel coordinates in 16.16 fixed point. A larger file is refused at load.
constexpr int kMaxPictureSide = 16384;

// 8-bit RGBA pixels of a whole decoded file, rows top to bottom.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  bool hadAlpha = true;  // false for an RGB file
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const {
    return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
};

// Where a cell's visible pixels lie: the smallest rectangle holding every
// texel of non-zero alpha (empty when w or h is 0), and the rows of the
// alpha >= 128 mask that collisions use.
struct CellInfo {
  int x0 = 0, y0 = 0;  // cell origin in the picture
  int visX = 0, visY = 0, visW = 0, visH = 0;  // relative to the cell
  std::vector<uint64_t> solid;  // one bit per texel, rows of `words` words
  int words = 0;
  // Per cell row, the first and last texel of non-zero alpha (first > last
  // on an empty row): lets a renderer skip the transparent ground.
  std::vector<int32_t> rowFirst, rowLast;
  // Per cell row, bit b set when texels 16b ... 16b + 15 hold non-zero
  // alpha; the last bit stands for every texel from 1008 on, so that a cell
  // of any width has a bit for each of its texels.
  std::vector<uint64_t> rowBlocks;
  static constexpr int kBlockShift = 4;
  static constexpr int BlockOf(int x) { return (x >> kBlockShift) < 63 ? x >> kBlockShift : 63; }
  static bool BlockSet(uint64_t blocks, int x) { return (blocks >> BlockOf(x)) & 1u; }
  bool solidAt(int x, int y) const {
    return (solid[static_cast<size_t>(y) * words + (x >> 6)] >> (x & 63)) & 1u;
  }
};

class Image {
 public:
  std::string name;  // embedded name, used by the trace
  std::shared_ptr<const PixelBuffer> pixels;
  std::shared_ptr<const std::vector<CellInfo>> cells;
  int cellWidth = 0;
  int cellHeight = 0;
  int cellCount = 1;
  bool filtered = true;
  float handleX = 0;
  float handleY = 0;
  // Renderer-private slot (a texture name, for instance); 0 until uploaded.
  uintptr_t rendererHandle = 0;
  // Where the saved game state last found it in the catalogue (a hint).
  mutable int32_t catalogueIndex = -1;

  const CellInfo& cell(int frame) const { return (*cells)[frame]; }
  // RGBA of texel (x, y) of cell `frame`.
  const uint8_t* texel(int frame, int x, int y) const {
    const CellInfo& c = cell(frame);
    return pixels->at(c.x0 + x, c.y0 + y);
  }
};
