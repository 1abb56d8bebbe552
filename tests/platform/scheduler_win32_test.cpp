// The host's Task Scheduler for real: a task made, read back and removed. Where the scheduler
// cannot be reached (Wine without its service), the test says why and is skipped.
#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/schedule.h"
#include "platform/task_scheduler.h"

namespace {

using platform::Schedule;
using platform::ScheduleKind;

TEST(SchedulerWin32Test, MakesReadsBackAndRemovesATask) {
  const std::string jobFile = "C:\\Sicharo-Test " + std::to_string(GetCurrentProcessId()) +
                              "\\Jobs & $Sicherung's 100%.ini";
  const std::string program = "C:\\Program Files\\Sicharo\\sicharo.exe";
  std::unique_ptr<platform::Scheduler> scheduler = platform::MakeHostScheduler();
  Schedule schedule{ScheduleKind::Daily, 1, 2};
  std::string why;
  if (!scheduler->Read(jobFile, schedule, why))
    GTEST_SKIP() << "The Task Scheduler is not reachable here: " << why;
  EXPECT_EQ(schedule, Schedule{});

  for (const Schedule& wanted :
       {Schedule{ScheduleKind::Daily, 5, 30}, Schedule{ScheduleKind::EveryHours, 0, 0, 3},
        Schedule{ScheduleKind::AtLogon}}) {
    SCOPED_TRACE(static_cast<int>(wanted.kind));
    ASSERT_TRUE(scheduler->Apply(program, jobFile, wanted, why)) << why;
    ASSERT_TRUE(scheduler->Read(jobFile, schedule, why)) << why;
    EXPECT_EQ(schedule, wanted);
  }
  // The task runs the program with the job file as one item, in the folder or the root folder.
  std::unique_ptr<platform::TaskService> service = platform::MakeHostTaskService();
  std::string xml;
  if (service->ReadTask(platform::kTaskFolder, platform::TaskNameFor(jobFile), xml, why) !=
      platform::TaskCall::Done) {
    ASSERT_EQ(service->ReadTask("", platform::RootTaskNameFor(jobFile), xml, why),
              platform::TaskCall::Done)
        << why;
  }
  EXPECT_NE(xml.find("sicharo.exe"), std::string::npos) << xml;
  EXPECT_NE(xml.find("/s /z /f"), std::string::npos) << xml;

  ASSERT_TRUE(scheduler->Apply(program, jobFile, Schedule{}, why)) << why;
  ASSERT_TRUE(scheduler->Read(jobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{});
}

}  // namespace
