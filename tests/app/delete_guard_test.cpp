// An unattended run over a source that has become empty (an unmounted disk, an empty file system
// mounted over the directory) keeps the earlier mirror and ends with exit code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

// Every entry below `directory`, at all levels.
size_t EntryCount(const std::string& directory) {
  size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(directory);
       it != fs::recursive_directory_iterator(); ++it)
    ++count;
  return count;
}

}  // namespace

TEST(DeleteGuardProgramTest, AnEmptySourceInAnUnattendedRunLeavesTheMirrorAndExitsOne) {
  TempDir dir;
  // 7 directories of 49 files each: 350 entries.
  for (int d = 0; d < 7; ++d) {
    for (int f = 0; f < 49; ++f)
      WriteFile(dir / ("src/dir" + std::to_string(d) + "/file" + std::to_string(f)), "data");
  }
  fs::create_directories(dir / "dst");
  WriteFile(dir / "jobs.ini", "[Job_1]\r\nSource = " + dir / "src/" + "\r\nDestination = " +
                                  dir / "dst/" + "\r\nReport = " + dir / "report.log" +
                                  "\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n");

  ProcessResult mirrored = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  ASSERT_EQ(mirrored.exitCode, 0) << mirrored.output;
  ASSERT_EQ(EntryCount(dir / "dst"), 350u);

  // The disk goes away and leaves its empty mount point behind.
  fs::rename(dir / "src", dir / "src-unmounted");
  fs::create_directory(dir / "src");

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());

  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(EntryCount(dir / "dst"), 350u);
  for (int d = 0; d < 7; ++d) {
    for (int f = 0; f < 49; ++f) {
      std::string path = dir / ("dst/dir" + std::to_string(d) + "/file" + std::to_string(f));
      EXPECT_EQ(ReadFile(path), "data") << path;
    }
  }
  std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("\r\n  DELETE SKIPPED   350 von 350 Einträgen\r\n"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("DELETE FILE"), std::string::npos) << report;
  EXPECT_EQ(report.find("DELETE DIR"), std::string::npos) << report;
}

TEST(DeleteGuardProgramTest, HelpNamesTheKey) {
  TempDir dir;
  ProcessResult help = RunSicharo({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* piece : {"DeleteLimit", "DELETE SKIPPED"})
    EXPECT_NE(help.output.find(piece), std::string::npos) << piece;
}
