/*
 * Builds and reads the names of run folders, "YYYY-MM-DD HHMMSS" with an optional "-N" clash
 * suffix. RunFolderName formats the start time, and ReadRunFolderName accepts only names of that
 * exact shape and range.
 */
#include "engine/version_names.h"

#include <cstdint>
#include <cstdio>

#include "platform/decimal_digits.h"

namespace {

// `count` decimal digits at `at` of `text`, read into `value`.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
  int64_t number = 0;
  // A field that would reach past the end of the text fails before any digit is read.
  if (at + count > text.size() || !platform::ReadDecimalDigits(text.substr(at, count), number))
    return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

std::string RunFolderName(const platform::LocalDateTime& start, int clash) {
  // snprintf truncates rather than overflows if a field is wider than expected.
  char name[48];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d%02d%02d", start.year, start.month,
                start.day, start.hour, start.minute, start.second);
  std::string folder(name);
  // Clash 1 or less adds nothing; clash 3 gives "2024-05-01 120000-3".
  if (clash > 1) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "text" + string&&.
    folder += '-';
    folder += std::to_string(clash);
  }
  return folder;
}

bool ReadRunFolderName(std::string_view name, platform::LocalDateTime& start) {
  // "YYYY-MM-DD HHMMSS" is 17 characters.
  constexpr size_t kLength = 17;
  if (name.size() < kLength || name[4] != '-' || name[7] != '-' || name[10] != ' ')
    return false;
  platform::LocalDateTime read;
  if (!ReadDigits(name, 0, 4, read.year) || !ReadDigits(name, 5, 2, read.month) ||
      !ReadDigits(name, 8, 2, read.day) || !ReadDigits(name, 11, 2, read.hour) ||
      !ReadDigits(name, 13, 2, read.minute) || !ReadDigits(name, 15, 2, read.second))
    return false;
  // Seconds up to 60 are accepted, and the day is not checked against the month.
  if (read.month < 1 || read.month > 12 || read.day < 1 || read.day > 31 || read.hour > 23 ||
      read.minute > 59 || read.second > 60)
    return false;
  if (name.size() > kLength) {
    // "-N" with N from 2 on, without leading zeros.
    std::string_view clash = name.substr(kLength);
    // At most nine digits, so the number fits an int; "-0…" and "-1" are refused.
    if (clash.size() < 2 || clash[0] != '-' || clash[1] < '1' || clash[1] > '9' ||
        clash.size() > 10)
      return false;
    int number = 0;
    if (!ReadDigits(clash, 1, clash.size() - 1, number) || number < 2)
      return false;
  }
  // `start` is written only after every check has passed.
  start = read;
  return true;
}
