// A job's `Exclude` patterns through the built program in an unattended run: what they name is
// neither copied, read nor deleted, and a malformed one stops the job.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

// Appends one `Exclude` line, ending in CRLF like the lines before it, to the job that mirrors
// dir/src/ into dir/dst/ with its report at dir/report.log; several patterns arrive already joined
// by " | ".
std::string ExcludingJob(TempDir& dir, const std::string& patterns) {
  return JobFile(dir / "src/", dir / "dst/", dir / "report.log") + "Exclude = " + patterns + "\r\n";
}

}  // namespace

TEST(ExclusionProgramTest, LeftOutEntriesAreNotCopiedNotReadAndNotDeleted) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "src/brief.txt", "b");
  WriteFile(dir / "src/x.tmp", "t");
  WriteFile(dir / "src/closed/secret.txt", "s");
  WriteFile(dir / "dst/old.tmp", "must stay");
  WriteFile(dir / "dst/gone.txt", "g");
  WriteFile(dir / "dst/closed/mine.txt", "must stay");
  WriteFile(dir / "dst/alt/keep.tmp", "must stay");
  WriteFile(dir / "dst/alt/other.txt", "o");
  // "*.tmp" matches x.tmp in the source and old.tmp and alt/keep.tmp in the destination;
  // "/closed/" matches the closed folder on both sides.
  WriteFile(dir / "jobs.ini", ExcludingJob(dir, "*.tmp | /closed/"));
  // The left-out source directory cannot be read by the user who runs the program: reading it
  // would be an error.
  RunCommand("chown -R 65534:65534 " + ShellQuote(dir.path()) + " && chmod 000 " +
             ShellQuote(dir / "src/closed"));

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);

  EXPECT_EQ(result.exitCode, 0) << result.output;
  // No output at all means no READ DIR ERROR line, so the unreadable src/closed was never listed.
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(ReadFile(dir / "dst/brief.txt"), "b");
  EXPECT_FALSE(Exists(dir / "dst/x.tmp"));
  // gone.txt and alt/other.txt match no pattern and have no source counterpart, so the mirror
  // still deletes them.
  EXPECT_FALSE(Exists(dir / "dst/gone.txt"));
  EXPECT_FALSE(Exists(dir / "dst/alt/other.txt"));
  for (const char* kept : {"dst/old.tmp", "dst/closed/mine.txt", "dst/alt/keep.tmp"})
    EXPECT_EQ(ReadFile(dir / kept), "must stay") << kept;
  const std::string report = ReadFile(dir / "report.log");
  EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
  // The counts trace the patterns: 2 in the source (x.tmp, closed/) and 3 in the destination
  // (old.tmp, closed/, alt/keep.tmp).
  EXPECT_NE(report.find("\r\n\r\n  Ausgelassen: 2 in der Quelle, 3 im Ziel\r\n  Ende: "),
            std::string::npos)
      << report;
}

TEST(ExclusionProgramTest, AMalformedPatternCancelsTheJobAndTheRunEndsWithOne) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  WriteFile(dir / "dst/old.txt", "must stay");
  // "**" directly followed by ".o" sits inside one name instead of standing for whole levels, so
  // the value is malformed.
  WriteFile(dir / "jobs.ini", ExcludingJob(dir, "build/**.o"));

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());

  EXPECT_EQ(result.exitCode, 1) << result.output;
  const std::string entry =
      "CANCEL Ungültiger Wert für 'Exclude': 'build/**.o': '**' steht nur für ganze Ebenen, nicht "
      "innerhalb eines Namens.";
  EXPECT_NE(result.output.find(entry), std::string::npos) << result.output;
  const std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("  CANCEL           Ungültiger Wert für 'Exclude': 'build/**.o'"),
            std::string::npos)
      << report;
  // The cancelled job copies nothing and deletes nothing, so dst stays as it was.
  EXPECT_FALSE(Exists(dir / "dst/a.txt"));
  EXPECT_EQ(ReadFile(dir / "dst/old.txt"), "must stay");
}

TEST(ExclusionProgramTest, HelpTellsThePatterns) {
  TempDir dir;
  ProcessResult help = RunSicharo({"--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  // Help must name the key and show examples of its patterns.
  for (const char* piece : {"Exclude = ", "SkipMarked = 1", "/Downloads/", "src/**/gen/"})
    EXPECT_NE(help.output.find(piece), std::string::npos) << piece;
}
