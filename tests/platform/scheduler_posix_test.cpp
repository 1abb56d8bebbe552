// The Linux scheduler against stand-ins for `systemctl`, `loginctl` and `crontab` on the PATH,
// which keep their state in files and note every call that changes something.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/schedule.h"
#include "platform/scheduler.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The daily schedule with 3 and 5 comes out below as OnCalendar=*-*-* 03:05:00 and as a crontab
// line beginning "5 3 * * * ", so its second and third values are the hour and the minute.
const Schedule kDaily{ScheduleKind::Daily, 3, 5, 0};
const Schedule kEveryHours{ScheduleKind::EveryHours, 0, 0, 6};
const Schedule kAtLogon{ScheduleKind::AtLogon, 0, 0, 0};

// A program path and a job file path holding a blank, "%", "$", quotes and a backslash.
const char kOddFolder[] = "/it's a \"100%\" $HOME\\x";

class SchedulerPosixTest : public ::testing::Test {
 protected:
  // The scripts are written into bin_, and bin_ is put first on PATH before any scheduler call, so
  // each systemctl, loginctl and crontab the scheduler starts is one of these scripts. program_
  // and jobFile_ both lie under kOddFolder.
  void SetUp() override {
    bin_ = temp_.path() + "/bin";
    state_ = temp_.path() + "/state";
    units_ = temp_.path() + "/config/systemd/user";
    mkdir(state_.c_str(), 0755);
    // The systemctl script logs every call to calls.all, but only calls that reach its last line
    // go to calls, which TakeCalls reads; show-environment and is-enabled exit early and so never
    // count as changes. A no-manager file makes show-environment fail, an enabled-<unit> file
    // marks a unit enabled, and a call without --user first exits with 2.
    Script("systemctl", R"sh(all="$*"
echo "systemctl $all" >> "$S/calls.all"
[ "$1" = --user ] || exit 2
shift
case "$1" in
  show-environment) [ -e "$S/no-manager" ] && exit 1; exit 0 ;;
  is-enabled) if [ -e "$S/enabled-$2" ]; then echo enabled; exit 0; fi; echo disabled; exit 1 ;;
  enable) shift; [ "$1" = --now ] && shift; touch "$S/enabled-$1" ;;
  disable) shift; [ "$1" = --now ] && shift; rm -f "$S/enabled-$1" ;;
esac
echo "systemctl $all" >> "$S/calls")sh");
    // The loginctl script answers yes only while a linger file exists. It changes nothing, so it
    // logs only to calls.all.
    Script("loginctl", R"sh(echo "loginctl $*" >> "$S/calls.all"
if [ -e "$S/linger" ]; then echo yes; else echo no; fi)sh");
    // crontab -l prints the stored crontab, or fails with a message when crontab-refused exists or
    // when no crontab exists. crontab - records a change in calls and stores its input as the new
    // crontab. With chatty present it first writes 200000 bytes to standard error, so the caller
    // must drain that output while it is still feeding input.
    Script("crontab", R"sh(echo "crontab $*" >> "$S/calls.all"
case "$1" in
  -l) [ -e "$S/crontab-refused" ] && { echo "crontab: cannot open spool" >&2; exit 1; }
      [ -e "$S/crontab" ] || { echo "no crontab for $(id -un)" >&2; exit 1; }
      cat "$S/crontab" ;;
  -) echo "crontab -" >> "$S/calls"
     # A crontab that talks before it reads its input.
     [ -e "$S/chatty" ] && head -c 200000 /dev/zero >&2
     cat > "$S/crontab" ;;
