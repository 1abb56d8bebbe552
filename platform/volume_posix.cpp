#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "platform/file_system_types_posix.h"
#include "platform/mount_table_posix.h"
#include "platform/volume.h"

namespace platform {
namespace {

// File system types whose modification times are kept to the nanosecond, and those kept in the
// 100-nanosecond steps of Windows.
constexpr unsigned long kNanosecondTypes[] = {fs_type::kExt4,  fs_type::kXfs,  fs_type::kBtrfs,
                                              fs_type::kTmpfs, fs_type::kF2fs, fs_type::kZfs};
constexpr unsigned long kWindowsStepTypes[] = {fs_type::kNtfs, fs_type::kSmb2, fs_type::kCifs};

// The file system type of the mount that holds the device `device` ("fuse.fusefat", "fuseblk",
// ...); empty when it is not found. A file system in user space has one device per mount, the
// one stat gives.
std::string MountTypeOf(dev_t device) {
  MountEntry entry;
  if (!FindMount([&](const MountEntry& each) { return makedev(each.major, each.minor) == device; },
                 entry))
    return {};
  return entry.type;
}

// A file system in user space that serves a FAT-family volume: "fuse.<name>" or
// "fuseblk.<name>".
bool IsFatInUserSpace(const std::string& type) {
  const size_t dot = type.find('.');
  if (dot == std::string::npos)
    return false;
  const std::string name = type.substr(dot + 1);
  return name == "fusefat" || name == "vfat" || name == "msdos" || name == "exfat" ||
         name == "fat" || name == "exfat-fuse";
}

}  // namespace

TimeRule HostTimeRule(const std::string& directory) {
  struct statfs volume;
  if (statfs(directory.c_str(), &volume) != 0)
    return TimeRule::Exact;
  const auto type = static_cast<unsigned long>(volume.f_type);
  if (type == fs_type::kFat || type == fs_type::kExfat)
    return TimeRule::Coarse;
  if (type == fs_type::kFuse) {
    struct stat st;
    if (stat(directory.c_str(), &st) == 0 && IsFatInUserSpace(MountTypeOf(st.st_dev)))
      return TimeRule::Coarse;
  }
  return TimeRule::Exact;
}

bool HostNamesIgnoreCase(const std::string& directory) {
  return HostTimeRule(directory) == TimeRule::Coarse;
}

bool KeepsAttributes(TimeRule rule) {
  return rule == TimeRule::Exact;
}

int32_t HostDateStep(const std::string& directory) {
  struct statfs volume;
  if (statfs(directory.c_str(), &volume) != 0)
    return 0;
  const auto type = static_cast<unsigned long>(volume.f_type);
  for (unsigned long known : kNanosecondTypes) {
    if (type == known)
      return 1;
  }
  for (unsigned long known : kWindowsStepTypes) {
    if (type == known)
      return 100;
  }
  return 0;  // FUSE (sshfs, ...), NFS, overlays and the rest: learnt by reading back
}

bool IsOnSpinningDisk(const std::string& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0)
    return false;
  // The block device's own queue, or for a partition its disk's; a device mapper or RAID volume
  // reports its own answer (not rotational for most).
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream flag(device + queue);
    int rotational = 0;
    if (flag >> rotational)
      return rotational == 1;
  }
  return false;
}

namespace {

// `directory` with one "/" at its end.
std::string Slashed(const std::string& directory) {
  return !directory.empty() && directory.back() == '/' ? directory : directory + "/";
}

}  // namespace

MountMatch MountMatchByRename(const std::string& one, const std::string& other) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name = ".sicharo-probe-" + std::to_string(getpid()) + "-" +
                             std::to_string(stamp) + "-" + std::to_string(attempt);
    // Two names: the two folders may be one.
    const std::string from = Slashed(one) + name;
    const std::string to = Slashed(other) + name + "-moved";
    const int fd = open(from.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return MountMatch::Unknown;
    }
    close(fd);
    // Never over an entry of that name in `other`.
    int renamed = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
      struct stat st;
      renamed =
          lstat(to.c_str(), &st) == 0 ? (errno = EEXIST, -1) : rename(from.c_str(), to.c_str());
    }
    if (renamed == 0) {
      unlink(to.c_str());
      return MountMatch::Same;
    }
    const int error = errno;
    unlink(from.c_str());
    if (error == EXDEV)
      return MountMatch::Different;
    if (error != EEXIST)
      return MountMatch::Unknown;
  }
  return MountMatch::Unknown;
}

MountMatch HostMountMatch(const std::string& one, const std::string& other) {
#ifdef STATX_MNT_ID
  struct statx first, second;
  if (statx(AT_FDCWD, one.c_str(), 0, STATX_MNT_ID, &first) == 0 &&
      statx(AT_FDCWD, other.c_str(), 0, STATX_MNT_ID, &second) == 0 &&
      (first.stx_mask & STATX_MNT_ID) != 0 && (second.stx_mask & STATX_MNT_ID) != 0) {
    const bool sameDevice =
        first.stx_dev_major == second.stx_dev_major && first.stx_dev_minor == second.stx_dev_minor;
    return sameDevice && first.stx_mnt_id == second.stx_mnt_id ? MountMatch::Same
                                                               : MountMatch::Different;
  }
#endif
  // A kernel that tells no mount id: what a rename between them does is the answer.
  return MountMatchByRename(one, other);
}

}  // namespace platform
