// The `AfterRun` command after an unattended run: what it gets in its environment, what is said
// when it fails or runs too long, and the job files whose command is not run.
#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/after_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Quoted(const std::string& item) {
  std::string quoted = "\"";
  quoted += item;
  quoted += '"';
  return quoted;
}

std::string ProbePath() {
  return fs::absolute(fs::path(AFTER_RUN_PROBE)).make_preferred().string();
}

// What the code under test writes to standard error while it lives.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(std::string file) : file_(std::move(file)) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    handle_ = CreateFileA(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, handle_);
#else
    saved_ = dup(STDERR_FILENO);
    const int descriptor = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(descriptor, STDERR_FILENO);
    close(descriptor);
#endif
  }
  ~StandardErrorCapture() {
    Stop();
  }
  std::string Text() {
    Stop();
    return ReadFile(file_);
  }

 private:
  void Stop() {
#ifdef _WIN32
    if (handle_ == nullptr)
      return;
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    CloseHandle(handle_);
    handle_ = nullptr;
#else
    if (saved_ < 0)
      return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
#endif
  }
  std::string file_;
#ifdef _WIN32
  HANDLE saved_ = nullptr;
  HANDLE handle_ = nullptr;
#else
  int saved_ = -1;
#endif
};

class AfterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    run_.jobFilePath = dir_ / "jobs.ini";
    WriteFile(run_.jobFilePath, "[Sicharo]\r\n");
#ifndef _WIN32
    chmod(dir_.path().c_str(), 0700);
#endif
    run_.historyPath = dir_ / "state/jobs-1a2b.history";
    run_.exitCode = 1;
    HistoryRecord clean;
    clean.jobNumber = 1;
    clean.report = dir_ / "Bericht 1.txt";
    HistoryRecord errors;
    errors.jobNumber = 2;
    errors.result = HistoryResult::Errors;
    errors.errors = 3;
    errors.report = dir_ / "Bericht 2.txt";
    HistoryRecord missing;
    missing.jobNumber = 3;
    missing.result = HistoryResult::NotAvailable;
    run_.records = {clean, errors, missing};
  }

  // The command that runs the probe, which writes what it got to `out` and ends with `code`.
  std::string ProbeCommand(const std::string& out, int code, int waitMs = 0) const {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "text" + string&&.
    std::string line = Quoted(ProbePath());
    line += ' ';
    line += Quoted(out);
    line += ' ';
    line += std::to_string(code);
    if (waitMs > 0) {
      line += ' ';
      line += std::to_string(waitMs);
    }
    return line;
  }

  // Runs the `AfterRun` command and gives what it said on standard error.
  std::string RunCommand(const std::string& command, int limitMs = kAfterRunLimitMs) {
    run_.settings.afterRun = command;
    // A file of its own each time: under Wine the last command's copy of the last one (it
    // inherits standard error) may still be open.
    StandardErrorCapture capture(dir_ / ("stderr-" + std::to_string(++captures_) + ".txt"));
    RunAfterRunCommand(run_, limitMs);
    return capture.Text();
  }

  TempDir dir_;
  FinishedRun run_;
  int captures_ = 0;
};

TEST_F(AfterRunTest, CommandGetsExitCodeHistoryJobFileAndReports) {
  // The command's own parameter holds a space: split by the program's rules, not by a shell.
  const std::string out = dir_ / "mit Leerzeichen.txt";
  EXPECT_EQ(RunCommand(ProbeCommand(out, 0)), "");
  std::string expected = "SICHARO_EXIT_CODE=1\nSICHARO_HISTORY=";
  for (const std::string& piece :
       {run_.historyPath, std::string("\nSICHARO_JOB_FILE="), run_.jobFilePath,
        std::string("\nSICHARO_REPORTS="), run_.records[0].report, std::string("|"),
        run_.records[1].report, std::string("\nSICHARO_FAILED_JOBS=2 3\n")})
    expected += piece;
  EXPECT_EQ(ReadFile(out), expected);
}

TEST_F(AfterRunTest, NoCommandRunsNothingAndSaysNothing) {
  for (const char* command : {"", "   "})
    EXPECT_EQ(RunCommand(command), "") << "[" << command << "]";
}