esac)sh");
    // The old PATH is kept, empty when unset, so that TearDown restores it. The scripts come
    // first, and the real tools stay reachable after them.
    const char* path = getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    scheduler_ = MakeUnitScheduler(units_);
    program_ = temp_.path() + kOddFolder + "/sicharo";
    jobFile_ = temp_.path() + kOddFolder + "/jobs.ini";
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  void Script(const std::string& name, const std::string& body) {
    const std::string file = bin_ + "/" + name;
    // Each script gets a shebang and S set to the state folder, and is made executable so that a
    // PATH lookup runs it.
    WriteFile(file, "#!/bin/sh\nS='" + state_ + "'\n" + body + "\n");
    chmod(file.c_str(), 0755);
  }
  // The calls that changed something since the last look.
  std::vector<std::string> TakeCalls() {
    // Splits the file into lines. A trailing newline adds no empty entry, because start then
    // equals the size: "a\nb\n" gives two entries. Emptying the file afterwards means the next
    // call sees only later changes.
    std::vector<std::string> calls;
    const std::string text = Exists(state_ + "/calls") ? ReadFile(state_ + "/calls") : "";
    for (size_t start = 0; start < text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      calls.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    WriteFile(state_ + "/calls", "");
    return calls;
  }
  Schedule ReadBack() {
    // Filled with 9s first, so a Read that left the schedule untouched would match none of the
    // expected values.
    Schedule schedule{ScheduleKind::Daily, 9, 9, 9};
    std::string why;
    EXPECT_TRUE(scheduler_->Read(jobFile_, schedule, why)) << why;
    return schedule;
  }
  void Apply(const Schedule& schedule) {
    std::string why;
    EXPECT_TRUE(scheduler_->Apply(program_, jobFile_, schedule, why)) << why;
  }

  TempDir temp_;
  std::string bin_, state_, units_, oldPath_, program_, jobFile_;
  std::unique_ptr<Scheduler> scheduler_;
};

TEST_F(SchedulerPosixTest, TimerIsWrittenEnabledReadBackChangedAndRemoved) {
  // The timer and service files both take ScheduleName of the job file as their name inside
  // units_.
  const std::string name = ScheduleName(jobFile_);
  const std::string timer = units_ + "/" + name + ".timer";
  const std::string service = units_ + "/" + name + ".service";
  // A unit of another name that must survive the removal at the end of the test.
  WriteFile(units_ + "/mine.service", "[Service]\nExecStart=/bin/true\n");
  // Before anything is applied, Read succeeds and gives the empty Schedule{}.
  EXPECT_EQ(ReadBack(), Schedule{});

  Apply(kDaily);
  // A new timer needs a reload before it is enabled, and --now also starts it.
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"systemctl --user daemon-reload",
                                      "systemctl --user enable --now " + name + ".timer"}));
  EXPECT_NE(ReadFile(timer).find("\nOnCalendar=*-*-* 03:05:00\nPersistent=true\n"),
            std::string::npos);
  std::string command;
  // The service's ExecStart must be exactly the command line that UnitCommandLine builds from the
  // odd program and job file paths.
  ASSERT_TRUE(UnitCommandLine(program_, jobFile_, command));
  EXPECT_NE(ReadFile(service).find("\nExecStart=" + command + "\n"), std::string::npos);
  EXPECT_EQ(ReadBack(), kDaily);

  Apply(kEveryHours);
  // Changing an existing timer takes three calls in this order: disable it, reload, and enable it
  // again.
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"systemctl --user disable --now " + name + ".timer",
                                      "systemctl --user daemon-reload",
                                      "systemctl --user enable --now " + name + ".timer"}));
  EXPECT_EQ(ReadBack(), kEveryHours);

  Apply(kAtLogon);
  // At logon needs no timer: the timer file is deleted and the service itself is enabled, without
  // --now, so nothing starts right away.
  EXPECT_FALSE(Exists(timer));
  EXPECT_TRUE(ServiceStartsAtLogon(ReadFile(service)));
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"systemctl --user disable --now " + name + ".timer",
                                      "systemctl --user daemon-reload",
                                      "systemctl --user enable " + name + ".service"}));
  EXPECT_EQ(ReadBack(), kAtLogon);

  Apply(Schedule{});
  // The empty schedule disables the service, deletes both units and reloads; nothing is enabled
  // afterwards.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"systemctl --user disable " + name + ".service",
                                                   "systemctl --user daemon-reload"}));
  EXPECT_FALSE(Exists(timer));
  EXPECT_FALSE(Exists(service));
  EXPECT_EQ(ReadFile(units_ + "/mine.service"), "[Service]\nExecStart=/bin/true\n");
  EXPECT_EQ(ReadBack(), Schedule{});
}

