// The local clock on Windows.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

LocalDateTime CurrentLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalDateTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  return result;
}

int64_t CurrentUtcOffsetSeconds() {
  // The bias that FileTimeToLocalFileTime applies now, the one with which a file's last-write time
  // becomes a local time: a date that is set and read back under one bias gives the same value.
  FILETIME utc;
  FILETIME local;
  GetSystemTimeAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local))
    return 0;
  auto ticks = [](const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
  };
  constexpr int64_t kTicksPerSecond = 10'000'000;  // file times count 100 ns steps
  return (ticks(local) - ticks(utc)) / kTicksPerSecond;
}

}  // namespace platform
