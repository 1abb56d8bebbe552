/*
 * Formats a date and time by a mask, scanning it from left to right. At each "%" the fields are
 * tried in order, and the first token that follows is replaced by its value in a fixed number of
 * digits. Anything else is copied as it stands, including a "%" that starts no token.
 */
#include "logs/date_mask.h"

namespace {

// Writes exactly `digits` digits and drops the higher ones: 2013 with 2 digits gives "13". A
// negative value is written by its size. `digits` must not exceed 16.
void AppendDigits(std::string& out, int value, int digits) {
  if (value < 0)
    value = -value;
  char buffer[16];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<size_t>(digits));
}

}  // namespace

std::string FormatDateTime(std::string_view mask, const platform::LocalDateTime& time) {
  struct Field {
    std::string_view token;
    int value;
    int digits;
  };
  // The four-digit year comes before the two-digit one so that the longer token wins.
  const Field fields[] = {
      {"yyyy", time.year % 10000, 4}, {"yy", time.year % 100, 2},
      {"mm", time.month, 2},          {"dd", time.day, 2},
      {"hh", time.hour, 2},           {"ii", time.minute, 2},
      {"ss", time.second, 2},
  };
  std::string out;
  out.reserve(mask.size());
  size_t i = 0;
  while (i < mask.size()) {
    bool matched = false;
    if (mask[i] == '%') {
      std::string_view rest = mask.substr(i + 1);
      for (const Field& field : fields) {
        if (rest.starts_with(field.token)) {
          AppendDigits(out, field.value, field.digits);
          // Skips the "%" and the token: 5 places for "%yyyy".
          i += 1 + field.token.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched)
      out += mask[i++];
  }
  return out;
}

std::string FormatNow(std::string_view mask) {
  return FormatDateTime(mask, platform::CurrentLocalTime());
}
