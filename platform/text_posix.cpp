// On POSIX hosts the program writes its files in UTF-8, the encoding of its own texts.
#include "platform/text.h"

namespace platform {

bool CodePageIsUtf8() {
  return true;
}

bool CodePageFromUtf8(std::string_view utf8, std::string& out) {
  out.assign(utf8);
  return true;
}

std::string Utf8FromCodePage(std::string_view text) {
  return std::string(text);
}

}  // namespace platform
