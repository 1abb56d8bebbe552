// The local clock.
#pragma once

#include <cstdint>

namespace platform {

struct LocalDateTime {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// The local wall-clock time now.
LocalDateTime CurrentLocalTime();

// The offset of local time from UTC in effect now, in seconds (east of Greenwich positive).
int64_t CurrentUtcOffsetSeconds();

}  // namespace platform
