/*
 * Scans /proc/self/mountinfo line by line. For each line it reads the mount id and the device
 * numbers, and takes the type as the first word after the " - " separator. Each entry goes to the
 * caller's predicate until one matches. Lines that do not parse are skipped, and a file that
 * cannot be opened yields no lines, so the result is false.
 */
#include "platform/mount_table_posix.h"

#include <fstream>
#include <sstream>

namespace platform {

bool FindMount(const std::function<bool(const MountEntry&)>& wanted, MountEntry& found) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::istringstream fields(line);
    MountEntry entry;
    std::string parent;
    char colon = 0;
    if (!(fields >> entry.id >> parent >> entry.major >> colon >> entry.minor) || colon != ':')
      continue;
    const size_t separator = line.find(" - ");
    if (separator != std::string::npos) {
      std::istringstream rest(line.substr(separator + 3));
      rest >> entry.type;
    }
    if (wanted(entry)) {
      found = std::move(entry);
      return true;
    }
  }
  return false;
}

}  // namespace platform
