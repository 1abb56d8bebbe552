// Exact comparison of two files' contents, block by block from both at once, ending at the first
// difference: a changed file costs what is read up to the change, and equal files are read to
// the end on both sides.
#pragma once

#include <cstddef>

#include "platform/file_system.h"

enum class ContentResult {
  Equal,
  Different,          // a byte differs, or one file ends before the other
  SourceFailed,       // reading the first file failed
  DestinationFailed,  // reading the second file failed
};

// The block read from each file per step: large enough that a changed file on a spinning disk is
// not read in seeks, small enough to stop soon after a change near the start.
inline constexpr size_t kContentBlock = 512 * 1024;

// Compares the contents of `source` and `destination` from their current positions to their ends,
// read through platform::Fs(). Stops at the first block that differs.
ContentResult CompareContents(platform::FileSystem& fs, platform::File& source,
                              platform::File& destination, size_t block = kContentBlock);
