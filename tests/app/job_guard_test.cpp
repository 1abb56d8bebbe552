// Unattended runs of the program that would lose data without the job guards: source and
// destination that overlap, a report inside the destination, a destination another run holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

ProcessResult RunJobsIn(const std::string& directory) {
  return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                        ShellQuote(SICHARO_BINARY) + " /s /f jobs.ini",
                    directory);
}

const std::string kFooterRule = std::string(64, '-') + "\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The destination holds the source: nothing of either is deleted.
TEST(JobGuardProgramTest, DestinationAboveTheSourceLeavesBothAsTheyAre) {
  TempDir dir;
  WriteFile(dir / "ablage/photos/a.jpg", "photo");
  WriteFile(dir / "ablage/b.txt", "b");
  WriteFile(dir / "jobs.ini",
            JobGroup(1, dir / "ablage/photos/", dir / "ablage/", dir / "report.log"));

  ProcessResult result = RunJobsIn(dir.path());

  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(ReadFile(dir / "ablage/photos/a.jpg"), "photo");
  EXPECT_EQ(ReadFile(dir / "ablage/b.txt"), "b");
  std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(
      report.find("\r\n  CANCEL           Quelle und Ziel überschneiden sich.\r\n\r\n  Ende: "),
      std::string::npos)
      << report;
}

// A second mount hides the overlap from the paths and from the directories above each base:
// the source is a second mount of a folder inside the destination, and another destination holds
// a second mount of its source. Neither job changes anything.
TEST(JobGuardProgramTest, OverlapThroughBindMountsLeavesEverythingAsItIs) {
  TempDir dir;
  WriteFile(dir / "backup/photos/a.jpg", "photo");
  WriteFile(dir / "backup/b.txt", "b");
  WriteFile(dir / "src/c.txt", "c");
  WriteFile(dir / "dst/d.txt", "d");
  struct Bound {
    std::string at;
    bool mounted;
    ~Bound() {
      if (mounted)
        umount2(at.c_str(), MNT_DETACH);
    }
  };
  fs::create_directories(dir / "view");
  fs::create_directories(dir / "dst/mirror");
  Bound view{dir / "view", mount((dir / "backup/photos").c_str(), (dir / "view").c_str(), nullptr,
                                 MS_BIND, nullptr) == 0};
  if (!view.mounted)
    GTEST_SKIP() << "mount --bind is refused here: " << std::strerror(errno);
  Bound mirror{dir / "dst/mirror", mount((dir / "src").c_str(), (dir / "dst/mirror").c_str(),
                                         nullptr, MS_BIND, nullptr) == 0};
  ASSERT_TRUE(mirror.mounted) << std::strerror(errno);
  WriteFile(dir / "jobs.ini", JobGroup(1, dir / "view/", dir / "backup/", dir / "first.log") +
                                  JobGroup(2, dir / "src/", dir / "dst/", dir / "second.log"));

  ProcessResult result = RunJobsIn(dir.path());

  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output,
            "sicharo: " + (dir / "backup/") + ": CANCEL Quelle und Ziel überschneiden sich.\n" +
                "sicharo: " + (dir / "dst/") + ": CANCEL Quelle und Ziel überschneiden sich.\n" +
                // After the run: neither job has ever run clean.
                "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n" +
                "sicharo: Auftrag 2: noch keine fehlerfreie Sicherung\n");
  EXPECT_EQ(ReadFile(dir / "backup/photos/a.jpg"), "photo");
  EXPECT_EQ(ReadFile(dir / "backup/b.txt"), "b");
  EXPECT_EQ(ReadFile(dir / "src/c.txt"), "c");
  EXPECT_EQ(ReadFile(dir / "dst/d.txt"), "d");
  for (const char* log : {"first.log", "second.log"}) {
    std::string report = ReadFile(dir / log);
    EXPECT_NE(
        report.find("\r\n  CANCEL           Quelle und Ziel überschneiden sich.\r\n\r\n  Ende: "),
        std::string::npos)
        << report;
  }
}

// A report inside the destination is neither deleted nor replaced, and holds the whole report;
// one inside the source is not copied.
TEST(JobGuardProgramTest, ReportsInsideTheTreesStayWhereTheyAre) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "src2/b.txt", "beta");
  WriteFile(dir / "dst/old.txt", "gone");
  WriteFile(dir / "jobs.ini",
            JobGroup(1, dir / "src/", dir / "dst/", dir / "dst/report.log") +
                JobGroup(2, dir / "src2/", dir / "dst2/", dir / "src2/report.log"));
  fs::create_directories(dir / "dst2");

  ProcessResult result = RunJobsIn(dir.path());

  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string report = ReadFile(dir / "dst/report.log");
  EXPECT_EQ(report.rfind(std::string(64, '#') + "\r\n Sicharo Log\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("  DELETE FILE      old.txt\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  NEW FILE         a.txt\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("report.log"), std::string::npos) << report;
  EXPECT_TRUE(EndsWith(report, kFooterRule)) << report;
  EXPECT_EQ(ReadFile(dir / "dst2/b.txt"), "beta");
  EXPECT_FALSE(Exists(dir / "dst2/report.log"));
  EXPECT_TRUE(EndsWith(ReadFile(dir / "src2/report.log"), kFooterRule));
}

// While another run holds the first job's destination, that job ends at once and the second runs.
TEST(JobGuardProgramTest, DestinationHeldByAnotherRunIsLeftAlone) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "dst/old.txt", "kept");
  WriteFile(dir / "jobs.ini", JobGroup(1, dir / "src/", dir / "dst/", dir / "first.log") +
                                  JobGroup(2, dir / "src/", dir / "dst2/", dir / "second.log"));
  fs::create_directories(dir / "dst2");
  int held = open((dir / "dst").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  ProcessResult result = RunJobsIn(dir.path());
  close(held);

  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(ReadFile(dir / "dst/old.txt"), "kept");
  EXPECT_FALSE(Exists(dir / "dst/a.txt"));
  std::string first = ReadFile(dir / "first.log");
  EXPECT_NE(first.find("  CANCEL           Das Ziel wird gerade von einem anderen Lauf gesichert."
                       "\r\n\r\n  Ende: "),
            std::string::npos)
      << first;
  EXPECT_EQ(ReadFile(dir / "dst2/a.txt"), "alpha");
}
