// Path conventions of the host.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Ends the names of directories in the trees and the base directories of jobs.
inline constexpr char kPathSeparator = '/';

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

// `path` without the separators at its end; the root stays the root ("/", also for "///"). Only
// separators go: a blank is a valid last character of a name.
inline std::string WithoutTrailingSeparators(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == kPathSeparator)
    --end;
  return std::string(path.substr(0, end));
}

}  // namespace platform
