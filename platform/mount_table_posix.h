// The kernel's table of the mounts this process sees (/proc/self/mountinfo), read by the look at
// a destination's lock and by the date rule of a file system in user space.
#pragma once

#include <functional>
#include <string>

namespace platform {

// One line of the table.
struct MountEntry {
  std::string id;                 // the mount's number, as /proc/self/fdinfo names it ("mnt_id")
  unsigned major = 0, minor = 0;  // the device of the mounted file system's super block
  std::string type;               // "ext4", "btrfs", "fuse.sshfs", "fuseblk", ...
};

// The first mount of the table for which `wanted` is true; false when there is none, or the table
// cannot be read.
bool FindMount(const std::function<bool(const MountEntry&)>& wanted, MountEntry& found);

}  // namespace platform
