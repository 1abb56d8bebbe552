/*
 * Reads the local time and its UTC offset through localtime_r; when that fails, the time keeps
 * LocalDateTime's defaults and the offset is 0.
 */
#include <time.h>

#include "platform/clock.h"

namespace platform {

LocalDateTime CurrentLocalTime() {
  time_t now = time(nullptr);
  struct tm local;
  LocalDateTime result;
  if (localtime_r(&now, &local) == nullptr)
    return result;
  // tm_year counts years from 1900, and tm_mon counts months from 0.
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  return result;
}

int64_t CurrentUtcOffsetSeconds() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr)
    return 0;
  return static_cast<int64_t>(local.tm_gmtoff);
}

}  // namespace platform
