// SPDX-License-Identifier: Zlib
#include "platform/codec.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace nr {

std::shared_ptr<PixelBuffer> DecodePng(const uint8_t* data, size_t size, bool masked) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // A header libpng cannot read yields null before any buffer exists.
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  auto buf = std::make_shared<PixelBuffer>();
  buf->width = static_cast<int>(image.width);
  buf->height = static_cast<int>(image.height);
  buf->hadAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Output is forced to 8-bit RGBA, so the buffer holds width * height * 4 bytes and the mask loop
  // steps 4 at a time.
  image.format = PNG_FORMAT_RGBA;
  buf->rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf->rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  // Only pictures that had no alpha are masked. The OR of red, green and blue is 0 only when all
  // three are 0, so just pure black becomes transparent.
  if (masked && !buf->hadAlpha) {
    for (size_t i = 0; i < buf->rgba.size(); i += 4) {
      uint8_t* p = &buf->rgba[i];
      if ((p[0] | p[1] | p[2]) == 0) p[3] = 0;
    }
  }
  return buf;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 lets libpng take width * 4, so rgba must hold width * height * 4 bytes.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

}  // namespace nr
