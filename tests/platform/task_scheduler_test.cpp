// The schedule as a task of the Windows Task Scheduler, through a stand-in for its calls.
#include "platform/task_scheduler.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

using platform::Schedule;
using platform::ScheduleKind;
using platform::TaskCall;

// Holds tasks by folder and name as the Task Scheduler would; refuses a new folder on request.
class StandInTaskService : public platform::TaskService {
 public:
  std::string CurrentUser() override { return "PC\\anna"; }
  // Each call is logged in order; then it either refuses with a message in why or notes the
  // folder. refuseFolder can be flipped between calls to change the outcome for later Applies.
  TaskCall MakeFolder(const std::string& folder, std::string& why) override {
    calls.push_back("MakeFolder " + folder);
    if (refuseFolder) {
      why = "Zugriff verweigert.";
      return TaskCall::Refused;
    }
    folders.insert({folder, true});
    return TaskCall::Done;
  }
  // A missing task leaves xml untouched, and reads are not logged in calls.
  TaskCall ReadTask(const std::string& folder, const std::string& name, std::string& xml,
                    std::string&) override {
    auto task = tasks.find({folder, name});
    if (task == tasks.end())
      return TaskCall::Missing;
    xml = task->second;
    return TaskCall::Done;
  }
  // Registering under an existing folder and name overwrites that task's XML.
  TaskCall RegisterTask(const std::string& folder, const std::string& name, const std::string& xml,
                        std::string&) override {
    calls.push_back("RegisterTask " + folder + "|" + name);
    tasks[{folder, name}] = xml;
    return TaskCall::Done;
  }
  TaskCall DeleteTask(const std::string& folder, const std::string& name, std::string&) override {
    calls.push_back("DeleteTask " + folder + "|" + name);
    // erase gives the number removed, here 0 or 1, so deleting an absent task reports Missing.
    return tasks.erase({folder, name}) ? TaskCall::Done : TaskCall::Missing;
  }

  bool refuseFolder = false;
  std::map<std::string, bool> folders;
  // Keyed by folder and name; the empty folder is the root folder.
  std::map<std::pair<std::string, std::string>, std::string> tasks;
  std::vector<std::string> calls;
};

const char kProgram[] = "C:\\Program Files\\Sicharo\\sicharo.exe";
// Spaces, "&", "$", "'" and "%" in one path test XML escaping, argument quoting and the task name
// at once.
const char kJobFile[] = "C:\\Users\\anna\\Eigene Dateien\\Jobs & $Sicherung's 100%.ini";

TEST(TaskSchedulerTest, EachScheduleIsReadBackFromTheTaskItMakes) {
  const std::vector<Schedule> schedules = {
      {ScheduleKind::Daily, 7, 30},        {ScheduleKind::Daily, 0, 0},
      {ScheduleKind::Daily, 23, 59},       {ScheduleKind::EveryHours, 0, 0, 1},
      {ScheduleKind::EveryHours, 0, 0, 6}, {ScheduleKind::AtLogon},
  };
  for (const Schedule& schedule : schedules) {
    // Packs a case into one traced number, e.g. a daily 7:30 ends in the digits 730.
    SCOPED_TRACE(static_cast<int>(schedule.kind) * 10000 + schedule.hour * 100 + schedule.minute +
                 schedule.hours);
    const std::string xml = platform::TaskXml(kProgram, kJobFile, "PC\\anna", schedule);
    Schedule read;
    std::string why;
    // Every schedule must come back unchanged from the XML that TaskXml builds for it.
    ASSERT_TRUE(platform::ScheduleFromTaskXml(xml, read, why)) << why;
    EXPECT_EQ(read, schedule);
    // The current user's interactive token, no password; a missed run as soon as possible; on
    // battery too; no time limit; the program with its arguments escaped for XML.
    for (const char* part :
         {"<UserId>PC\\anna</UserId>", "<LogonType>InteractiveToken</LogonType>",
          "<StartWhenAvailable>true</StartWhenAvailable>",
          "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
          "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
          "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
          "<Command>C:\\Program Files\\Sicharo\\sicharo.exe</Command>",
          "<Arguments>/s /z /f &quot;C:\\Users\\anna\\Eigene Dateien\\Jobs &amp; "
          "$Sicherung&apos;s 100%.ini&quot;</Arguments>"})
      EXPECT_NE(xml.find(part), std::string::npos) << part;
    // The task holds no password, only the account it runs under.
    EXPECT_EQ(xml.find("Password"), std::string::npos);
  }
  // The logon trigger names the user.
  const std::string logon =
      platform::TaskXml(kProgram, kJobFile, "PC\\anna", {ScheduleKind::AtLogon});
  // Matches the exact layout, six spaces deep: the trigger's Enabled line comes before its UserId
  // line.
  EXPECT_NE(logon.find("<LogonTrigger>\n      <Enabled>true</Enabled>\n      "
                       "<UserId>PC\\anna</UserId>"),
            std::string::npos);
}

