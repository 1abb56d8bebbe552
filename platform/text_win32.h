// The boundary between the program's UTF-8 texts and the UTF-16 of the wide Win32 API; only the
// Windows backend files include it.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Bytes that are not valid UTF-8 become the replacement character U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// A path for the wide file API: separators as backslashes, and a full path of 248 characters or
// more prefixed with "\\?\" (or "\\?\UNC\"), so that it is not cut at 260 characters.
std::wstring WidePath(std::string_view utf8Path);

}  // namespace platform::win32
