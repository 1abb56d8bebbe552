// The host's Task Scheduler for real: a task made in the folder "Sicharo", read back and removed.
// Wine keeps a task's registration, description and settings but drops its triggers, principal
// and action: there the test checks what Wine keeps, and that a task the program cannot recognise
// as its own is left alone.
#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/schedule.h"
#include "platform/task_scheduler.h"
#include "platform/text_win32.h"
#include "platform/windowless_start.h"
#include "test_support.h"

namespace {

using platform::Schedule;
using platform::ScheduleKind;
using platform::TaskCall;

TEST(SchedulerWin32Test, MakesReadsBackAndRemovesATask) {
  const std::string jobFile = "C:\\Sicharo-Test " + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(GetTickCount()) + "\\Jobs & $Müller's 100%.ini";
  const std::string program = "C:\\Program Files\\Sicharo\\sicharo.exe";
  std::unique_ptr<platform::Scheduler> scheduler = platform::MakeHostScheduler();
  std::unique_ptr<platform::TaskService> service = platform::MakeHostTaskService();
  const std::string name = platform::TaskNameFor(jobFile);
  Schedule schedule{ScheduleKind::Daily, 1, 2};
  std::string why;
  std::string xml;
  if (service->ReadTask(platform::kTaskFolder, name, xml, why) == TaskCall::Failed)
    GTEST_SKIP() << "The Task Scheduler is not reachable here: " << why;
  ASSERT_TRUE(scheduler->Read(jobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{});

  ASSERT_TRUE(scheduler->Apply(program, jobFile, {ScheduleKind::Daily, 5, 30}, why)) << why;
  ASSERT_EQ(service->ReadTask(platform::kTaskFolder, name, xml, why), TaskCall::Done) << why;
  EXPECT_NE(xml.find("Aufträge aus C:\\Sicharo-Test "), std::string::npos) << xml;
  EXPECT_NE(xml.find("<StartWhenAvailable>true</StartWhenAvailable>"), std::string::npos) << xml;

  if (testing_support::RunningUnderWine()) {
    // Without its action the task is not recognisably this job file's: neither read as its
    // schedule nor removed.
    EXPECT_FALSE(scheduler->Read(jobFile, schedule, why));
    EXPECT_FALSE(scheduler->Apply(program, jobFile, Schedule{}, why));
    EXPECT_EQ(service->DeleteTask(platform::kTaskFolder, name, why), TaskCall::Done) << why;
    EXPECT_EQ(service->ReadTask(platform::kTaskFolder, name, xml, why), TaskCall::Missing);
    return;
  }
  EXPECT_NE(xml.find("/s /z /f"), std::string::npos) << xml;
  for (const Schedule& wanted :
       {Schedule{ScheduleKind::Daily, 5, 30}, Schedule{ScheduleKind::EveryHours, 0, 0, 3},
        Schedule{ScheduleKind::AtLogon}}) {
    SCOPED_TRACE(static_cast<int>(wanted.kind));
    ASSERT_TRUE(scheduler->Apply(program, jobFile, wanted, why)) << why;
    ASSERT_TRUE(scheduler->Read(jobFile, schedule, why)) << why;
    EXPECT_EQ(schedule, wanted);
  }
  ASSERT_TRUE(scheduler->Apply(program, jobFile, Schedule{}, why)) << why;
  ASSERT_TRUE(scheduler->Read(jobFile, schedule, why)) << why;
  EXPECT_EQ(schedule, Schedule{});
  EXPECT_EQ(service->ReadTask(platform::kTaskFolder, name, xml, why), TaskCall::Missing);
}

// A task starts the windowless starter where it lies beside the program, else the program itself
// (a program file copied alone still runs on schedule, in a console window).
TEST(SchedulerWin32Test, TheTaskStartsTheWindowlessStarterBesideTheProgram) {
  const std::string program = platform::ProgramPath();
  const std::string starter =
      program.substr(0, program.find_last_of('\\') + 1) + platform::kWindowlessStarter;
  const std::wstring starterWide = platform::win32::WideFromUtf8(starter);
  ASSERT_EQ(GetFileAttributesW(starterWide.c_str()), INVALID_FILE_ATTRIBUTES) << starter;
  EXPECT_EQ(platform::ScheduledProgramPath(), program);
  HANDLE file = CreateFileW(starterWide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(platform::ScheduledProgramPath(), starter);
  DeleteFileW(starterWide.c_str());
}

}  // namespace