TEST(TaskSchedulerTest, ArgumentsGiveTheJobFileBackAsOneItem) {
  // A trailing backslash, a double space, quote and dollar, and a non-ASCII letter are the cases
  // where command-line splitting could differ.
  for (const char* path : {kJobFile, "D:\\Sicherung\\", "C:\\a  b\\x'y$z.ini", "E:\\Müller.ini"}) {
    SCOPED_TRACE(path);
    const std::vector<std::string> items =
        platform::SplitCommandLine(platform::TaskArguments(path));
    // Splitting must give exactly four items, the last one the path byte for byte, so
    // TaskArguments' quoting reverses cleanly.
    EXPECT_EQ(items, (std::vector<std::string>{"/s", "/z", "/f", path}));
  }
}

TEST(TaskSchedulerTest, ReadsTheTaskAsTheSchedulerWritesItAndRefusesOthers) {
  // The XML is framed as the Task Scheduler hands it back: a UTF-16 declaration, the task
  // namespace and CRLF line breaks.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task version=\"1.2\" "
      "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n  <Triggers>\r\n";
  const std::string tail = "  </Triggers>\r\n</Task>\r\n";
  // A daily calendar trigger repeated over one day; snprintf fills in the interval, the start time
  // and the days interval.
  const std::string repeated =
      "    <CalendarTrigger>\r\n      <Repetition>\r\n        <Interval>%s</Interval>\r\n"
      "        <Duration>P1D</Duration>\r\n      </Repetition>\r\n      "
      "<StartBoundary>2024-05-01T%s</StartBoundary>\r\n      <ScheduleByDay>\r\n        "
      "<DaysInterval>%s</DaysInterval>\r\n      </ScheduleByDay>\r\n    </CalendarTrigger>\r\n";
  auto calendar = [&](const char* interval, const char* time, const char* days) {
    char text[1024];
    std::snprintf(text, sizeof text, repeated.c_str(), interval, time, days);
    return std::string(text);
  };
  struct Case {
    std::string triggers;
    bool read;
    Schedule schedule;
  };
  // "PT120M" reads as 2 hours, and a start time with a "+01:00" offset is accepted. A trigger
  // without repetition is a daily run at its start time, here 18:05.
  const std::vector<Case> cases = {
      {calendar("PT8H", "00:00:00", "1"), true, {ScheduleKind::EveryHours, 0, 0, 8}},
      {calendar("PT120M", "00:00:00+01:00", "1"), true, {ScheduleKind::EveryHours, 0, 0, 2}},
      {"    <CalendarTrigger>\r\n      <StartBoundary>2024-05-01T18:05:00</StartBoundary>\r\n"
       "      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\r\n"
       "    </CalendarTrigger>\r\n",
       true,
       {ScheduleKind::Daily, 18, 5}},
      {"    <LogonTrigger>\r\n      <UserId>PC\\anna</UserId>\r\n    </LogonTrigger>\r\n",
       true,
       {ScheduleKind::AtLogon}},
      // Every second day, every 90 minutes, repetitions from another hour, two triggers, a
      // weekly or a one-off trigger: nothing the dialog can show.
      {calendar("PT8H", "00:00:00", "2"), false, {}},
      {calendar("PT90M", "00:00:00", "1"), false, {}},
      {calendar("PT8H", "03:00:00", "1"), false, {}},
      {calendar("PT8H", "00:00:00", "1") + "    <LogonTrigger/>\r\n", false, {}},
      {"    <CalendarTrigger><StartBoundary>2024-05-01T18:05:00</StartBoundary>"
       "<ScheduleByWeek><WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>",
       false,
       {}},
      {"    <TimeTrigger><StartBoundary>2024-05-01T18:05:00</StartBoundary></TimeTrigger>",
       false,
       {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triggers);
    Schedule schedule;
    std::string why;
    // Each refusal must also leave a reason in why.
    EXPECT_EQ(platform::ScheduleFromTaskXml(head + c.triggers + tail, schedule, why), c.read);
    if (c.read)
      EXPECT_EQ(schedule, c.schedule);
    else
      EXPECT_FALSE(why.empty());
  }
}

TEST(TaskSchedulerTest, AppliesReadsBackAndRemovesTheTaskInItsFolder) {
  StandInTaskService service;
  platform::TaskScheduler scheduler(service);
  const platform::SchedulerFacts facts = scheduler.Facts();
  // It catches up on missed runs and starts at logon, but does not run while the user is logged
  // out.
  EXPECT_TRUE(facts.catchesUp && facts.atLogon);
  EXPECT_FALSE(facts.runsLoggedOut);

  Schedule schedule{ScheduleKind::Daily, 1, 1};
  std::string why;
  // With no task, Read succeeds and resets the Daily 1:01 given in to the empty schedule.
  ASSERT_TRUE(scheduler.Read(kJobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{});

  // Each ":" and "\" becomes "_", so "C:\Users\..." turns into "C__Users_...".
  const std::string name = "C__Users_anna_Eigene Dateien_Jobs & $Sicherung's 100%.ini";
  ASSERT_TRUE(scheduler.Apply(kProgram, kJobFile, {ScheduleKind::EveryHours, 0, 0, 4}, why)) << why;
  EXPECT_EQ(service.tasks.count({"Sicharo", name}), 1u);
  ASSERT_TRUE(scheduler.Read(kJobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, (Schedule{ScheduleKind::EveryHours, 0, 0, 4}));

  // A changed schedule replaces the task; another user's or job file's tasks stay.
  service.tasks[{"", "Backup"}] = "<Task/>";
  // A root-folder task and another job file's task in the same folder must survive.
  service.tasks[{"Sicharo", "D__other.ini"}] = "<Task/>";
  ASSERT_TRUE(scheduler.Apply(kProgram, kJobFile, {ScheduleKind::AtLogon}, why)) << why;
  ASSERT_TRUE(scheduler.Read(kJobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{ScheduleKind::AtLogon});
  // The empty schedule deletes the task.
  ASSERT_TRUE(scheduler.Apply(kProgram, kJobFile, {}, why)) << why;
  ASSERT_TRUE(scheduler.Read(kJobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{});
  // Only the two foreign tasks remain.
  EXPECT_EQ(service.tasks.size(), 2u);
  EXPECT_EQ(service.tasks.count({"Sicharo", name}), 0u);
}

TEST(TaskSchedulerTest, WhereTheFolderIsRefusedTheTaskGoesToTheRootFolder) {
  StandInTaskService service;
  service.refuseFolder = true;
  platform::TaskScheduler scheduler(service);
  std::string why;
  ASSERT_TRUE(scheduler.Apply(kProgram, "C:\\jobs.ini", {ScheduleKind::Daily, 6, 45}, why)) << why;
  // In the root folder the name carries a prefix, so it stays apart from other root tasks.
  EXPECT_EQ(service.tasks.count({"", "Sicharo \xE2\x80\x93 C__jobs.ini"}), 1u);
  Schedule schedule;
  ASSERT_TRUE(scheduler.Read("C:\\jobs.ini", schedule, why)) << why;
  EXPECT_EQ(schedule, (Schedule{ScheduleKind::Daily, 6, 45}));

  // Once the folder is allowed, the task moves there and leaves no copy behind.
  service.refuseFolder = false;
  ASSERT_TRUE(scheduler.Apply(kProgram, "C:\\jobs.ini", {ScheduleKind::Daily, 7, 0}, why)) << why;
  // A single task means the root copy was deleted once the task was registered in its folder.
  EXPECT_EQ(service.tasks.size(), 1u);
  EXPECT_EQ(service.tasks.count({"Sicharo", "C__jobs.ini"}), 1u);
}

TEST(TaskSchedulerTest, LeavesATaskOfTheSameNameForAnotherJobFileAlone) {
  // "C:\a_b.ini" and "C:\a\b.ini" share the task name "C__a_b.ini".
  StandInTaskService service;
  platform::TaskScheduler scheduler(service);
  std::string why;
  ASSERT_TRUE(scheduler.Apply(kProgram, "C:\\a_b.ini", {ScheduleKind::Daily, 6, 0}, why)) << why;
  const auto tasks = service.tasks;
  Schedule schedule;
  // The name matches, but the stored task was made for "C:\a_b.ini", so Read fails with a reason
  // in why.
  EXPECT_FALSE(scheduler.Read("C:\\a\\b.ini", schedule, why));
  EXPECT_NE(why.find("nicht zu dieser Auftragsdatei"), std::string::npos) << why;
  for (const Schedule& other : {Schedule{}, Schedule{ScheduleKind::AtLogon}})
    EXPECT_FALSE(scheduler.Apply(kProgram, "C:\\a\\b.ini", other, why));
  EXPECT_EQ(service.tasks, tasks);
}

TEST(TaskSchedulerTest, RefusesPathsTheTaskCannotCarry) {
  StandInTaskService service;
  platform::TaskScheduler scheduler(service);
  std::string why;
  // "%TEMP%" would become the value of the variable; a single "%" stays as it is.
  EXPECT_FALSE(scheduler.Apply(kProgram, "C:\\%TEMP%\\jobs.ini", {ScheduleKind::AtLogon}, why));
  EXPECT_NE(why.find("%"), std::string::npos);
  // A "%...%" pair in the program path is refused in the same way.
  EXPECT_FALSE(scheduler.Apply("C:\\100%\\x%.exe", "C:\\j.ini", {ScheduleKind::AtLogon}, why));
  // A refused path registers nothing.
  EXPECT_TRUE(service.tasks.empty());
  // A single "%" in the job file is accepted.
  EXPECT_TRUE(scheduler.Apply(kProgram, "C:\\100%.ini", {ScheduleKind::AtLogon}, why)) << why;
}

}  // namespace
