// Opening the window system where there is no display: the program itself, started with the
// display variables removed or pointing at a display that does not answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::Exists;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteFile;

// Environments without a usable display. Without a runtime directory either, as under cron, where
// the toolkit would complain about it.
const std::vector<std::string> kNoDisplay = {
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR",
    // nobody answers there
    "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR DISPLAY=:97",
};

// The offscreen display asked for explicitly.
const char kAskedOffscreen[] =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen";

std::string Command(const std::string& environment, const std::string& arguments) {
  return environment + " timeout 60 " + ShellQuote(SICHARO_BINARY) + " " + arguments;
}

// A clean unattended run prints nothing at all: cron mails every line of output.
TEST(DisplayTest, UnattendedRunWithoutADisplayRunsItsJobsInvisiblyAndSilently) {
  std::vector<std::string> environments = kNoDisplay;
  environments.push_back(kAskedOffscreen);
  for (const std::string& environment : environments) {
    SCOPED_TRACE(environment);
    TempDir dir;
    WriteFile(dir / "quelle/a.txt", "a");
    WriteFile(dir / "ziel/.keep", "");
    WriteFile(dir / "jobs.ini", "[Job_1]\r\nSource=" + dir / "quelle/" +
                                    "\r\nDestination=" + dir / "ziel/" +
                                    "\r\nReport=" + dir / "bericht.log" + "\r\nRecursive=1\r\n");
    auto result = RunCommand(Command(environment, "/s /f jobs.ini"), dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(Exists(dir / "ziel/a.txt"));
    EXPECT_TRUE(Exists(dir / "bericht.log"));
  }
}

// Silence covers the toolkit's chatter only: a real failure of an unattended run still shows.
TEST(DisplayTest, UnattendedRunWithoutADisplayStillReportsAFailure) {
  for (const std::string& environment : kNoDisplay) {
    SCOPED_TRACE(environment);
    TempDir dir;
    // The job file's folder does not exist: it can be neither opened nor created.
    auto result = RunCommand(Command(environment, "/s /f fehlt/jobs.ini"), dir.path());
    EXPECT_NE(result.output.find("Sicharo"), std::string::npos) << result.output;
    EXPECT_TRUE(Exists(dir / "Error.log"));
  }
}

TEST(DisplayTest, InteractiveStartWithoutADisplayEndsWithAMessageAndDoesNotAbort) {
  for (const std::string& environment : kNoDisplay) {
    SCOPED_TRACE(environment);
    TempDir dir;
    WriteFile(dir / "jobs.ini", "");
    auto result = RunCommand(Command(environment, "/f jobs.ini"), dir.path());
    // Ended by itself (no timeout, no signal such as an abort) and said why.
    EXPECT_GE(result.exitCode, 0);
    EXPECT_LT(result.exitCode, 124) << result.output;
    EXPECT_FALSE(result.output.empty());
  }
}

}  // namespace
