// Numbers in texts the program writes itself (times, counts, names of version folders): digits
// only, no sign and no blank.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The digits of `text` as a number; false for an empty text, anything but the digits 0 to 9, or
// more than 18 of them.
inline bool ReadDecimalDigits(std::string_view text, int64_t& number) {
  if (text.empty() || text.size() > 18)
    return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

}  // namespace platform
