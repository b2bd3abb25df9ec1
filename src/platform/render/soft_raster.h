// SPDX-License-Identifier: Zlib
// The software reference rasterizer: the same blend math, bilinear
// filtering and float positions as the OpenGL renderer, in plain C++.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/image.h"

namespace nr {

// Draws `commands` in order onto `rgba` (width * height * 4 bytes, rows top
// to bottom); a clear command paints it black. The alpha byte stays 255.
void Rasterize(const std::vector<DrawCmd>& commands, uint8_t* rgba, int width, int height);

// Draws frame after frame into one picture, redrawing only the tiles where
// a frame's draws differ from the last frame's: most of a frame is the same
// field, stars and scores as the one before. The picture comes out exactly
// as Rasterize draws it. A frame that does not start with a clear depends
// on the picture before it, and is drawn whole.
class FrameRaster {
 public:
  static constexpr int kTile = 8;  // pixels a side

  // Draws `commands` onto `rgba`, which holds what the last draw() left
  // there (or anything, after forget()).
  void draw(const std::vector<DrawCmd>& commands, uint8_t* rgba, int width, int height);
  // The picture was changed elsewhere: the next frame is drawn whole.
  void forget() { last_.clear(); }

  // The tiles the last draw() drew, row by row, tilesAcross() a row: 1 where
  // drawn. All of them after a whole frame.
  const std::vector<uint8_t>& drawnTiles() const { return drawn_; }
  int tilesAcross() const { return (width_ + kTile - 1) / kTile; }
  int tilesDown() const { return (height_ + kTile - 1) / kTile; }
  bool whole() const { return whole_; }

 private:
  // What a draw put where: equal records draw equal pixels. The pixels are
  // held, so a record's buffer cannot be freed and another take its place.
  struct Drawn {
    std::shared_ptr<const PixelBuffer> pixels;  // null for a clear
    int cellX = 0, cellY = 0, cellW = 0, cellH = 0;
    bool filtered = false;
    float x = 0, y = 0, alpha = 0, scaleX = 0, scaleY = 0, handleX = 0, handleY = 0;
    int blend = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the pixels it covers
    bool operator==(const Drawn&) const = default;
  };
  static Drawn Record(const DrawCmd& c, int x0, int y0, int x1, int y1);
  void mark(const Drawn& d);

  int width_ = 0, height_ = 0;
  std::vector<Drawn> last_, next_;
  std::vector<uint8_t> drawn_;
  bool whole_ = true;
};

}  // namespace nr
