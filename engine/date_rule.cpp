#include "engine/date_rule.h"

#include <string>

namespace {

LocalSeconds Distance(LocalSeconds a, LocalSeconds b) {
  return a > b ? a - b : b - a;
}

// The time given to the temporary file that learns a step: an even second (a 2-second step keeps
// it), with a digit in each place below the second.
constexpr int64_t kProbeSeconds = 1'600'000'000;
constexpr int32_t kProbeNanoseconds = 123'456'789;

}  // namespace

bool SameDate(FileDate source, FileDate destination, platform::TimeRule rule, int32_t step) {
  if (rule == platform::TimeRule::Exact) {
    if (step <= 0 || step > kWholeSecond)
      step = kWholeSecond;
    return source.seconds == destination.seconds &&
           source.nanoseconds / step == destination.nanoseconds / step;
  }
  const LocalSeconds apart = Distance(source.seconds, destination.seconds);
  return apart <= kCoarseTolerance || Distance(apart, kDaylightSavingShift) <= kCoarseTolerance;
}

int32_t LearnDateStep(platform::FileSystem& fs, DestinationWrites& writes,
                      platform::Directory& directory) {
  if (!directory.IsOpen())
    return kWholeSecond;
  const std::string name = std::string(kTemporaryPrefix) + "date-step";
  writes.Note(directory);
  platform::File probe = fs.CreateIn(directory, name, platform::FileAttributes::OwnerOnly());
  if (!probe.IsOpen() && probe.Why().nameTaken && fs.UnlinkIn(directory, name))
    probe = fs.CreateIn(directory, name, platform::FileAttributes::OwnerOnly());
  if (!probe.IsOpen())
    return kWholeSecond;
  platform::FileStatus status;
  const bool read = fs.SetModified(probe, kProbeSeconds, kProbeNanoseconds) && fs.Close(probe) &&
                    fs.StatusIn(directory, name, status);
  // What cannot be removed now has the temporary prefix: the next scan removes it.
  static_cast<void>(fs.Close(probe));
  static_cast<void>(fs.UnlinkIn(directory, name));
  if (!read || status.modifiedSeconds != kProbeSeconds)
    return kWholeSecond;
  for (int32_t step = 1; step < kWholeSecond; step *= 10) {
    if (status.modifiedNanoseconds == kProbeNanoseconds / step * step)
      return step;
  }
  return kWholeSecond;
}
