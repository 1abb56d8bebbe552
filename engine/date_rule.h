// When the dates of a file pair count as the same, so that neither file is read; and the step in
// which a destination keeps its dates.
#pragma once

#include <cstdint>

#include "engine/destination_writes.h"
#include "engine/file_tree.h"
#include "platform/file_system.h"
#include "platform/volume.h"

// The tolerance of a destination with coarse times: a FAT volume keeps a time in 2-second steps,
// rounded either way by the writer.
inline constexpr LocalSeconds kCoarseTolerance = 2;
// A destination that keeps local time shows a file an hour off after a daylight-saving change.
// One hour is the shift of nearly every zone; a wider window would take real changes for equal.
inline constexpr LocalSeconds kDaylightSavingShift = 3600;

// A step of whole seconds, in nanoseconds: what a file system keeps when nothing finer is known.
inline constexpr int32_t kWholeSecond = 1'000'000'000;

// A file's modification time as the trees hold it.
struct FileDate {
  LocalSeconds seconds = 0;
  int32_t nanoseconds = 0;
};

inline FileDate DateOf(const TreeNode& node) {
  return FileDate{node.Date, node.DateNanoseconds};
}

// Exact: the same moment once both times are cut down to a multiple of `step` nanoseconds, the
// step in which the destination keeps its times (a power of ten from 1 to kWholeSecond). The
// source's own times are already multiples of its step, so this compares at the coarser of the
// two steps: a copy's date, cut down by its destination, always compares equal to its source's.
// Coarse: the seconds no more than kCoarseTolerance apart, either as they stand or after a shift
// of one hour either way.
bool SameDate(FileDate source, FileDate destination, platform::TimeRule rule, int32_t step);

// The step in which the file system of the open directory `directory` keeps modification times,
// learnt by giving a temporary file there a time with nine digits below the second and reading
// it back (a write noted in `writes`). kWholeSecond when that cannot be done or the time comes back
// otherwise than cut down to a step: a step is never assumed finer than seen.
int32_t LearnDateStep(platform::FileSystem& fs, DestinationWrites& writes,
                      platform::Directory& directory);
