// Path conventions of the host.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Ends the names of directories in the trees and the base directories of jobs.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

inline bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && path.back() == kPathSeparator;
}

// `directory` with the path separator at its end (a base directory from a hand-edited job file
// may lack it). An empty text stays empty: it names no directory, and never the root.
inline std::string WithSeparator(std::string_view directory) {
  std::string result(directory);
  if (!result.empty() && !EndsWithSeparator(result))
    result += kPathSeparator;
  return result;
}

// `path` without the separators at its end; the root stays the root ("/", also for "///"; on
// Windows "C:\\" for a drive). Only separators go: a blank is a valid last character of a name.
inline std::string WithoutTrailingSeparators(std::string_view path) {
  size_t keep = 1;
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && path[2] == kPathSeparator)
    keep = 3;
#endif
  size_t end = path.size();
  while (end > keep && path[end - 1] == kPathSeparator)
    --end;
  return std::string(path.substr(0, end));
}

// Whether `path` names its place without a starting folder: "/..." here; on Windows a drive
// path ("C:\\...") or one that starts with a backslash (a share, or the root of the current drive).
// A relative path is taken from a folder that the caller adds in front of it.
inline bool IsAbsolutePath(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && (path[2] == kPathSeparator || path[2] == '/'))
    return true;
  return !path.empty() && (path.front() == kPathSeparator || path.front() == '/');
#else
  return !path.empty() && path.front() == kPathSeparator;
#endif
}

}  // namespace platform
