// SPDX-License-Identifier: Zlib
// Pictures: decoding the embedded files (all at once on a few threads at the
// first load), cutting them into cells with their visible and solid texels
// as bitmaps, and pixel-exact collision under the drawing state's scale.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sdl/automation.h"
#include "platform/codec.h"
#include "platform/embed.h"
#include "platform/front_end.h"

namespace nr {
namespace {

// Two bitmaps of a whole picture, one bit per texel: alpha above zero, and
// alpha >= 128. Built once per decoded file (on the decoding threads at
// start-up), they make cutting it into cells a matter of word operations.
struct AlphaBits {
  int words = 0;  // per row; the bits past the picture's width are zero
  std::vector<uint64_t> seen, solid;
};

std::shared_ptr<const AlphaBits> IndexAlpha(const PixelBuffer& px) {
  auto bits = std::make_shared<AlphaBits>();
  bits->words = (px.width + 63) / 64;
  const size_t n = static_cast<size_t>(bits->words) * static_cast<size_t>(px.height);
  bits->seen.assign(n, 0);
  bits->solid.assign(n, 0);
  for (int y = 0; y < px.height; ++y) {
    const uint8_t* alpha = px.at(0, y) + 3;
    uint64_t* seen = bits->seen.data() + static_cast<size_t>(y) * static_cast<size_t>(bits->words);
    uint64_t* solid = bits->solid.data() + static_cast<size_t>(y) * static_cast<size_t>(bits->words);
    for (int x0 = 0; x0 < px.width; x0 += 64) {
      const int end = std::min(64, px.width - x0);
      uint64_t s = 0, o = 0;
      for (int i = 0; i < end; ++i) {
        const uint8_t a = alpha[static_cast<size_t>(x0 + i) * 4];
        s |= uint64_t{a != 0} << i;
        o |= uint64_t{a >= 128} << i;
      }
      seen[x0 >> 6] = s;
      solid[x0 >> 6] = o;
    }
  }
  return bits;
}

// The 64 bits of a bitmap row from bit `at` on, zeros past its end.
uint64_t BitsAt(const uint64_t* row, int words, int at) {
  const int w = at >> 6, shift = at & 63;
  const uint64_t lo = w < words ? row[w] : 0;
  if (shift == 0) return lo;
  const uint64_t hi = w + 1 < words ? row[w + 1] : 0;
  return lo >> shift | hi << (64 - shift);
}

// Decoded files, kept for the process: the first load decodes every picture
// at once (WarmCache) and each load after it takes its file from here, cut
// into the cells it asks for (one grid per cell size, shared). A program
// started again in the same process (the tests, the replay harness) decodes
// nothing twice; ForgetDecodedPictures empties it for timing a cold start.
// Images share the pixels, never the handle, so every start finds the
// handles at the top-left corner again.
struct DecodedPicture {
  std::shared_ptr<const PixelBuffer> pixels;
  std::shared_ptr<const AlphaBits> bits;
  std::map<std::pair<int, int>, std::shared_ptr<const std::vector<CellInfo>>> grids;
};

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

std::map<std::pair<std::string, bool>, DecodedPicture>& Cache() {
  static std::map<std::pair<std::string, bool>, DecodedPicture> cache;
  return cache;
}

std::shared_ptr<const std::vector<CellInfo>> MakeCells(const PixelBuffer& px, const AlphaBits& bits,
                                                       int cw, int ch, int count) {
  auto cells = std::make_shared<std::vector<CellInfo>>();
  const int across = std::max(1, px.width / cw);
  constexpr int kBlock = 1 << CellInfo::kBlockShift;
  for (int k = 0; k < count; ++k) {
    CellInfo c;
    c.x0 = (k % across) * cw;
    c.y0 = (k / across) * ch;
    c.words = (cw + 63) / 64;
    c.solid.assign(static_cast<size_t>(c.words) * static_cast<size_t>(ch), 0);
    c.rowFirst.assign(static_cast<size_t>(ch), cw);
    c.rowLast.assign(static_cast<size_t>(ch), -1);
    c.rowBlocks.assign(static_cast<size_t>(ch), 0);
    int minX = cw, minY = ch, maxX = -1, maxY = -1;
    for (int y = 0; y < ch && c.y0 + y < px.height; ++y) {
      const size_t at = static_cast<size_t>(c.y0 + y) * static_cast<size_t>(bits.words);
      int first = cw, last = -1;
      uint64_t blocks = 0;
      for (int i = 0; i < c.words; ++i) {
        const int x = 64 * i;
        const uint64_t keep = cw - x >= 64 ? ~uint64_t{0} : (uint64_t{1} << (cw - x)) - 1;
        const uint64_t seen = BitsAt(bits.seen.data() + at, bits.words, c.x0 + x) & keep;
        c.solid[static_cast<size_t>(y) * static_cast<size_t>(c.words) + static_cast<size_t>(i)] =
            BitsAt(bits.solid.data() + at, bits.words, c.x0 + x) & keep;
        if (!seen) continue;
        first = std::min(first, x + std::countr_zero(seen));
        last = x + 63 - std::countl_zero(seen);
        for (int j = 0; j < 64; j += kBlock)
          if ((seen >> j) & ((uint64_t{1} << kBlock) - 1))
            blocks |= uint64_t{1} << CellInfo::BlockOf(x + j);
      }
      if (last < 0) continue;
      c.rowFirst[static_cast<size_t>(y)] = first;
      c.rowLast[static_cast<size_t>(y)] = last;
      c.rowBlocks[static_cast<size_t>(y)] = blocks;
      minX = std::min(minX, first);
      maxX = std::max(maxX, last);
      minY = std::min(minY, y);
      maxY = y;
    }
    if (maxX >= 0) {
      c.visX = minX;
      c.visY = minY;
      c.visW = maxX - minX + 1;
      c.visH = maxY - minY + 1;
    }
    cells->push_back(std::move(c));
  }
  return cells;
}

bool& Warmed() {
  static bool warmed = false;
  return warmed;
}

// Start-up loads every picture one after the other; decoding them all at
// the first load, on a few threads, takes a fraction of that wall time.
// Called with the cache lock held; the workers only decode and index.
void WarmCache(bool masked) {
  Warmed() = true;
  std::vector<const EmbeddedFile*> todo;
  for (const EmbeddedFile* f : AllEmbedded())
    if (f->name.ends_with(".png") && !Cache()[{std::string(f->name), masked}].pixels) todo.push_back(f);
  std::vector<std::shared_ptr<PixelBuffer>> out(todo.size());
  std::vector<std::shared_ptr<const AlphaBits>> bits(todo.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < todo.size();) {
      out[i] = DecodePng(todo[i]->data, todo[i]->size, masked);
      if (out[i]) bits[i] = IndexAlpha(*out[i]);
    }
  };
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < n; ++t) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < todo.size(); ++i) {
    if (!out[i]) continue;
    DecodedPicture& d = Cache()[{std::string(todo[i]->name), masked}];
    d.pixels = std::move(out[i]);
    d.bits = std::move(bits[i]);
  }
}
// An image over decoded pixels cut into a grid: cells first ... first +
// count - 1 of it, the handle at the top-left corner.
TImage AssembleImage(const std::string& name, std::shared_ptr<const PixelBuffer> pixels,
                     std::shared_ptr<const std::vector<CellInfo>> cells, int cw, int ch, int first,
                     int count, int flags) {
  auto img = std::make_shared<Image>();
  img->name = name;
  img->pixels = std::move(pixels);
  img->cellWidth = cw;
  img->cellHeight = ch;
  first = std::clamp(first, 0, static_cast<int>(cells->size()) - 1);
  count = std::clamp(count, 1, static_cast<int>(cells->size()) - first);
  if (first == 0 && count == static_cast<int>(cells->size())) {
    img->cells = std::move(cells);
  } else {
    img->cells = std::make_shared<std::vector<CellInfo>>(cells->begin() + first,
                                                         cells->begin() + first + count);
  }
  img->cellCount = count;
  img->filtered = (flags & FILTEREDIMAGE) != 0;
  return img;
}

