// When the dates of a file pair count as the same, so that neither file is read.
#pragma once

#include "engine/file_tree.h"
#include "platform/volume.h"

// The tolerance of a destination with coarse times: a FAT volume keeps a time in 2-second steps,
// rounded either way by the writer.
inline constexpr LocalSeconds kCoarseTolerance = 2;
// A destination that keeps local time shows a file an hour off after a daylight-saving change.
// One hour is the shift of nearly every zone; a wider window would take real changes for equal.
inline constexpr LocalSeconds kDaylightSavingShift = 3600;

// Exact: the same second. Coarse: no more than kCoarseTolerance apart, either as they stand or
// after a shift of one hour either way.
bool SameDate(LocalSeconds source, LocalSeconds destination, platform::TimeRule rule);
