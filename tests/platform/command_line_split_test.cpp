// The command line as one text, split into items.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

TEST(CommandLineSplitTest, SpacesSeparateAndQuotesEnclose) {
  struct Case {
    const char* line;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"sicharo.exe", {"sicharo.exe"}},
      {"sicharo.exe  /s   /f jobs.ini   ", {"sicharo.exe", "/s", "/f", "jobs.ini"}},
      // A tab is no separator.
      {"a\tb c", {"a\tb", "c"}},
      // A quoted item keeps its spaces and loses its quotes; a backslash before the closing quote
      // is a plain character, as at the end of a folder.
      {"\"C:\\Program Files\\Sicharo\\sicharo.exe\" /f \"D:\\Meine Daten\\\" /r",
       {"C:\\Program Files\\Sicharo\\sicharo.exe", "/f", "D:\\Meine Daten\\", "/r"}},
      // The character after the closing quote starts the next item.
      {"\"a\"b", {"a", "b"}},
      {"\"a\"\"b\"", {"a", "b"}},
      // Two quotes in a row form an empty item; a quote without its partner runs to the end.
      {"x \"\" y", {"x", "", "y"}},
      {"x \"open end", {"x", "open end"}},
      // Quotes inside another item belong to it.
      {"a\"b\"c d", {"a\"b\"c", "d"}},
      {"/f Jobs\\Müller.ini", {"/f", "Jobs\\Müller.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.items);
  }
}

}  // namespace