TEST_F(AfterRunTest, AFailingCommandIsOneLineOnStandardError) {
  const std::string out = dir_ / "out.txt";
  const struct {
    std::string command;
    int limitMs;
    std::string said;
  } cases[] = {
      {ProbeCommand(out, 3), kAfterRunLimitMs, ": endete mit Exitcode 3\n"},
      {Quoted(dir_ / "fehlt.exe"), kAfterRunLimitMs, ": konnte nicht gestartet werden: "},
      // Ended once its time is up, long before the probe would end by itself.
      {ProbeCommand(out, 0, 60000), 300, ": nach 1 s noch nicht beendet, abgebrochen\n"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string said = RunCommand(c.command, c.limitMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.command;
    EXPECT_EQ(said.rfind("sicharo: AfterRun: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}

#ifdef _WIN32
// A job file whose access list lets everybody write it names no command.
TEST_F(AfterRunTest, CommandOfAJobFileOthersMayChangeDoesNotRun) {
  const std::string out = dir_ / "out.txt";
  EXPECT_EQ(RunCommand(ProbeCommand(out, 0)), "");
  ASSERT_TRUE(Exists(out)) << "the test's own file is the user's alone";
  fs::remove(out);

  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = FILE_GENERIC_WRITE;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring path(run_.jobFilePath.begin(), run_.jobFilePath.end());
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &old, nullptr, &descriptor),
            ERROR_SUCCESS);
  PACL widened = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &grant, old, &widened), ERROR_SUCCESS);
  ASSERT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, widened, nullptr),
            ERROR_SUCCESS);
  LocalFree(widened);
  LocalFree(descriptor);

  const std::string said = RunCommand(ProbeCommand(out, 0));
  EXPECT_EQ(said.rfind("sicharo: AfterRun: wird nicht ausgef", 0), 0u) << said;
  EXPECT_NE(said.find(" darf auch "), std::string::npos) << said;
  EXPECT_FALSE(Exists(out));
}
#endif

#ifndef _WIN32
// What the time limit ends: the command's whole process group, a child it left running included.
TEST_F(AfterRunTest, TimeLimitEndsEverythingTheCommandStarted) {
  const std::string pidFile = dir_ / "pid";
  const std::string said = RunCommand("sh -c \"sleep 60 & echo $! >" + pidFile + "; wait\"", 300);
  EXPECT_NE(said.find("abgebrochen"), std::string::npos) << said;
  const pid_t child = std::stoi(ReadFile(pidFile));
  // Gone, or a zombie left to whoever reaps orphans here, once the kill has reached it (a child
  // that was never sent it sleeps on and fails the test).
  std::string stat;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
  kill(child, SIGKILL);
}

// A job file someone else may change names no command: said on standard error, nothing run.
TEST_F(AfterRunTest, CommandOfAJobFileOthersMayChangeDoesNotRun) {
  if (!testing_support::RunningAsRoot())
    GTEST_SKIP() << "needs root: the job file is handed to another user";
  const std::string out = dir_ / "out.txt";
  const struct {
    const char* what;
    uid_t owner;
    mode_t fileMode;
    mode_t folderMode;
    const char* said;  // empty: the command runs
  } cases[] = {
      {"another user's file", 65534, 0600, 0700, "gehört nicht Ihnen"},
      {"group may write", 0, 0620, 0700, "dürfen auch andere ändern (Rechte 620)"},
      {"others may write", 0, 0602, 0700, "dürfen auch andere ändern (Rechte 602)"},
      {"folder others may write", 0, 0600, 0777, "dürfen auch andere Dateien ersetzen"},
      {"sticky folder others may write", 0, 0600, 01777, ""},
      {"the user's alone", 0, 0644, 0755, ""},
  };
  for (const auto& c : cases) {
    fs::remove(out);
    ASSERT_EQ(chown(run_.jobFilePath.c_str(), c.owner, 0), 0);
    ASSERT_EQ(chmod(run_.jobFilePath.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), c.folderMode), 0);
    const std::string said = RunCommand(ProbeCommand(out, 0));
    chmod(dir_.path().c_str(), 0700);
    if (c.said[0] == '\0') {
      EXPECT_EQ(said, "") << c.what;
      EXPECT_TRUE(Exists(out)) << c.what;
      continue;
    }
    EXPECT_EQ(said.rfind("sicharo: AfterRun: wird nicht ausgeführt, denn ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    EXPECT_FALSE(Exists(out)) << c.what;
  }
}
#endif

}  // namespace
