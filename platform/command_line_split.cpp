// Splitting a command line given as one text into its items.
#include "platform/process.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const char stop = line[i] == '"' ? '"' : ' ';
    const size_t start = line[i] == '"' ? i + 1 : i;
    size_t end = line.find(stop, start);
    if (end == std::string_view::npos)
      end = line.size();
    items.emplace_back(line.substr(start, end - start));
    // After a closing quote the next item starts at once, space or not.
    i = stop == '"' && end < line.size() ? end + 1 : end;
  }
  return items;
}

}  // namespace platform
