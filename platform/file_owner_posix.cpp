// Whether a file can be changed by the running user alone, on POSIX: its owner and mode bits, and
// those of the folder holding it.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/process.h"

namespace platform {

namespace {

// Gives the permission bits in octal, with setuid, setgid and sticky included: mode 0100644 gives
// "644", and 041777 gives "1777".
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string WhyOthersMayChange(const std::string& path) {
  // realpath resolves every link, so the owner and folder checked below are those of the real
  // file.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real)
    return path + " ist nicht lesbar: " + strerror(errno);
  const std::string file = real.get();
  struct stat status {};
  if (stat(file.c_str(), &status) != 0)
    return file + " ist nicht lesbar: " + strerror(errno);
  const uid_t user = geteuid();
  if (status.st_uid != user)
    return file + " gehört nicht Ihnen (Eigentümer " + std::to_string(status.st_uid) + ")";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return file + " dürfen auch andere ändern (Rechte " + Mode(status.st_mode) + ")";

  // A file directly under the root, such as /x, has its slash at 0, so it is checked against the
  // folder /.
  const size_t slash = file.rfind('/');
  const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  if (stat(folder.c_str(), &status) != 0)
    return folder + " ist nicht lesbar: " + strerror(errno);
  // The folder may belong to the user or to root (uid 0).
  if (status.st_uid != user && status.st_uid != 0)
    return "der Ordner " + folder + " gehört nicht Ihnen (Eigentümer " +
           std::to_string(status.st_uid) + ")";
  // A folder that others may write is accepted only with the sticky bit set, which stops others
  // from removing or renaming the user's file.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
    return "im Ordner " + folder + " dürfen auch andere Dateien ersetzen (Rechte " +
           Mode(status.st_mode) + ")";
  // An empty text means no reason was found.
  return std::string();
}

}  // namespace platform
