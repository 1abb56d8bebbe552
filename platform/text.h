// Texts between the program's UTF-8 and the host's 8-bit code page of text files. Inside the
// program every text is UTF-8; the job file without a byte-order mark, the report logs and
// Error.log are written in the code page: on Windows the system's ANSI code page (Windows-1252 on
// a German or English system), elsewhere UTF-8 itself, where both directions change nothing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True where the code page is UTF-8, so that no conversion is needed.
bool CodePageIsUtf8();

// `utf8` in the code page, into `out`. False when a character has no form there; it then stands
// as "?" in `out`. Bytes that are not valid UTF-8 are taken as the replacement character.
bool CodePageFromUtf8(std::string_view utf8, std::string& out);

// A text in the code page, in UTF-8.
std::string Utf8FromCodePage(std::string_view text);

}  // namespace platform
