#include "ui/png_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/embedded.h"

namespace {

std::vector<unsigned char> Bytes(std::span<const unsigned char> data) {
  return {data.begin(), data.end()};
}

TEST(PngImageTest, EmbeddedLogoIsAnRgbaPictureOf110By37) {
  const std::vector<unsigned char> file = Bytes(resources::LogoPng());
  ASSERT_GT(file.size(), 33u);
  // The header: 8 bits per sample, colour type 6 (RGBA), not interlaced.
  EXPECT_EQ(file[24], 8);
  EXPECT_EQ(file[25], 6);
  EXPECT_EQ(file[28], 0);

  auto logo = DecodePng(file);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 110);
  EXPECT_EQ(logo->height, 37);
  ASSERT_EQ(logo->pixels.size(), 110u * 37u * 4u);
  // It has transparent and opaque parts, to be drawn over the window background.
  bool transparent = false, opaque = false;
  for (size_t i = 3; i < logo->pixels.size(); i += 4) {
    transparent = transparent || logo->pixels[i] == 0;
    opaque = opaque || logo->pixels[i] == 255;
  }
  EXPECT_TRUE(transparent);
  EXPECT_TRUE(opaque);
}

TEST(PngImageTest, EmbeddedIconComesInThreeSizes) {
  const int sizes[] = {16, 32, 48};
  for (int i = 0; i < resources::kIconCount; ++i) {
    auto icon = DecodePng(resources::IconPng(i));
    ASSERT_TRUE(icon) << i;
    EXPECT_EQ(icon->width, sizes[i]);
    EXPECT_EQ(icon->height, sizes[i]);
  }
}

TEST(PngImageTest, DamagedFilesDoNotDecode) {
  const std::vector<unsigned char> good = Bytes(resources::LogoPng());
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}});
  cases.push_back({"signature only", {good.begin(), good.begin() + 8}});
  cases.push_back({"header only", {good.begin(), good.begin() + 33}});
  cases.push_back({"cut in the picture data", {good.begin(), good.begin() + good.size() / 2}});
  {
    std::vector<unsigned char> header = good;
    header[20] ^= 0xFF;  // the width, so the header's checksum no longer fits
    cases.push_back({"header checksum", header});
  }
  {
    std::vector<unsigned char> data = good;
    data[good.size() / 2] ^= 0x55;  // inside the compressed picture data
    cases.push_back({"picture data changed", data});
  }
  {
    std::vector<unsigned char> huge = good;
    huge[16] = 0x7F;  // a width of about two billion pixels (checksum left wrong as well)
    cases.push_back({"absurd width", huge});
  }
  for (const Case& c : cases)
    EXPECT_FALSE(DecodePng(c.bytes)) << c.name;
}

}  // namespace
