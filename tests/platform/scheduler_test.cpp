// The texts of the Linux scheduler: quoting, the unit files and the crontab line read back, and a
// crontab whose other lines stay as they were.
#include "platform/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Daily at hour 3, minute 5: OnCalendarValue gives "*-*-* 03:05:00", and the interval field stays
// 0 for a daily schedule.
const Schedule kDaily{ScheduleKind::Daily, 3, 5, 0};
// Every 6 hours counted from midnight: OnCalendarValue gives "*-*-* 0/6:00:00", and hour and
// minute stay 0.
const Schedule kEveryHours{ScheduleKind::EveryHours, 0, 0, 6};

TEST(SchedulerTextTest, UnitFileItemsEscapeWhatSystemdWouldExpand) {
  struct Case {
    std::string item;
    std::string quoted;
  };
  // A space only needs the surrounding double quotes; "%" doubles to "%%" and "$" to "$$" so
  // systemd keeps them literal; a double quote and a backslash each get a backslash, while a
  // single quote passes as it is.
  const std::vector<Case> cases = {
      {"/home/a b/job.ini", R"("/home/a b/job.ini")"},
      {"/x/100%/$HOME/job.ini", R"("/x/100%%/$$HOME/job.ini")"},
      {R"(/x/"it's"\job.ini)", R"("/x/\"it's\"\\job.ini")"},
  };
  for (const Case& c : cases) {
    std::string quoted;
    ASSERT_TRUE(QuoteForUnitFile(c.item, quoted)) << c.item;
    EXPECT_EQ(quoted, c.quoted) << c.item;
  }
  std::string quoted;
  // A line break cannot be carried in a unit-file item, so quoting fails, and CrontabLine with
  // such a path gives an empty text rather than a line.
  EXPECT_FALSE(QuoteForUnitFile("/x/a\nb", quoted));
  EXPECT_TRUE(CrontabLine("/p", "/x/a\nb", kDaily).empty());
}

TEST(SchedulerTextTest, CrontabCommandQuotesForTheShellAndEscapesPercentForCron) {
  std::string line;
  ASSERT_TRUE(CrontabCommandLine("/usr/bin/sicharo", R"(/h/it's 100%\%/$x.ini)", line));
  // Each item is single-quoted for the shell. "'" becomes "'\''". Each "%" closes the quote,
  // stands as "\%" for cron and reopens it, so "%\%" becomes "'\%'" + "\" + "'\%'". "$" stays
  // literal inside the quotes.
  EXPECT_EQ(line, R"('/usr/bin/sicharo' /s /z /f '/h/it'\''s 100'\%'\'\%'/$x.ini')");
}

TEST(SchedulerTextTest, SchedulesComeBackFromTheirTimerAndCrontabLine) {
  // Boundaries: midnight and 23:59 for a daily run, 1 and 24 for the interval; each must come back
  // from the timer text and from a crontab built from an empty one.
  const std::vector<Schedule> schedules = {
      kDaily,      {ScheduleKind::Daily, 23, 59, 0},    {ScheduleKind::Daily, 0, 0, 0},
      kEveryHours, {ScheduleKind::EveryHours, 0, 0, 1}, {ScheduleKind::EveryHours, 0, 0, 24}};
  for (const Schedule& schedule : schedules) {
    Schedule fromTimer;
    ASSERT_TRUE(ScheduleFromTimer(TimerUnitText("/j.ini", schedule), fromTimer));
    EXPECT_EQ(fromTimer, schedule) << OnCalendarValue(schedule);
    Schedule fromCrontab;
    const std::string crontab =
        ReplaceCrontabLine("", "/j.ini", CrontabLine("/p", "/j.ini", schedule));
    ASSERT_TRUE(ScheduleFromCrontab(crontab, "/j.ini", fromCrontab)) << crontab;
    EXPECT_EQ(fromCrontab, schedule) << crontab;
  }
  EXPECT_EQ(OnCalendarValue(kDaily), "*-*-* 03:05:00");
  EXPECT_EQ(OnCalendarValue(kEveryHours), "*-*-* 0/6:00:00");
  std::string timer = TimerUnitText("/j.ini", kDaily);
  // Persistent=true has systemd run a timer that was missed while the machine was off at its next
  // start.
  EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
  // Another job file's line is not this one's schedule.
  Schedule other;
  // Reading succeeds: a crontab without this job file's line is no error, only kind None.
  ASSERT_TRUE(ScheduleFromCrontab(
      ReplaceCrontabLine("", "/k.ini", CrontabLine("/p", "/k.ini", kDaily)), "/j.ini", other));
  EXPECT_EQ(other.kind, ScheduleKind::None);
}

TEST(SchedulerTextTest, ServiceStartsAtLogonOnlyForThatSchedule) {
  std::string service;
  ASSERT_TRUE(ServiceUnitText("/p", "/j.ini", {ScheduleKind::AtLogon, 0, 0, 0}, service));
  EXPECT_TRUE(ServiceStartsAtLogon(service));
  ASSERT_TRUE(ServiceUnitText("/p", "/j.ini", kDaily, service));
  EXPECT_FALSE(ServiceStartsAtLogon(service));
  // The service quotes program and job file as unit-file items, followed by the same "/s /z /f"
  // switches as the crontab command.
  EXPECT_NE(service.find("\nExecStart=\"/p\" /s /z /f \"/j.ini\"\n"), std::string::npos);
}

TEST(SchedulerTextTest, CrontabKeepsTheUsersOtherLinesByteForByte) {
  // A CRLF line, an empty MAILTO, a line with another marker comment, a blank line, a trailing tab
  // and cron's "%" escapes. The last line is another job file's line with its first ten characters
  // replaced by another time.
  const std::string users =
      "# m h dom mon dow command\r\n"
      "MAILTO=\"\"\n"
      "*/5 * * * * /usr/bin/true # sicharo-0000000000000000\n"
      "\n"
      "@reboot  echo '100%' \\% > /dev/null\t\n"
      "0 1 * * * " +
      CrontabLine("/p", "/other.ini", kDaily).substr(10) + "\n";
  const std::string daily = CrontabLine("/p", "/j.ini", kDaily);
  const std::string hourly = CrontabLine("/p", "/j.ini", kEveryHours);

  const std::string added = ReplaceCrontabLine(users, "/j.ini", daily);
  // Adding appends the line and a line break after the untouched text.
  EXPECT_EQ(added, users + daily + "\n");
  const std::string changed = ReplaceCrontabLine(added, "/j.ini", hourly);
  EXPECT_EQ(changed, users + hourly + "\n");
  // An empty line removes this job file's line and gives back the user's text exactly.
  EXPECT_EQ(ReplaceCrontabLine(changed, "/j.ini", ""), users);

  // A line of the program's in the middle is changed in its place; a last line without a line
  // break keeps its bytes and gets one before the added line.
  const std::string middle = "A=1\n" + daily + "\nB=2";
  // The line is found by its job file and replaced where it stands, and the neighbours keep their
  // breaks.
  EXPECT_EQ(ReplaceCrontabLine(middle, "/j.ini", hourly), "A=1\n" + hourly + "\nB=2");
  EXPECT_EQ(ReplaceCrontabLine(middle, "/j.ini", ""), "A=1\nB=2");
  // "B=2" has no final break, so one is inserted before the appended line.
  EXPECT_EQ(ReplaceCrontabLine("B=2", "/j.ini", daily), "B=2\n" + daily + "\n");
}

}  // namespace
}  // namespace platform
