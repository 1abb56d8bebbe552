// Copies a user can trust, seen from outside: what a run leaves on the disk and in its report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// The report's lines between the phase line "Abgleichen:" and the footer: the entries of the
// synchronisation, and of the flush after it.
std::string EntriesAfterComparison(const std::string& report) {
  size_t start = report.find("\r\n", report.find("  Abgleichen: "));
  size_t end = report.find("  Ende: ");
  if (start == std::string::npos || end == std::string::npos || end < start)
    return "<no footer>";
  return report.substr(start + 2, end - start - 2);
}

}  // namespace

// An unattended run flushes its destination before the footer and reports nothing about it when
// that works; a permission change alone in the source reaches the copy on the next run, without
// a copy and without an entry.
TEST(CopyIntegrityTest, PermissionChangeAloneIsMirroredAndTheReportEndsNormally) {
  TempDir dir;
  WriteFile(dir / "src/private.txt", "secret");
  WriteFile(dir / "src/sub/open.txt", "open");
  ASSERT_EQ(chmod((dir / "src/private.txt").c_str(), 0644), 0);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'400'000'000, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "src/private.txt").c_str(), times, 0), 0);
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  RunCommand("mkdir -p " + ShellQuote(dir / "dst"));

  ProcessResult first = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(EntriesAfterComparison(report).find("  NEW FILE         private.txt\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("FLUSH ERROR"), std::string::npos) << report;
  struct stat copy = StatOf(dir / "dst/private.txt");
  EXPECT_EQ(copy.st_mode & 07777, 0644u);
  EXPECT_EQ(copy.st_mtim.tv_sec, 1'400'000'000);
  EXPECT_EQ(copy.st_mtim.tv_nsec, 123'456'789);
  const ino_t copied = copy.st_ino;

  // Made private in the source: same size, same date.
  ASSERT_EQ(chmod((dir / "src/private.txt").c_str(), 0600), 0);
  ProcessResult second = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  EXPECT_EQ(second.exitCode, 0) << second.output;
  report = ReadFile(dir / "report.log");
  EXPECT_EQ(EntriesAfterComparison(report), "\r\n\r\n") << report;  // no entry at all
  copy = StatOf(dir / "dst/private.txt");
  EXPECT_EQ(copy.st_mode & 07777, 0600u);
  EXPECT_EQ(copy.st_ino, copied);  // the same file, not a new copy
  EXPECT_EQ(ReadFile(dir / "dst/private.txt"), "secret");
}
