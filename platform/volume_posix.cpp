#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

#include "platform/volume.h"

namespace platform {
namespace {

constexpr unsigned long kMsdosMagic = 0x4d44;  // FAT12/16/32 (vfat, msdos)
constexpr unsigned long kExfatMagic = 0x2011bab0;
constexpr unsigned long kFuseMagic = 0x65735546;

// The file system type of the mount that holds the device `device`, as /proc/self/mountinfo
// names it ("fuse.fusefat", "fuseblk", ...); empty when it is not found.
std::string MountTypeOf(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(mounts, line);) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted)
      continue;
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos)
      return {};
    std::istringstream rest(line.substr(separator + 3));
    std::string type;
    rest >> type;
    return type;
  }
  return {};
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
  if (type == kMsdosMagic || type == kExfatMagic)
    return TimeRule::Coarse;
  if (type == kFuseMagic) {
    struct stat st;
    if (stat(directory.c_str(), &st) == 0 && IsFatInUserSpace(MountTypeOf(st.st_dev)))
      return TimeRule::Coarse;
  }
  return TimeRule::Exact;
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

}  // namespace platform
