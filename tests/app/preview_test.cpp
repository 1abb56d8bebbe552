// "/n": the program prints what an unattended run would do and writes nothing, neither in the
// trees nor the report, the job file or the versions folder; the run made afterwards writes
// exactly the entries it printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// Every entry below `directory` with its size, modification time and content.
std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(directory);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string line = it->path().string() + " " +
                       std::to_string(it->last_write_time().time_since_epoch().count());
    if (it->is_regular_file())
      line += " " + ReadFile(it->path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines of `text` that are entries: a kind in its field of 15, two blanks, the text.
std::vector<std::string> EntryLines(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() > 19 && line.starts_with("  ") && line[2] != ' ' &&
        line.substr(17, 2) == "  " && line[16] != ':' && !line.starts_with("  Quelle:") &&
        !line.starts_with("  Zu kopieren:"))
      entries.push_back(line);
  }
  return entries;
}

std::string JobFileFor(const std::string& dir, const std::string& extra) {
  return "[Job_1]\r\nSource = " + dir + "/src/\r\nDestination = " + dir +
         "/dst/\r\nReport = " + dir + "/report.log\r\nRecursive = 1\r\nAppend = 0\r\nWait = 0\r\n" +
         extra;
}

TEST(PreviewProgramTest, PrintsWhatTheRunThenWritesAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "src/neu.txt", "neu");
  WriteFile(dir / "src/ordner/tief.txt", "tief");
  WriteFile(dir / "src/geändert.txt", "neuer Inhalt");
  WriteFile(dir / "dst/geändert.txt", "alt");
  WriteFile(dir / "dst/weg.txt", "weg");
  WriteFile(dir / "dst/altordner/x.txt", "x");
  WriteFile(dir / "report.log", "the last real report\r\n");
  WriteFile(dir / "jobs.ini", JobFileFor(dir.path(), "Versions = 1\r\n"));
  const std::vector<std::string> before = Listing(dir.path());

  const ProcessResult preview = RunSicharo({"/n", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(preview.exitCode, 0) << preview.output;
  EXPECT_EQ(Listing(dir.path()), before);
  EXPECT_NE(
      preview.output.find("  Quelle: " + dir.path() + "/src/\n  Ziel:   " + dir.path() + "/dst/\n"),
      std::string::npos)
      << preview.output;
  EXPECT_NE(preview.output.find("  Zu kopieren: 2, zu ersetzen: 1, zu löschen: 3,"),
            std::string::npos)
      << preview.output;

  const ProcessResult run = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> printed = EntryLines(preview.output);
  EXPECT_EQ(printed.size(), 10u) << preview.output;
  EXPECT_EQ(printed, EntryLines(ReadFile(dir / "report.log")));
}

// A run that would hold its deletions back: the preview says so and ends with 1; "/N" and "/r"
// as well.
TEST(PreviewProgramTest, ARunThatWouldHoldDeletionsBackEndsWithOne) {
  TempDir dir;
  fs::create_directories(dir / "src");
  for (int i = 0; i < 12; ++i)
    WriteFile(dir / ("dst/f" + std::to_string(i)), "f");
  WriteFile(dir / "jobs.ini", JobFileFor(dir.path(), ""));
  const std::vector<std::string> before = Listing(dir.path());

  const ProcessResult preview = RunSicharo({"/N", "/r", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(preview.exitCode, 1) << preview.output;
  EXPECT_NE(preview.output.find("  DELETE SKIPPED   12 von 12 Einträgen\n"), std::string::npos)
      << preview.output;
  EXPECT_EQ(Listing(dir.path()), before);

  // A job file named but not there is not made.
  const ProcessResult none = RunSicharo({"/n", "/f", "fehlt.ini"}, dir.path());
  EXPECT_EQ(none.exitCode, 0) << none.output;
  EXPECT_EQ(Listing(dir.path()), before);
}

}  // namespace
