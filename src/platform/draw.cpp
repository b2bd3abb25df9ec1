// SPDX-License-Identifier: Zlib
// The drawing state (blend, alpha, scale, handles) and the frame's draw
// records: every DrawImage becomes one DrawCmd for the backend to render.
#include <algorithm>
#include <cmath>

#include "platform/front_end.h"

using nr::S;

void Cls() { S().commands.push_back(nr::DrawCmd{}); }

void DrawImage(const TImage& image, float x, float y, int frame) {
  if (!nr::ValidFrame(image, frame)) return;
  nr::State& s = S();
  nr::DrawCmd c;
  c.image = image.get();
  c.frame = frame;
  c.x = x;
  c.y = y;
  c.blend = s.blend;
  c.alpha = s.alpha;
  c.scaleX = s.scaleX;
  c.scaleY = s.scaleY;
  c.handleX = image->handleX;
  c.handleY = image->handleY;
  if (s.trace) s.trace->draw(s.frames, c);
  s.commands.push_back(c);
}

void SetBlend(int mode) {
  if (mode >= MASKBLEND && mode <= SHADEBLEND) S().blend = mode;
}

void SetAlpha(float alpha) { S().alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f); }

void SetScale(float scaleX, float scaleY) {
  S().scaleX = scaleX;
  S().scaleY = scaleY;
}

void SetImageHandle(const TImage& image, float x, float y) {
  if (!image) return;
  image->handleX = x;
  image->handleY = y;
}

int ImageWidth(const TImage& image) { return image ? image->cellWidth : 0; }
int ImageHeight(const TImage& image) { return image ? image->cellHeight : 0; }
