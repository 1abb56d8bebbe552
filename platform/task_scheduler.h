// The schedule of a job file as a task of the Windows Task Scheduler, made and read back through
// the few calls of a TaskService: one task per job file, in the folder "Sicharo", or in the root
// folder as "Sicharo – <job file>" where the folder is refused. The task runs as the current user
// only while that user is logged on (no stored password), starts a missed run as soon as it can,
// and runs on battery too.
#pragma once

#include <memory>
#include <string>

#include "platform/schedule.h"
#include "platform/task_service.h"

namespace platform {

inline constexpr char kTaskFolder[] = "Sicharo";

// The task's name in its folder: the job file's full path with the characters a task name may
// not hold ("\/:*?"<>|") as "_".
std::string TaskNameFor(const std::string& jobFilePath);
// The name in the root folder: "Sicharo – " and the above.
std::string RootTaskNameFor(const std::string& jobFilePath);
// The task's arguments: "/s /z /f" and the job file, in quotes as the
// program splits its own command line.
std::string TaskArguments(const std::string& jobFilePath);
// The task's XML definition (schedule not None).
std::string TaskXml(const std::string& programPath, const std::string& jobFilePath,
                    const std::string& user, const Schedule& schedule);
// The schedule that a task's XML holds; false with `why` when it holds none that the program
// makes (several triggers, other days, other intervals).
bool ScheduleFromTaskXml(const std::string& xml, Schedule& schedule, std::string& why);

// The Task Scheduler's own calls (scheduler_win32.cpp; Windows only).
std::unique_ptr<TaskService> MakeHostTaskService();

class TaskScheduler : public Scheduler {
 public:
  explicit TaskScheduler(TaskService& service) : service_(service) {}
  SchedulerFacts Facts() override;
  bool Read(const std::string& jobFilePath, Schedule& schedule, std::string& why) override;
  bool Apply(const std::string& programPath, const std::string& jobFilePath,
             const Schedule& schedule, std::string& why) override;

 private:
  // Where the job file's task is: Done with its XML, Missing, or Failed with `why`. A task of
  // the name that runs another job file is Refused.
  TaskCall Find(const std::string& folder, const std::string& name, const std::string& jobFilePath,
                std::string& xml, std::string& why);
  // Deletes the job file's task at that place, if there is one.
  bool Remove(const std::string& folder, const std::string& name, const std::string& jobFilePath,
              std::string& why);

  TaskService& service_;
};

}  // namespace platform
