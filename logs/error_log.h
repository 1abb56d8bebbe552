// The program-wide error log "Error.log" in the current directory: one line of fixed-width columns
// per call, after a short header in a file that is still empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The error log's file name, in the current directory.
inline constexpr const char* kErrorLogName = "Error.log";

// Appends one line: date and time, the file name of `originPath` without its extension, `number`,
// `context`, `code` and `message`. Nothing is written when the file cannot be opened or another
// process holds it locked; false then, and nothing else is said.
bool WriteErrorLog(std::string_view context, std::string_view message, std::string_view originPath,
                   int32_t number, int32_t code);

// The error log's full path, for telling the user where to look: the current directory's real
// path with the file name; the name alone when that path cannot be told.
std::string ErrorLogPath();

// The line that WriteErrorLog appends, without its CR LF, for the given date and time text.
std::string FormatErrorLogLine(std::string_view dateTime, std::string_view context,
                               std::string_view message, std::string_view originPath,
                               int32_t number, int32_t code);

// The file name of `path` (after the last "/" or "\") without its extension (the last "." and
// what follows it).
std::string BaseNameWithoutExtension(std::string_view path);
