/*
 * Builds the second status line for a large copy and estimates the time left. CopyDetailText picks
 * the unit from `total` alone, shows both byte counts in it through InUnit, and appends
 * TimeLeftText only when the caller passes a non-negative estimate, which SecondsLeft gives once
 * at least a second has passed and some bytes are done.
 */
#include "engine/copy_detail.h"

namespace {

// `bytes` in `unit`, cut to one decimal, with a decimal comma.
std::string InUnit(int64_t bytes, int64_t unit) {
  if (bytes < 0)
    bytes = 0;
  // Divides before multiplying, so `bytes * 10` is never formed. For example, 1,300,000 bytes in
  // units of 1,048,576 give 1 * 10 + 251,424 * 10 / 1,048,576 = 12 tenths, shown as "1,2".
  const int64_t tenths = bytes / unit * 10 + bytes % unit * 10 / unit;
  std::string text = std::to_string(tenths / 10);
  text.append(",").append(std::to_string(tenths % 10));
  return text;
}

std::string TimeLeftText(int64_t seconds) {
  if (seconds < 60)
    return "noch weniger als 1 Min.";
  // Rounds to the nearest minute: 89 seconds give 1, 90 seconds give 2.
  const int64_t minutes = (seconds + 30) / 60;
  std::string text = "noch etwa ";
  if (minutes < 60)
    return text.append(std::to_string(minutes)).append(" Min.");
  text.append(std::to_string(minutes / 60)).append(" Std.");
  if (minutes % 60 != 0)
    text.append(" ").append(std::to_string(minutes % 60)).append(" Min.");
  return text;
}

}  // namespace

std::string CopyDetailText(std::string_view path, int64_t done, int64_t total,
                           int64_t secondsLeft) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  int64_t unit = 1024;
  int index = 0;
  // Stops at the first unit in which `total` is under 1024, but never goes past TB. For example, 5
  // GiB moves from KB to MB to GB.
  while (index < 3 && total / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  std::string text(path);
  text.append(" – ").append(InUnit(done, unit)).append(" von ").append(InUnit(total, unit));
  text.append(" ").append(kUnits[index]);
  if (secondsLeft >= 0)
    text.append(", ").append(TimeLeftText(secondsLeft));
  return text;
}

int64_t SecondsLeft(int64_t done, int64_t total, int64_t elapsedMilliseconds) {
  if (done <= 0 || elapsedMilliseconds < 1000)
    return -1;
  // A `done` beyond `total` counts as nothing left, not as a negative time.
  const int64_t left = total > done ? total - done : 0;
  // As doubles: sizes times milliseconds pass 64 bits. Capped at a year, which says enough.
  const double seconds = static_cast<double>(left) / static_cast<double>(done) *
                         static_cast<double>(elapsedMilliseconds) / 1000.0;
  constexpr double kYear = 365.0 * 24 * 3600;
  return static_cast<int64_t>(seconds < kYear ? seconds : kYear);
}
