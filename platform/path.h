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

}  // namespace platform
