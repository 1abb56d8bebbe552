// The parameters of the desktop notice's own process: the switch, the seconds and both texts as
// hexadecimal UTF-8, so that no character of a path needs quoting on any command line.
#include <string>
#include <vector>

#include "gui/desktop_notice.h"

namespace gui {

namespace {

std::string Hex(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool FromHex(const std::string& hex, std::string& text) {
  if (hex.size() % 2 != 0)
    return false;
  text.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = DigitValue(hex[i]);
    const int low = DigitValue(hex[i + 1]);
    if (high < 0 || low < 0)
      return false;
    text += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

bool IsNoticeProcess(const std::vector<std::string>& parameters) {
  return !parameters.empty() && parameters[0] == kNoticeSwitch;
}

std::vector<std::string> NoticeProcessParameters(const DesktopNotice& notice, int seconds) {
  return {kNoticeSwitch, std::to_string(seconds), Hex(notice.title), Hex(notice.text)};
}

bool ReadNoticeProcessParameters(const std::vector<std::string>& parameters, DesktopNotice& notice,
                                 int& seconds) {
  if (parameters.size() != 4 || parameters[0] != kNoticeSwitch || parameters[1].empty() ||
      parameters[1].size() > 4 ||
      parameters[1].find_first_not_of("0123456789") != std::string::npos)
    return false;
  seconds = std::stoi(parameters[1]);
  return FromHex(parameters[2], notice.title) && FromHex(parameters[3], notice.text);
}

}  // namespace gui
