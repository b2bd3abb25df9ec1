// SPDX-License-Identifier: Zlib
#include "platform/sdl/presenter.h"

namespace nr {

Letterbox FitPicture(int drawableWidth, int drawableHeight, int pictureWidth, int pictureHeight) {
  Letterbox box;
  if (drawableWidth <= 0 || drawableHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
    return box;
  // Compare the two scales exactly, in integers.
  if (int64_t{drawableWidth} * pictureHeight <= int64_t{drawableHeight} * pictureWidth) {
    box.width = drawableWidth;
    // Adding half the divisor rounds to the nearest pixel instead of down.
    box.height = static_cast<int>((int64_t{drawableWidth} * pictureHeight + pictureWidth / 2) /
                                  pictureWidth);
  } else {
    box.height = drawableHeight;
    box.width = static_cast<int>((int64_t{drawableHeight} * pictureWidth + pictureHeight / 2) /
                                 pictureHeight);
  }
  box.x = (drawableWidth - box.width) / 2;
  box.y = (drawableHeight - box.height) / 2;
  return box;
}

}  // namespace nr
