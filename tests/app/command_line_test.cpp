#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, AppliesTheSwitchRules) {
  struct Case {
    std::vector<std::string> parameters;
    CommandLineOptions expected;
  };
  const std::vector<Case> cases = {
      {{}, {"", false, false, ""}},
      {{"/r"}, {"", true, false, ""}},
      {{"/s"}, {"", true, true, ""}},
      {{"/r", "/s"}, {"", true, true, ""}},
      {{"/s", "/r"}, {"", true, true, ""}},
      {{"/R"}, {"", true, false, ""}},
      {{"/S"}, {"", true, true, ""}},
      {{"/f", "/home/anna/Jobs.INI"}, {"/home/anna/Jobs.INI", false, false, ""}},
      {{"/F", "Mixed Case.ini", "/r"}, {"Mixed Case.ini", true, false, ""}},
      {{"/f"}, {"", false, false, ""}},          // last: the default job file
      {{"/f", "/r"}, {"/r", false, false, ""}},  // the item after "/f" is always the file
      {{"/f", "a.ini", "/f", "b.ini"}, {"b.ini", false, false, ""}},
      {{"/f", "a.ini", "/f"}, {"", false, false, ""}},
      {{"/f", "/home/my", "jobs.ini"}, {"/home/my", false, false, ""}},
      {{"/x", "r", "/rs", "-r", "/r ", "", "/s"}, {"", true, true, ""}},
      {{"/f", ""}, {"", false, false, ""}},
      // "--help" and "--version": the first one counts, in any case, never as the file after "/f".
      {{"--help"}, {"", false, false, "--help"}},
      {{"--VERSION", "/r"}, {"", true, false, "--version"}},
      {{"--version", "--help"}, {"", false, false, "--version"}},
      {{"/f", "--help"}, {"--help", false, false, ""}},
      {{"/f", "--help", "--version"}, {"--help", false, false, "--version"}},
      {{"-help", "--help "}, {"", false, false, ""}},
      // "/n": a preview of the run "/r" or "/s" would make; alone it stands for "/n /s".
      {{"/n"}, {"", true, true, "", true}},
      {{"/N", "/r"}, {"", true, false, "", true}},
      {{"/s", "/n"}, {"", true, true, "", true}},
      {{"/f", "/n"}, {"/n", false, false, ""}},
      // "/z": a "/s" run that the schedule started.
      {{"/s", "/Z", "/f", "C:\\a b\\j.ini"}, {"C:\\a b\\j.ini", true, true, "", false, true}},
      {{"/z"}, {"", true, true, "", false, true}},
      {{"/r", "/z"}, {"", true, true, "", false, true}},
      {{"/f", "/z"}, {"/z", false, false, ""}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters)
      shown += "[" + p + "]";
    EXPECT_EQ(ReadCommandLine(c.parameters), c.expected) << shown;
  }
}

}  // namespace
