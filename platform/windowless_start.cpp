/*
 * Returns the arguments of a Windows command line as written, after the program name, quoted or
 * not, and the blanks that follow it.
 */
#include "platform/windowless_start.h"

namespace platform {

std::wstring_view ArgumentsAfterProgramName(std::wstring_view commandLine) {
  size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    const size_t close = commandLine.find(L'"', 1);
    // An unclosed quote leaves no arguments.
    at = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    at = commandLine.find_first_of(L" \t");
    if (at == std::wstring_view::npos)
      at = commandLine.size();
  }
  while (at < commandLine.size() && (commandLine[at] == L' ' || commandLine[at] == L'\t'))
    ++at;
  return commandLine.substr(at);
}

}  // namespace platform
