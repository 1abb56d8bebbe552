/*
 * Checks the German progress line that CopyDetailText builds from bytes done, bytes total and
 * seconds left, and SecondsLeft, which estimates the remaining time from the pace so far. Sizes
 * are cut, not rounded, to one decimal in MB, GB or TB.
 */
#include "engine/copy_detail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr int64_t kMB = int64_t{1} << 20;
constexpr int64_t kGB = int64_t{1} << 30;

TEST(CopyDetailTest, EntryBytesAndTimeLeft) {
  struct Case {
    int64_t done, total, secondsLeft;
    const char* text;
  };
  // Fewer than 60 seconds left reads as less than one minute. Otherwise minutes round half up:
  // 3569 s gives 59 Min., and 3570 s (59.5 min) gives 1 Std. A value of -1 leaves out the time
  // part.
  const Case cases[] = {
      {0, 2 * kMB, -1, "f – 0,0 von 2,0 MB"},
      {1288490188, 4831838208, 125, "f – 1,1 von 4,5 GB, noch etwa 2 Min."},  // cut, not rounded
      {kGB - 1, kGB, 0, "f – 0,9 von 1,0 GB, noch weniger als 1 Min."},
      {kGB, kGB, 59, "f – 1,0 von 1,0 GB, noch weniger als 1 Min."},
      {300 * kMB, 1023 * kMB, 89, "f – 300,0 von 1023,0 MB, noch etwa 1 Min."},
      {kGB, 2 * kGB, 3569, "f – 1,0 von 2,0 GB, noch etwa 59 Min."},
      {kGB, 2 * kGB, 3570, "f – 1,0 von 2,0 GB, noch etwa 1 Std."},
      {kGB, 2 * kGB, 5400, "f – 1,0 von 2,0 GB, noch etwa 1 Std. 30 Min."},
      {3 * 1024 * kGB, 5 * 1024 * kGB, 90000, "f – 3,0 von 5,0 TB, noch etwa 25 Std."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CopyDetailText("f", c.done, c.total, c.secondsLeft), c.text) << c.text;
}

TEST(CopyDetailTest, TimeLeftAtThePaceSoFarOnceASecondHasPassed) {
  // 1 GB in 10 s leaves 2 GB, which takes 20 s at that pace.
  EXPECT_EQ(SecondsLeft(kGB, 3 * kGB, 10'000), 20);
  EXPECT_EQ(SecondsLeft(kGB, kGB, 10'000), 0);
  EXPECT_EQ(SecondsLeft(kGB, 3 * kGB, 999), -1);  // too early to tell
  EXPECT_EQ(SecondsLeft(0, 3 * kGB, 10'000), -1);
  // Sizes times milliseconds past 64 bits; a year at most.
  EXPECT_EQ(SecondsLeft(kGB, int64_t{1} << 44, 600'000), 16383 * int64_t{600});
  EXPECT_EQ(SecondsLeft(1, int64_t{1} << 60, 1000), 365 * 24 * 3600);
}

}  // namespace
