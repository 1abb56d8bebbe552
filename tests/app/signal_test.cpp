// The program ended from outside: SIGTERM (a logout), SIGINT (Ctrl+C) and SIGHUP act as the Exit
// button answered with Yes, and a second request ends the process at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.h"
#include "platform/process.h"
#include "test_support.h"

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = kChildPatience;

// Starts the program in `directory` on the offscreen display, its standard error into
// `errorFd`, and returns its process id.
pid_t StartSicharo(const std::vector<std::string>& arguments, const std::string& directory,
                   int errorFd) {
  std::vector<std::string> items = {SICHARO_BINARY};
  items.insert(items.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& item : items)
      argv.push_back(item.data());
    argv.push_back(nullptr);
    const int nothing = open("/dev/null", O_RDWR);
    if (chdir(directory.c_str()) != 0 || nothing < 0)
      _exit(126);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(errorFd, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Reads the pipe to its end (all writers gone); stops early only when the patience runs out.
std::string ReadToEnd(int fd) {
  std::string text;
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool HasTemporaryFile(const std::string& directory) {
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.path().filename().string().find(".sicharo-tmp.") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// The unattended run is held at a point the test controls: standard error is a pipe of one page,
// filled so that the stop notice still fits but the first job's cancel line does not, so the
// worker waits in that write until the test reads the pipe, and the test reads it only once the
// notice shows that the stop has taken effect. The second job then starts after the stop: it must
// end with its cancel entry and footer, delete nothing and leave no temporary file.
TEST(SignalTest, UnattendedRunStopsOnSigtermWithCancelEntryFooterAndExitOne) {
  TempDir dir;
  const std::string unreachable = dir / (std::string(200, 'd') + "/");
  fs::create_directories(unreachable);
  WriteFile(dir / "src/a.txt", "alpha");
  WriteFile(dir / "src/sub/b.txt", "beta");
  WriteFile(dir / "dst/keep.txt", "only in the destination");
  const std::string jobs = JobGroup(1, dir / "missing/", unreachable, "") +
                           JobGroup(2, dir / "src/", dir / "dst/", dir / "report.log");
  WriteFile(dir / "jobs.ini", jobs);

  const std::string notice = "sicharo: Signal 15 erhalten, der Lauf wird abgebrochen.\n";
  const std::string firstCancel = "sicharo: " + unreachable +
                                  ": CANCEL Quell-/Zielverzeichnis nicht verfügbar. Quelle '" +
                                  (dir / "missing/") + "': No such file or directory\n";
  const std::string secondCancel =
      "sicharo: " + (dir / "dst/") + ": CANCEL Kopiervorgang unterbrochen\n";
  int errorPipe[2];
  ASSERT_EQ(pipe2(errorPipe, O_CLOEXEC), 0);
  const long page = sysconf(_SC_PAGESIZE);
  ASSERT_EQ(fcntl(errorPipe[1], F_SETPIPE_SZ, static_cast<int>(page)), page);
  const size_t room = firstCancel.size() - 1;
  ASSERT_LE(notice.size(), room);
  const std::string filler(static_cast<size_t>(page) - room, 'x');
  ASSERT_EQ(write(errorPipe[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));

  const pid_t pid = StartSicharo({"/s", "/f", "jobs.ini"}, dir.path(), errorPipe[1]);
  close(errorPipe[1]);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM));
  ASSERT_EQ(kill(pid, SIGTERM), 0);

  int waiting = 0;
  const auto deadline = Clock::now() + kPatience;
  while (ioctl(errorPipe[0], FIONREAD, &waiting) == 0 &&
         static_cast<size_t>(waiting) < filler.size() + notice.size() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string output = ReadToEnd(errorPipe[0]);
  close(errorPipe[0]);
  const int exitCode = WaitForExit(pid);

  EXPECT_EQ(exitCode, 1);
  // After the run: neither job has ever run clean.
  EXPECT_EQ(output, filler + notice + firstCancel + secondCancel +
                        "sicharo: Auftrag 1: noch keine fehlerfreie Sicherung\n" +
                        "sicharo: Auftrag 2: noch keine fehlerfreie Sicherung\n");
  const std::string report = ReadFile(dir / "report.log");
  EXPECT_NE(report.find("  CANCEL           Kopiervorgang unterbrochen\r\n\r\n  Ende: "),
            std::string::npos)
      << report;
  EXPECT_TRUE(report.ends_with("\r\n" + std::string(64, '-') + "\r\n")) << report;
  EXPECT_EQ(ReadFile(dir / "dst/keep.txt"), "only in the destination");
  EXPECT_FALSE(HasTemporaryFile(dir / "dst"));
  EXPECT_EQ(ReadFile(dir / "jobs.ini"), jobs);
}

// An idle interactive program ends in its normal order, also with the configuration window open
// (its unapplied working copy is dropped), with exit code 0 and the job file as it was.
TEST(SignalTest, IdleInteractiveProgramEndsInNormalOrderOnEachStopSignal) {
  struct Case {
    int signal;
    bool withJob;  // without a job the configuration window is open
  };
  const std::vector<Case> cases = {{SIGTERM, true}, {SIGINT, true}, {SIGHUP, false}};
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dst");
    const std::string jobs =
        c.withJob ? JobGroup(1, dir / "src/", dir / "dst/", "") : "; nur ein Kommentar\r\n";
    WriteFile(dir / "jobs.ini", jobs);
    int errorPipe[2];
    ASSERT_EQ(pipe2(errorPipe, O_CLOEXEC), 0);
    const pid_t pid = StartSicharo({"/f", "jobs.ini"}, dir.path(), errorPipe[1]);
    close(errorPipe[1]);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilCatching(pid, c.signal)) << c.signal;
    ASSERT_EQ(kill(pid, c.signal), 0);
    const std::string output = ReadToEnd(errorPipe[0]);
    close(errorPipe[0]);
    EXPECT_EQ(WaitForExit(pid), 0) << c.signal << ": " << output;
    EXPECT_EQ(output, "") << c.signal;
    EXPECT_EQ(ReadFile(dir / "jobs.ini"), jobs) << c.signal;
  }
}

// The first request is only noted (and the hook called outside the handler); a second one ends
// the process at once with 128 + its number. A signal ignored from the start stays ignored.
TEST(SignalDeathTest, TheFirstRequestIsNotedAndTheSecondEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static std::atomic<int> hookCalls{0};
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        platform::InstallStopSignals([] { hookCalls.fetch_add(1); });
        raise(SIGHUP);
        if (platform::TakeStopRequest() != 0)
          _exit(1);
        raise(SIGTERM);
        if (platform::TakeStopRequest() != SIGTERM || platform::TakeStopRequest() != 0)
          _exit(2);
        const auto deadline = Clock::now() + kPatience;
        while (hookCalls.load() == 0 && Clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (hookCalls.load() != 1)
          _exit(3);
        raise(SIGINT);
        _exit(4);
      },
      testing::ExitedWithCode(128 + SIGINT), "");
}

// A write to the stop-signal pipe that fails (a full pipe, a broken one) holds nothing up: the
// request is still noted, and ending the watcher does not wait for a byte that never came.
TEST(SignalTest, AStopPipeThatCannotBeWrittenHoldsNothingUp) {
  for (int error : {EAGAIN, EBADF, EPIPE}) {
    SCOPED_TRACE(error);
    platform::InstallStopSignals(nullptr);
    platform::FailStopPipeWrites(error);
    raise(SIGTERM);
    EXPECT_EQ(platform::TakeStopRequest(), SIGTERM);
    auto removed = std::make_shared<std::atomic<bool>>(false);
    std::thread([removed] {
      platform::RemoveStopSignals();
      removed->store(true);
    }).detach();
    const auto deadline = Clock::now() + kPatience;
    while (!removed->load() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::FailStopPipeWrites(0);
    if (!removed->load()) {
      ADD_FAILURE() << "RemoveStopSignals still waits";
      std::abort();  // the stop signals' lock is held for good: nothing after this can run
    }
  }
}
