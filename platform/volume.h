// What the volume that holds a directory is like: what its file system keeps of a file's
// modification time, and whether it is a single spinning disk.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class TimeRule {
  Exact,  // to the second or finer, in UTC
  // The FAT family (FAT, exFAT: USB sticks, memory cards): times in 2-second steps or in local
  // time, which shifts by an hour with daylight saving; and no permission bits.
  Coarse,
};

// The rule of the file system that holds `directory`; Exact when it cannot be told.
TimeRule DestinationTimeRule(const std::string& directory);

// For tests: every later DestinationTimeRule answers `rule`; nullopt asks the host again.
void SetTimeRuleOverride(std::optional<TimeRule> rule);

// The host's answer, without the override.
TimeRule HostTimeRule(const std::string& directory);

// True when the directory lies on a single spinning disk, where files written side by side only
// make its head seek to and fro; false when it cannot be told.
bool IsOnSpinningDisk(const std::string& directory);

}  // namespace platform
