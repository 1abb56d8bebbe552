/*
 * Decodes PNG bytes into an RGBA picture with libpng's simplified API. PngReader frees libpng's
 * state on every return, and any failure or oversized picture yields no image.
 */
#include "ui/png_image.h"

#include <png.h>

#include <cstring>

namespace {

constexpr png_uint_32 kLargestSide = 4096;

// Frees what libpng holds for the picture, on every way out.
class PngReader {
 public:
  PngReader() {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngReader() { png_image_free(&image_); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_image& image() { return image_; }

 private:
  png_image image_;
};

}  // namespace

std::optional<gui::RgbaImage> DecodePng(std::span<const unsigned char> data) {
  if (data.empty())
    return std::nullopt;
  PngReader reader;
  png_image& image = reader.image();
  if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0)
    return std::nullopt;
  // Sides above 4096 pixels are refused, which keeps the pixel buffer to at most 4096 × 4096 × 4
  // bytes, or 64 MiB.
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
      image.height > kLargestSide)
    return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  gui::RgbaImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  // RGBA means four bytes per pixel, so a 110 × 37 logo takes 16,280 bytes.
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0)
    return std::nullopt;
  return result;
}
