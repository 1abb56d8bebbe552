// The files embedded in the program at build time: the logo of the main window and the
// application icon in three sizes, each the bytes of a PNG file.
#pragma once

#include <cstddef>
#include <span>

namespace resources {

extern const unsigned char kLogoPng[];
extern const std::size_t kLogoPngSize;
extern const unsigned char kIcon16Png[];
extern const std::size_t kIcon16PngSize;
extern const unsigned char kIcon32Png[];
extern const std::size_t kIcon32PngSize;
extern const unsigned char kIcon48Png[];
extern const std::size_t kIcon48PngSize;

inline std::span<const unsigned char> LogoPng() {
  return {kLogoPng, kLogoPngSize};
}

// The application icon, smallest first.
inline std::span<const unsigned char> IconPng(int index) {
  switch (index) {
    case 0:
      return {kIcon16Png, kIcon16PngSize};
    case 1:
      return {kIcon32Png, kIcon32PngSize};
    default:
      return {kIcon48Png, kIcon48PngSize};
  }
}
inline constexpr int kIconCount = 3;

}  // namespace resources
