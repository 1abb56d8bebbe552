// Path conventions of the host.
#pragma once

#include <string>
#include <string_view>

#include "platform/ascii.h"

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

// `path` spelled as the host compares names, for telling by the spelling alone whether two paths
// name the same place: on Windows "/" counts as "\\" and letters regardless of their ASCII case;
// a run of separators inside the path counts as one (a leading pair, a share's "\\\\", stays);
// it ends in a separator. Links, "." and ".." are not resolved.
inline std::string ComparablePath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 1);
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
#ifdef _WIN32
    c = c == '/' ? kPathSeparator : LowerAscii(c);
#endif
    if (c == kPathSeparator && i >= 2 && out.back() == kPathSeparator)
      continue;
    out += c;
  }
  return WithSeparator(out);
}

// Whether `path` names `base` itself or a place inside it, compared as ComparablePath spells
// both: "/a/b" lies inside "/a/", "/ab/" does not. An empty path or base names no place: false.
inline bool IsSameOrInside(std::string_view path, std::string_view base) {
  if (path.empty() || base.empty())
    return false;
  return ComparablePath(path).starts_with(ComparablePath(base));
}

}  // namespace platform
