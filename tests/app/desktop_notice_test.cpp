// The desktop notice of an unattended run with trouble, on a private session bus with a stand-in
// for the desktop's notification service that records each call.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/after_run.h"
#include "gui/desktop_notice.h"
#include "test_support.h"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunSicharo;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteFile;

// Sets an environment variable (or unsets it with nullptr) for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class DesktopNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    bus_ = dir_ / "bus";
    // A bus of its own, listening on "bus" in the test's folder, as a session keeps it in its
    // runtime folder.
    const auto daemon = RunCommand("dbus-daemon --session --address=unix:path=" + bus_ +
                                   " --print-address=1 --print-pid=1 --fork --nosyslog");
    ASSERT_EQ(daemon.exitCode, 0) << daemon.output;
    const size_t lineEnd = daemon.output.find('\n');
    address_ = daemon.output.substr(0, lineEnd);
    daemonPid_ = std::stoi(daemon.output.substr(lineEnd + 1));
    const auto service = RunCommand(ShellQuote(NOTIFICATION_SERVICE) + " " + ShellQuote(address_) +
                                    " " + ShellQuote(Record()) + " >/dev/null 2>&1 & echo $!");
    servicePid_ = std::stoi(service.output);
    for (int i = 0; i < 400 && !Exists(Record() + ".ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(Exists(Record() + ".ready")) << "the stand-in service did not come up";
  }
  void TearDown() override {
    if (servicePid_ > 0)
      kill(servicePid_, SIGTERM);
    if (daemonPid_ > 0)
      kill(daemonPid_, SIGTERM);
  }

  std::string Record() const { return dir_ / "notices.txt"; }

  // A run whose job 2 had errors and whose job 3 could not start, with no `AfterRun` command.
  FinishedRun TroubledRun() const {
    FinishedRun run;
    run.jobFilePath = dir_ / "jobs.ini";
    run.historyPath = dir_ / "jobs.history";
    run.exitCode = 1;
    HistoryRecord clean;
    clean.jobNumber = 1;
    clean.report = "/home/anna/Berichte/eins.txt";
    HistoryRecord errors;
    errors.jobNumber = 2;
    errors.result = HistoryResult::Errors;
    errors.errors = 3;
    errors.report = "/home/anna/Berichte/Fotos & <Filme>.txt";
    HistoryRecord missing;
    missing.jobNumber = 3;
    missing.result = HistoryResult::NotAvailable;
    run.records = {clean, errors, missing};
    return run;
  }

  TempDir dir_;
  std::string bus_;
  std::string address_;
  int daemonPid_ = 0;
  int servicePid_ = 0;
};

// The service took the notice: the jobs with trouble, each with its report (the markup the
// service reads written so that it shows the path as it is); the clean job is not named.
constexpr char kTroubleNotice[] =
    "Sicharo: 2 Aufträge mit Fehlern\n"
    "Auftrag 2: 3 Fehler – Bericht: /home/anna/Berichte/Fotos &amp; &lt;Filme&gt;.txt\n"
    "Auftrag 3: nicht verfügbar – kein Bericht\n"
    "--\n";

TEST_F(DesktopNoticeTest, RunWithTroubleIsSentNamingItsJobsAndReports) {
  const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  FinishUnattendedRun(TroubledRun());
  EXPECT_EQ(ReadFile(Record()), kTroubleNotice);
}

// A cron job has no bus address: the bus is found in the user's runtime folder.
TEST_F(DesktopNoticeTest, WithoutABusAddressTheRuntimeFolderGivesTheBus) {
  const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const ScopedVariable runtime("XDG_RUNTIME_DIR", dir_.path().c_str());
  FinishUnattendedRun(TroubledRun());
  EXPECT_EQ(ReadFile(Record()), kTroubleNotice);
}

TEST_F(DesktopNoticeTest, CleanRunSendsNothing) {
  const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  FinishedRun run = TroubledRun();
  run.exitCode = 0;
  run.records.resize(1);
  FinishUnattendedRun(run);
  EXPECT_EQ(ReadFile(Record()), "");
}

// No bus anywhere, or one named that is not there: nothing sent, nothing said, no waiting.
TEST_F(DesktopNoticeTest, NoBusSendsNothing) {
  TempDir empty;
  const std::string gone = "unix:path=" + (empty / "bus");
  for (const char* named : {static_cast<const char*>(nullptr), gone.c_str()}) {
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", named);
    const ScopedVariable runtime("XDG_RUNTIME_DIR", empty.path().c_str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gui::ShowDesktopNotice({"Sicharo: 1 Auftrag mit Fehlern", "Auftrag 1"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(gui::kNoticeBusTimeoutMs));
  }
  EXPECT_EQ(ReadFile(Record()), "");
}

// The program end to end: an unattended run with trouble sends the notice (its exit code stays
// the run's), a clean one does not; a run without a bus says nothing more than the run's own.
TEST_F(DesktopNoticeTest, UnattendedRunWithTroubleSendsTheNotice) {
  TempDir work;
  WriteFile(work / "Quelle/a.txt", "a");
  const std::string jobFile = work / "jobs.ini";
  const std::string env = "DBUS_SESSION_BUS_ADDRESS=" + ShellQuote(address_) + " ";
  WriteFile(jobFile, testing_support::JobFile(work / "Quelle/", work / "Ziel/", ""));
  auto run = RunCommand(env + ShellQuote(SICHARO_BINARY) + " /s /f " + ShellQuote(jobFile));
  EXPECT_EQ(run.exitCode, 1) << run.output;  // no destination: the job is cancelled
  EXPECT_EQ(ReadFile(Record()).rfind("Sicharo: ", 0), 0u) << ReadFile(Record());

  const std::string withoutBus =
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + ShellQuote(work / "nobus") +
      " XDG_RUNTIME_DIR=" + ShellQuote(work.path()) + " ";
  const auto quiet =
      RunCommand(withoutBus + ShellQuote(SICHARO_BINARY) + " /s /f " + ShellQuote(jobFile));
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.output, run.output) << "nothing said of a missing bus";

  WriteFile(work / "Ziel/a.txt", "");
  WriteFile(Record(), "");
  run = RunCommand(env + ShellQuote(SICHARO_BINARY) + " /s /f " + ShellQuote(jobFile));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadFile(Record()), "");
}

}  // namespace