int CellsIn(const PixelBuffer& px, int cw, int ch) {
  return std::max(1, px.width / cw) * std::max(1, px.height / ch);
}

TImage MakeImage(const char* name, int cw, int ch, int first, int count, int flags) {
  const bool masked = (flags & MASKEDIMAGE) != 0;
  std::shared_ptr<const PixelBuffer> pixels;
  std::shared_ptr<const std::vector<CellInfo>> cells;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    if (!Warmed() && masked) WarmCache(masked);
    DecodedPicture& d = Cache()[{name, masked}];
    if (!d.pixels) {
      const EmbeddedFile* file = FindEmbedded(name);
      if (!file) FatalAsset(name, "is not in this build");
      d.pixels = DecodePng(file->data, file->size, masked);
      if (!d.pixels) FatalAsset(name, "cannot be decoded");
    }
    if (d.pixels->width > kMaxPictureSide || d.pixels->height > kMaxPictureSide)
      FatalAsset(name, "is larger than 16384 texels a side, the most a picture may be");
    if (!d.bits) d.bits = IndexAlpha(*d.pixels);
    pixels = d.pixels;
    if (cw <= 0) cw = pixels->width;
    if (ch <= 0) ch = pixels->height;
    auto& grid = d.grids[{cw, ch}];
    if (!grid) grid = MakeCells(*pixels, *d.bits, cw, ch, CellsIn(*pixels, cw, ch));
    cells = grid;
  }
  return AssembleImage(name, std::move(pixels), std::move(cells), cw, ch, first, count, flags);
}
}  // namespace

