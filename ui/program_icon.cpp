/*
 * Decodes each embedded icon PNG once, on the first call, keeping those that decode and skipping
 * any that fail.
 */
#include "ui/program_icon.h"

#include "res/embedded.h"
#include "ui/png_image.h"

const std::vector<gui::RgbaImage>& ProgramIcon() {
  static const std::vector<gui::RgbaImage> sizes = [] {
    std::vector<gui::RgbaImage> decoded;
    for (int i = 0; i < resources::kIconCount; ++i) {
      if (auto image = DecodePng(resources::IconPng(i)))
        decoded.push_back(std::move(*image));
    }
    return decoded;
  }();
  return sizes;
}
