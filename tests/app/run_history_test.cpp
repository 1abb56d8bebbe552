// The run history end to end: unattended runs of the program, each leaving one line per job in
// the history of its job file, and the stale notes on standard error after such a run.
#include "logs/run_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = kChildPatience;

// Starts "/s /f <jobFile>" as the unprivileged user, its standard error into `errorFd`.
pid_t StartUnprivileged(const std::string& jobFile, int errorFd) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0)
      _exit(126);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(errorFd, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", SICHARO_BINARY,
           "/s", "/f", jobFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// An unattended run as the unprivileged user, stopped by SIGTERM: standard error is a pipe of one
// page, filled so that only the stop notice still fits, which holds the worker in the write of its
// first line (an error or the cancel) until the notice is there. Returns the exit code.
int RunStoppedBySignal(const std::string& jobFile) {
  const std::string notice = "sicharo: Signal 15 erhalten, der Lauf wird abgebrochen.\n";
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0)
    return -2;
  const long page = sysconf(_SC_PAGESIZE);
  EXPECT_EQ(fcntl(errorPipe[1], F_SETPIPE_SZ, static_cast<int>(page)), page);
  const std::string filler(static_cast<size_t>(page) - notice.size(), 'x');
  EXPECT_EQ(write(errorPipe[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  const pid_t pid = StartUnprivileged(jobFile, errorPipe[1]);
  close(errorPipe[1]);
  const auto deadline = Clock::now() + kPatience;
  while (!CatchesSignal(pid, SIGTERM) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGTERM);
  int waiting = 0;
  while (ioctl(errorPipe[0], FIONREAD, &waiting) == 0 && waiting < page && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(errorPipe[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(n));
  close(errorPipe[0]);
  EXPECT_NE(output.find(notice), std::string::npos) << output;
  return WaitForExit(pid);
}

TEST(RunHistoryProgramTest, ThreeUnattendedRunsLeaveThreeLinesWithTheirResultsAndCounts) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  WriteFile(dir / "src/a.txt", "alpha");
  fs::create_directories(dir / "dst");
  const std::string jobFile = dir / "jobs.ini";
  const std::string jobs = JobGroup(1, dir / "src/", dir / "dst/", dir / "report.log");
  WriteFile(jobFile, jobs);
  RunCommand("chown -R 65534:65534 " + ShellQuote(dir.path()));
  const std::string history = HistoryPathFor(jobFile);

  // Clean.
  ProcessResult clean = RunSicharo({"/s", "/f", jobFile}, dir.path(), true);
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_EQ(clean.output, "");
  // A file that the unprivileged user cannot read.
  WriteFile(dir / "src/secret.txt", "hidden");
  RunCommand("chown 65534:65534 " + ShellQuote(dir / "src/secret.txt") + " && chmod 000 " +
             ShellQuote(dir / "src/secret.txt"));
  ProcessResult failed = RunSicharo({"/s", "/f", jobFile}, dir.path(), true);
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  // Stopped by a signal while it tells of the same file.
  EXPECT_EQ(RunStoppedBySignal(jobFile), 1);

  const std::vector<HistoryRecord> lines = ReadHistory(history);
  ASSERT_EQ(lines.size(), 3u) << ReadFile(history);
  const std::vector<HistoryResult> results = {lines[0].result, lines[1].result, lines[2].result};
  EXPECT_EQ(results, (std::vector<HistoryResult>{HistoryResult::Clean, HistoryResult::Errors,
                                                 HistoryResult::Cancelled}));
  EXPECT_EQ(lines[0].copied, 1);
  EXPECT_EQ(lines[0].bytesCopied, 5);
  EXPECT_EQ(lines[0].errors, 0);
  EXPECT_EQ(lines[1].copied, 0);
  EXPECT_EQ(lines[1].errors, 1);
  for (const HistoryRecord& line : lines) {
    EXPECT_EQ(line.jobNumber, 1);
    EXPECT_EQ(line.source, dir / "src/");
    EXPECT_EQ(line.destination, dir / "dst/");
    EXPECT_EQ(line.report, dir / "report.log");
  }
  const std::string text = ReadFile(history);
  EXPECT_TRUE(text.starts_with("Beginn\tEnde\tAuftrag\t")) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  EXPECT_EQ(ReadFile(jobFile), jobs);
}

TEST(RunHistoryProgramTest, AnUnattendedRunNamesTheJobsStillStaleWithoutChangingItsExitCode) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(dir / (std::string(name) + "/src/file"), name);
    fs::create_directories(dir / (std::string(name) + "/dst"));
  }
  const std::string jobFile = dir / "jobs.ini";
  const std::string history = HistoryPathFor(jobFile);
  // Job 1 ran clean long ago and runs clean now. Jobs 2 and 3 run clean now, or fail with their
  // source missing; job 2 ran clean long ago, job 3 never ran clean.
  auto line = [&](int32_t number, const std::string& source, const std::string& name,
                  HistoryResult result) {
    HistoryRecord record;
    record.start = {2020, 1, 1, 12, 0, 0};
    record.end = {2020, 1, 1, 12, 5, 0};
    record.jobNumber = number;
    record.source = source;
    record.destination = dir / (name + "/dst/");
    record.result = result;
    return FormatHistoryLine(record) + "\n";
  };
  struct Case {
    std::string settings;
    bool failing;
    std::vector<std::string> notes;
    int exitCode;
  };
  const std::string stale = " Tagen keine fehlerfreie Sicherung";
  for (const Case& c : std::vector<Case>{
           {"", false, {}, 0},
           {"", true, {"sicharo: Auftrag 2: seit ", "sicharo: Auftrag 3: noch keine"}, 1},
           {"[Sicharo]\r\nWarnAfterDays = 0\r\n", true, {}, 1},
       }) {
    SCOPED_TRACE(c.settings + (c.failing ? "failing" : "clean"));
    const std::string second = c.failing ? dir / "b/missing/" : dir / "b/src/";
    const std::string third = c.failing ? dir / "c/missing/" : dir / "c/src/";
    WriteFile(history, "Beginn\n" + line(1, dir / "a/src/", "a", HistoryResult::Clean) +
                           line(2, second, "b", HistoryResult::Clean) +
                           line(3, third, "c", HistoryResult::Errors));
    const std::string jobs = c.settings + JobGroup(1, dir / "a/src/", dir / "a/dst/", "") +
                             JobGroup(2, second, dir / "b/dst/", "") +
                             JobGroup(3, third, dir / "c/dst/", "");
    WriteFile(jobFile, jobs);

    ProcessResult run = RunSicharo({"/s", "/f", jobFile}, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    std::vector<std::string> notes;
    for (size_t start = 0, end; (end = run.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string shown = run.output.substr(start, end - start);
      if (shown.starts_with("sicharo: Auftrag "))
        notes.push_back(shown);
    }
    ASSERT_EQ(notes.size(), c.notes.size()) << run.output;
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_TRUE(notes[i].starts_with(c.notes[i])) << notes[i];
    if (!notes.empty()) {
      EXPECT_TRUE(notes[0].ends_with(stale)) << notes[0];
      // Said after the run's own lines.
      EXPECT_TRUE(run.output.ends_with(notes.back() + "\n")) << run.output;
    }
    EXPECT_EQ(ReadFile(jobFile), jobs);
  }
}

// Two unattended runs of one job file at once, each job with a destination of its own: every job
// run leaves one whole line, whichever run holds a destination first (the other is cancelled).
TEST(RunHistoryProgramTest, TwoRunsAtOnceLeaveEveryLineWhole) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "needs root: files are handed to another user";
  TempDir dir;
  for (const char* name : {"a", "b"})
    for (int i = 0; i < 300; ++i)
      WriteFile(dir / (std::string(name) + "/src/f" + std::to_string(i)), std::string(64, 'x'));
  fs::create_directories(dir / "a/dst");
  fs::create_directories(dir / "b/dst");
  const std::string jobFile = dir / "jobs.ini";
  WriteFile(jobFile, JobGroup(1, dir / "a/src/", dir / "a/dst/", "") +
                         JobGroup(2, dir / "b/src/", dir / "b/dst/", ""));
  RunCommand("chown -R 65534:65534 " + ShellQuote(dir.path()));
  const std::string history = HistoryPathFor(jobFile);

  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(quiet, 0);
  const pid_t one = StartUnprivileged(jobFile, quiet);
  const pid_t other = StartUnprivileged(jobFile, quiet);
  close(quiet);
  EXPECT_NE(WaitForExit(one), -1);
  EXPECT_NE(WaitForExit(other), -1);

  const std::string text = ReadFile(history);
  size_t lineCount = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1, ++lineCount) {
    const std::string line = text.substr(start, end - start);
    if (lineCount > 0) {
      EXPECT_TRUE(ReadHistoryLine(line).has_value()) << line;
    }
  }
  EXPECT_EQ(lineCount, 5u) << text;  // the header and two lines of each run
  EXPECT_TRUE(text.ends_with("\n"));
  const std::vector<HistoryRecord> lines = ReadHistory(history);
  ASSERT_EQ(lines.size(), 4u) << text;
  int clean = 0;
  for (const HistoryRecord& line : lines)
    clean += line.result == HistoryResult::Clean ? 1 : 0;
  EXPECT_GE(clean, 2) << text;  // each job ran clean in one of the runs at least
}

}  // namespace
