// The command line as one text, split into items.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/windowless_start.h"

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

// The windowless starter passes on everything after its own name as it stands, so that the
// program splits the arguments exactly as the task wrote them.
TEST(CommandLineSplitTest, TheStarterPassesOnTheRestAfterItsOwnName) {
  const struct {
    std::wstring_view line;
    std::wstring_view rest;
  } cases[] = {
      {L"\"C:\\Program Files\\Sicharo\\sicharow.exe\" /s /z /f \"D:\\a b\\x.ini\"",
       L"/s /z /f \"D:\\a b\\x.ini\""},
      {L"sicharow.exe  \t /s  /f  x.ini ", L"/s  /f  x.ini "},
      {L"sicharow.exe\t/s", L"/s"},
      {L"\"C:\\a b\\sicharow.exe\"/s", L"/s"},
      {L"\"C:\\a b\\sicharow.exe\"", L""},
      {L"\"C:\\open end /s", L""},
      {L"sicharow.exe", L""},
      {L"", L""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::ArgumentsAfterProgramName(cases[i].line), cases[i].rest);
  }
}

}  // namespace
