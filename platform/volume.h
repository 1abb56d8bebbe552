// What the volume that holds a directory is like: what its file system keeps of a file's
// modification time, whether it is a single spinning disk, and whether two directories share one
// mount.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class TimeRule {
  Exact,  // to the second or finer, in UTC
  // The FAT family (FAT, exFAT: USB sticks, memory cards): times in 2-second steps or in local
  // time, which shifts by an hour with daylight saving; and no permission bits.
  Coarse,
};

// The rule of the file system that holds `directory`; Exact when it cannot be told.
TimeRule HostTimeRule(const std::string& directory);

// Whether the file system that holds `directory` takes names regardless of their case: on
// Windows every one, elsewhere the FAT family (FAT, exFAT).
bool HostNamesIgnoreCase(const std::string& directory);

// Whether a volume of that rule keeps a file's attributes: the FAT family keeps no permission
// bits (its own attribute flags, which Windows uses, it keeps).
bool KeepsAttributes(TimeRule rule);

// The finest step, in nanoseconds (1 to 1,000,000,000), in which the file system that holds
// `directory` keeps a modification time, as its type tells; 0 when the type is not one the
// program knows (its step must then be learnt by setting a time and reading it back).
int32_t HostDateStep(const std::string& directory);

// True when the directory lies on a single spinning disk, where files written side by side only
// make its head seek to and fro; false when it cannot be told.
bool IsOnSpinningDisk(const std::string& directory);

// Whether two directories lie on one mount of one file system, where an entry can be renamed
// (and, where the file system has them, hard-linked) from one into the other. Two mounts of one
// file system (a bind mount) share the device number but refuse both across them.
enum class MountMatch {
  Same,
  Different,
  Unknown,  // it could not be told
};

// The host's answer for the existing directories `one` and `other` (links followed): on Linux by
// the mount ids, on a kernel that tells none by renaming a probe file from one into the other; on
// Windows by the volume serial numbers.
MountMatch HostMountMatch(const std::string& one, const std::string& other);

// The probe alone: a new file made in `one` is renamed into `other` and removed again.
MountMatch MountMatchByRename(const std::string& one, const std::string& other);

}  // namespace platform