[[noreturn]] void FatalAsset(const char* name, const char* why) {
  std::fprintf(stderr, "neonrally: embedded picture \"%s\" %s\n", name, why);
  std::exit(70);
}

TImage ImageFromPixels(const std::string& name, std::shared_ptr<const PixelBuffer> pixels,
                       int cellWidth, int cellHeight, int cellCount, int flags) {
  auto cells = MakeCells(*pixels, *IndexAlpha(*pixels), cellWidth, cellHeight,
                         CellsIn(*pixels, cellWidth, cellHeight));
  return AssembleImage(name, std::move(pixels), std::move(cells), cellWidth, cellHeight, 0, cellCount,
                       flags);
}

void ForgetDecodedPictures() {
  std::lock_guard<std::mutex> lock(CacheMutex());
  Cache().clear();
  Warmed() = false;
}

}  // namespace nr

using nr::S;

TImage LoadImage(const char* name, int flags) { return nr::MakeImage(name, 0, 0, 0, 1, flags); }

TImage LoadAnimImage(const char* name, int cellWidth, int cellHeight, int firstCell, int cellCount,
                     int flags) {
  if (cellWidth <= 0 || cellHeight <= 0) nr::FatalAsset(name, "was asked for with an empty cell");
  return nr::MakeImage(name, cellWidth, cellHeight, firstCell, cellCount, flags);
}

namespace {

// Screen rectangle [x0, x1) x [y0, y1) of pixels whose centres fall on the
// picture placed with its handle at (x, y) under scale (sx, sy).
struct Placed {
  const Image* img;
  const CellInfo* cell;
  float ox, oy, sx, sy;
  int x0, y0, x1, y1;
};

Placed Place(const TImage& img, int frame, int x, int y, float sx, float sy) {
  Placed p{img.get(), &img->cell(frame), 0, 0, sx, sy, 0, 0, 0, 0};
  p.ox = static_cast<float>(x) - img->handleX * sx;
  p.oy = static_cast<float>(y) - img->handleY * sy;
  float ex = p.ox + static_cast<float>(img->cellWidth) * sx;
  float ey = p.oy + static_cast<float>(img->cellHeight) * sy;
  float lx = std::min(p.ox, ex), hx = std::max(p.ox, ex);
  float ly = std::min(p.oy, ey), hy = std::max(p.oy, ey);
  p.x0 = static_cast<int>(std::ceil(lx - 0.5f));
  p.x1 = static_cast<int>(std::ceil(hx - 0.5f));
  p.y0 = static_cast<int>(std::ceil(ly - 0.5f));
  p.y1 = static_cast<int>(std::ceil(hy - 0.5f));
  return p;
}

// Whether the texel under screen pixel (px, py) is solid (alpha >= 128).
bool SolidAt(const Placed& p, int px, int py) {
  const int tx = static_cast<int>(std::floor((static_cast<float>(px) + 0.5f - p.ox) / p.sx));
  const int ty = static_cast<int>(std::floor((static_cast<float>(py) + 0.5f - p.oy) / p.sy));
  if (tx < 0 || ty < 0 || tx >= p.img->cellWidth || ty >= p.img->cellHeight) return false;
  return p.cell->solidAt(tx, ty);
}

}  // namespace

bool ImagesCollide(const TImage& image1, int x1, int y1, int frame1, const TImage& image2, int x2,
                   int y2, int frame2) {
  if (!nr::ValidFrame(image1, frame1) || !nr::ValidFrame(image2, frame2)) return false;
  const nr::State& s = S();
  if (s.scaleX == 0 || s.scaleY == 0) return false;
  const Placed a = Place(image1, frame1, x1, y1, s.scaleX, s.scaleY);
  const Placed b = Place(image2, frame2, x2, y2, s.scaleX, s.scaleY);
  const int x0 = std::max(a.x0, b.x0), xe = std::min(a.x1, b.x1);
  const int y0 = std::max(a.y0, b.y0), ye = std::min(a.y1, b.y1);
  for (int py = y0; py < ye; ++py)
    for (int px = x0; px < xe; ++px)
      if (SolidAt(a, px, py) && SolidAt(b, px, py)) return true;
  return false;
}
