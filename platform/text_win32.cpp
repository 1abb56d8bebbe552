// UTF-8 <-> UTF-16 for the wide API, and UTF-8 <-> the ANSI code page for the text files.
#include <windows.h>

#include <climits>

#include "platform/text.h"
#include "platform/text_win32.h"

namespace platform {

namespace win32 {

// Two passes: the first call, with no buffer, returns the length in UTF-16 units, and the second
// fills the string; sizes above INT_MAX return empty because the API counts in int.
std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX)
    return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  // A failed sizing call returns 0, and the result is then empty.
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX)
    return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring WidePath(std::string_view utf8Path) {
  std::wstring path = WideFromUtf8(utf8Path);
  for (wchar_t& c : path) {
    if (c == L'/')
      c = L'\\';
  }
  // For example, a 300-character "D:\backup\..." becomes "\\?\D:\backup\..." and
  // "\\server\share\..." becomes "\\?\UNC\server\share\..."; shorter paths and ones that already
  // carry a device prefix pass unchanged.
  constexpr size_t kPlainLimit = 248;  // CreateDirectory's limit lies below MAX_PATH
  if (path.size() < kPlainLimit || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
    return path;
  if (path.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + path.substr(2);
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
    return L"\\\\?\\" + path;
  return path;  // a relative path cannot take the prefix
}

}  // namespace win32

bool CodePageIsUtf8() {
  // GetACP gives the system's ANSI code page, which is CP_UTF8 only where the system uses UTF-8
  // for it.
  return GetACP() == CP_UTF8;
}

bool CodePageFromUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  const std::wstring wide = win32::WideFromUtf8(utf8);
  // Empty input, or input beyond INT_MAX bytes, leaves `out` empty and reports success.
  if (wide.empty())
    return true;
  const UINT codePage = GetACP();
  const int size = static_cast<int>(wide.size());
  // A UTF-8 code page still goes through UTF-16, so invalid bytes come out as U+FFFD.
  if (codePage == CP_UTF8) {
    out = win32::Utf8FromWide(wide);
    return true;
  }
  // No best fit: an "Ä" that the code page lacks must not come out as a plain "A", which would
  // name another file.
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, &usedDefault);
  // A failed sizing pass returns false with `out` empty.
  if (length <= 0)
    return false;
  out.assign(static_cast<size_t>(length), '\0');
  // Reset so that only the filling pass decides whether a "?" stood in for a character.
  usedDefault = FALSE;
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), length, "?",
                      &usedDefault);
  return !usedDefault;
}

std::string Utf8FromCodePage(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX)
    return std::string();
  const UINT codePage = GetACP();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  // A failed sizing pass yields an empty string, as empty input does.
  if (length <= 0)
    return std::string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return win32::Utf8FromWide(wide);
}

}  // namespace platform
