// Dates in the logs: masks of two-digit fields.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

// The report log's date and time, as in 05.03.2013 18:07:09.
inline constexpr std::string_view kReportDateMask = "%dd.%mm.%yyyy %hh:%ii:%ss";
// The error log's date and time, as in 13-03-05 18:07:09.
inline constexpr std::string_view kErrorLogDateMask = "%yy-%mm-%dd %hh:%ii:%ss";

// Formats `time` by `mask`: %dd day, %mm month, %yyyy year in four digits, %yy year modulo 100,
// %hh hour 00..23, %ii minute, %ss second, each field with leading zeros; everything else is
// copied as it stands.
std::string FormatDateTime(std::string_view mask, const platform::LocalDateTime& time);

// The local time now, formatted by `mask`.
std::string FormatNow(std::string_view mask);
