// An unattended run that cannot be sure it did everything says so on standard error, one line
// each, and ends with exit code 1; a clean run prints nothing.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

TEST(ReportTroubleTest, EachTroubleIsOneLineOnStandardErrorAndExitCodeOne) {
  struct Case {
    const char* what;
    std::string source;  // below the test's directory
    std::string report;  // below the test's directory; empty: none
    bool lockReport;     // another run holds the report file
    int exitCode;
    std::string output;  // "<dir>" stands for the test's directory
  };
  const std::vector<Case> cases = {
      {"clean run", "src/", "report.log", false, 0, ""},
      {"report in a missing folder", "src/", "missing/report.log", false, 1,
       "sicharo: <dir>/missing/report.log: Die Logdatei konnte nicht angelegt werden.\n"},
      {"report held by another run", "src/", "report.log", true, 1,
       "sicharo: <dir>/report.log: Die Logdatei wird von einem anderen Lauf benutzt und bleibt "
       "unverändert.\n"},
      {"source missing, no report", "missing/", "", false, 1,
       "sicharo: <dir>/dst/: CANCEL Quell-/Zielverzeichnis nicht verfügbar. Quelle "
       "'<dir>/missing/': No such file or directory\n"
       // After the run: the job has never run clean.
       "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "alpha");
    WriteFile(dir / "dst/old.txt", "gone");
    const std::string report = c.report.empty() ? "" : dir / c.report;
    const std::string earlier = "the report of another run\r\n" + std::string(5, '\0');
    int holder = -1;
    if (c.lockReport) {
      WriteFile(report, earlier);
      holder = open(report.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    WriteFile(dir / "jobs.ini", JobFile(dir / c.source, dir / "dst/", report));

    ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
    if (holder >= 0)
      close(holder);

    std::string expected = c.output;
    for (size_t at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>"))
      expected.replace(at, 5, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.output;
    EXPECT_EQ(result.output, expected) << c.what;
    if (c.source == "src/") {
      // The job ran in full, with or without its report.
      EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "alpha") << c.what;
      EXPECT_FALSE(Exists(dir / "dst/old.txt")) << c.what;
    } else {
      EXPECT_EQ(ReadFile(dir / "dst/old.txt"), "gone") << c.what;
    }
    if (c.lockReport) {
      EXPECT_EQ(ReadFile(report), earlier) << c.what;
    }
  }
}

// An error says why: one line on standard error with the entry's kind, the full path and the
// host's reason, while the report keeps its entry as it always was.
TEST(ReportTroubleTest, AnUnreadableSourceFileIsOneLineWithKindPathAndReason) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "src/x.jpg", "locked");
  WriteFile(dir / "src/y.jpg", "open");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log"));
  fs::create_directories(dir / "dst");
  RunCommand("chown -R 65534:65534 " + ShellQuote(dir.path()) + " && chmod 000 " +
             ShellQuote(dir / "src/x.jpg"));

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path(), true);

  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "sicharo: FILECOPY ERROR: " + dir.path() +
                               "/src/x.jpg: Permission denied\n"
                               // After the run: the job has never run clean.
                               "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n");
  const std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("\r\n  FILECOPY ERROR   x.jpg\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n  NEW FILE         y.jpg\r\n"), std::string::npos) << report;
  EXPECT_EQ(ReadFile(dir / "dst/y.jpg"), "open");
  EXPECT_FALSE(Exists(dir / "dst/x.jpg"));
}
