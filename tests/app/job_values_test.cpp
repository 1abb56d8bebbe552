// Job files whose values cannot be taken as written: a path with a NUL byte is not run (the
// operating system would end the path there and work on another folder), and a numeric key that
// is not a whole number counts as its default and says so. Both are trouble in an unattended run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

using namespace testing_support;

#ifndef _WIN32  // runs the built program as a child process

// `Destination = <dir>/bk/\0photos/` once ran the job on <dir>/bk/ and deleted the other backups
// there; a Report path with a NUL made a report at the cut path.
TEST(JobValuesProgramTest, APathWithANulByteIsNotRunAndNothingIsTouched) {
  struct Case {
    const char* key;
    bool reportMade;  // the report at its own path (not when the report's path is the bad one)
  };
  for (const Case& c : {Case{"Source", true}, Case{"Destination", true}, Case{"Report", false}}) {
    SCOPED_TRACE(c.key);
    TempDir dir;
    WriteFile(dir / "src/a.jpg", "a");
    WriteFile(dir / "bk/other/b.jpg", "b");
    WriteFile(dir / "bk/c.txt", "c");
    fs::create_directories(dir / "bk/photos");
    const std::string key = c.key;
    const std::string nul(1, '\0');
    std::string source = dir / "src/";
    std::string destination = dir / "bk/photos/";
    std::string report = dir / "report.log";
    if (key == "Source")
      source = dir / "src/" + nul + "x/";
    else if (key == "Destination")
      destination = dir / "bk/" + nul + "photos/";
    else
      report = dir / "bk/c.txt" + nul + "report.log";
    WriteFile(dir / "jobs.ini", JobFile(source, destination, report));

    ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());

    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(ReadFile(dir / "bk/other/b.jpg"), "b");
    EXPECT_EQ(ReadFile(dir / "bk/c.txt"), "c");
    EXPECT_FALSE(Exists(dir / "bk/photos/a.jpg"));
    const std::string text = "Ungültiger Wert für '" + key + "': enthält ein Nullzeichen.";
    EXPECT_NE(result.output.find(": CANCEL " + text + "\n"), std::string::npos) << result.output;
    if (c.reportMade) {
      EXPECT_NE(ReadFile(report.substr(0, report.find('\0')))
                    .find("\r\n  CANCEL           " + text + "\r\n"),
                std::string::npos);
    }
  }
}

// "abc", an empty value and "80abc" once read as 0 (every deletion held back) or as 80; each now
// counts as 50, with one entry that names the key and the value, and exit code 1.
TEST(JobValuesProgramTest, ADeleteLimitThatIsNotAWholeNumberCountsAsFiftyAndIsReported) {
  for (const std::string value : {"abc", "", "80abc"}) {
    SCOPED_TRACE("DeleteLimit = " + value);
    TempDir dir;
    // 12 of 40 entries gone from the source: 30 %, within the default limit.
    for (int i = 0; i < 40; ++i) {
      WriteFile(dir / ("dst/f" + std::to_string(i)), "x");
      if (i >= 12)
        WriteFile(dir / ("src/f" + std::to_string(i)), "x");
    }
    WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log") +
                                    "DeleteLimit = " + value + "\r\n");

    ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());

    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_FALSE(Exists(dir / "dst/f0"));
    EXPECT_TRUE(Exists(dir / "dst/f12"));
    const std::string entry = "CONFIG ERROR     Ungültiger Wert für 'DeleteLimit': '" + value +
                              "' ist keine ganze Zahl. Es gilt 50.";
    std::string report = ReadFile(dir / "report.log");
    EXPECT_NE(report.find("\r\n  " + entry + "\r\n"), std::string::npos) << report;
    EXPECT_NE(result.output.find(": CONFIG ERROR Ungültiger Wert für 'DeleteLimit'"),
              std::string::npos)
        << result.output;
  }
}

#endif