// A timer of the program's name without what the scheduler writes into its own units is not
// treated as the scheduler's: Apply fails with a reason, the file keeps its text, and no systemctl
// call changes anything.
TEST_F(SchedulerPosixTest, UnitFilesOfTheProgramsNameThatItDidNotWriteAreLeftAlone) {
  const std::string timer = units_ + "/" + ScheduleName(jobFile_) + ".timer";
  WriteFile(timer, "[Timer]\nOnCalendar=daily\n");
  std::string why;
  EXPECT_FALSE(scheduler_->Apply(program_, jobFile_, Schedule{}, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadFile(timer), "[Timer]\nOnCalendar=daily\n");
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(SchedulerPosixTest, FactsTellLingeringAndCron) {
  // Here the user manager answers and linger is off: catching up and at-logon runs are available
  // but running logged out is not, and the advice names loginctl enable-linger.
  SchedulerFacts facts = scheduler_->Facts();
  EXPECT_TRUE(facts.catchesUp && facts.atLogon);
  EXPECT_FALSE(facts.runsLoggedOut);
  EXPECT_NE(facts.advice.find("loginctl enable-linger"), std::string::npos);
  WriteFile(state_ + "/linger", "");
  facts = scheduler_->Facts();
  EXPECT_TRUE(facts.runsLoggedOut);
  EXPECT_TRUE(facts.advice.empty());

  // Without a user manager the facts switch to cron, which neither catches up nor starts at logon.
  WriteFile(state_ + "/no-manager", "");
  facts = scheduler_->Facts();
  EXPECT_FALSE(facts.catchesUp || facts.atLogon);
  EXPECT_NE(facts.how.find("cron"), std::string::npos);
}

TEST_F(SchedulerPosixTest, CronLineIsAddedChangedAndRemovedKeepingTheUsersLines) {
  WriteFile(state_ + "/no-manager", "");
  // The user's lines hold a CRLF line end, an empty MAILTO, a blank line and an escaped %, all of
  // which must come back byte for byte.
  const std::string users = "# mine\r\nMAILTO=\"\"\n\n*/5 * * * * echo '50%' \\% >/dev/null\n";
  WriteFile(state_ + "/crontab", users);
  EXPECT_EQ(ReadBack(), Schedule{});

  Apply(kDaily);
  // The user's lines stay unchanged, and one CrontabLine plus a newline is appended after them.
  EXPECT_EQ(ReadFile(state_ + "/crontab"), users + CrontabLine(program_, jobFile_, kDaily) + "\n");
  EXPECT_EQ(ReadBack(), kDaily);
  Apply(kEveryHours);
  EXPECT_EQ(ReadBack(), kEveryHours);
  // Two Apply calls make two crontab writes; the reads through -l do not count as changes.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"crontab -", "crontab -"}));

  std::string why;
  // Cron cannot start a run at logon, so Apply fails and the every-hours line is left in place.
  EXPECT_FALSE(scheduler_->Apply(program_, jobFile_, kAtLogon, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadBack(), kEveryHours);

  Apply(Schedule{});
  EXPECT_EQ(ReadFile(state_ + "/crontab"), users);
  EXPECT_EQ(ReadBack(), Schedule{});
  // The cron path never creates the folder for systemd units.
  EXPECT_FALSE(Exists(units_));
}

// A line made while no user manager ran is what the system holds until the units take over;
// then it goes, so that no run starts twice.
TEST_F(SchedulerPosixTest, CronLineFromBeforeTheUserManagerIsReadAndReplacedByTheTimer) {
  // A user manager is present here, since no no-manager file exists, yet a cron line for this job
  // is still read back as its schedule.
  const std::string users = "0 1 * * * keep\n";
  WriteFile(state_ + "/crontab", users + CrontabLine(program_, jobFile_, kEveryHours) + "\n");
  EXPECT_EQ(ReadBack(), kEveryHours);
  // Applying through the timer removes that line and keeps the user's own line; the last change
  // recorded is the crontab write.
  Apply(kDaily);
  EXPECT_EQ(ReadFile(state_ + "/crontab"), users);
  EXPECT_EQ(ReadBack(), kDaily);
  EXPECT_EQ(TakeCalls().back(), "crontab -");
}

// A large crontab reaches a command that writes much before it reads: neither side waits for the
// other.
TEST_F(SchedulerPosixTest, ALargeCrontabReachesACommandThatTalksFirst) {
  WriteFile(state_ + "/no-manager", "");
  WriteFile(state_ + "/chatty", "");
  // Each line is 86 characters (15 for the fields and echo, 70 k's, a newline), so the loop stops
  // at 2326 lines, 200036 bytes, several times a default Linux pipe buffer of 64 KiB.
  std::string users;
  while (users.size() < 200000)
    users += "0 1 * * * echo " + std::string(70, 'k') + "\n";
  WriteFile(state_ + "/crontab", users);
  Apply(kDaily);
  EXPECT_EQ(ReadFile(state_ + "/crontab"), users + CrontabLine(program_, jobFile_, kDaily) + "\n");
}

TEST_F(SchedulerPosixTest, CrontabThatCannotBeReadIsNeverWrittenOver) {
  // crontab -l now fails even though a crontab exists; Apply must stop with the tool's message and
  // write nothing.
  WriteFile(state_ + "/no-manager", "");
  WriteFile(state_ + "/crontab", "0 1 * * * keep\n");
  WriteFile(state_ + "/crontab-refused", "");
  std::string why;
  EXPECT_FALSE(scheduler_->Apply(program_, jobFile_, kDaily, why));
  EXPECT_NE(why.find("cannot open spool"), std::string::npos);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(ReadFile(state_ + "/crontab"), "0 1 * * * keep\n");

  // Without any crontab yet, the line is the first one.
  std::remove((state_ + "/crontab-refused").c_str());
  // With no crontab at all, -l fails with "no crontab for"; that failure counts as an empty
  // crontab, so Apply writes its line alone.
  std::remove((state_ + "/crontab").c_str());
  Apply(kDaily);
  EXPECT_EQ(ReadFile(state_ + "/crontab"), CrontabLine(program_, jobFile_, kDaily) + "\n");
}

// The crontab line's command, as cron hands it to the shell ("\%" a plain "%", a bare "%" the
// end of the command), starts the program with the paths as they are.
TEST_F(SchedulerPosixTest, CrontabCommandReachesTheProgramWithItsPaths) {
  const std::string printed = temp_.path() + "/printed";
  // A program that prints each of its arguments on its own line into printed.
  WriteFile(program_,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + printed + "'\n");
  chmod(program_.c_str(), 0755);
  const std::string line = CrontabLine(program_, jobFile_, kDaily);
  std::string command;
  // The command follows the five time fields, which for kDaily are "5 3 * * * ", so 10 characters
  // are skipped.
  for (size_t i = std::string("5 3 * * * ").size(); i < line.size(); ++i) {
    // Undoes cron's rule for %: "\%" becomes a plain %, and nothing after a bare % is kept.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') {
      command += '%';
      ++i;
    } else if (line[i] == '%') {
      break;
    } else {
      command += line[i];
    }
  }
  // The command runs under /bin/sh -c, as cron runs it; exit code 127 marks a failed execl.
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  // The program must get /s, /z and /f and then the job file path whole, despite the quote, blank,
  // %, $ and backslash in it.
  EXPECT_EQ(ReadFile(printed), "/s\n/z\n/f\n" + jobFile_ + "\n");
}

// systemd itself accepts the unit files and reads the paths back as they are.
TEST_F(SchedulerPosixTest, SystemdAcceptsTheUnitFiles) {
  const std::string analyze = "/usr/bin/systemd-analyze";
  if (!Exists(analyze))
    GTEST_SKIP() << "systemd-analyze is not installed here";
  WriteFile(program_, "#!/bin/sh\n");
  chmod(program_.c_str(), 0755);
  Apply(kDaily);
  const std::string name = ScheduleName(jobFile_);
  const std::string out = temp_.path() + "/verify";
  const std::string shell = analyze + " verify '" + units_ + "/" + name + ".timer' '" + units_ +
                            "/" + name + ".service' > '" + out + "' 2>&1";
  const int status = std::system(shell.c_str());
  const std::string said = ReadFile(out);
  // A verify that failed without naming these units means the host cannot run it here, so the test
  // is skipped.
  if (said.find("Failed to") != std::string::npos && said.find(name) == std::string::npos)
    GTEST_SKIP() << "systemd-analyze cannot verify here: " << said;
  EXPECT_EQ(status, 0) << said;
  // Any message that names a unit means systemd complained about it, even when the exit status is
  // 0.
  EXPECT_EQ(said.find(name), std::string::npos) << said;
}

}  // namespace
}  // namespace platform
