// The few calls of the Windows Task Scheduler that the program's schedule needs, in UTF-8 text:
// a folder is "" for the root folder or a name such as "Sicharo"; a task is given and read back
// as its XML definition. scheduler_win32.cpp makes them through the COM interface; tests stand
// in for them.
#pragma once

#include <string>

namespace platform {

enum class TaskCall {
  Done,
  Missing,  // the folder or the task does not exist
  Refused,  // the scheduler does not allow it (e.g. a new folder)
  Failed,
};

class TaskService {
 public:
  virtual ~TaskService() = default;
  // The user who runs the program, as "DOMAIN\name".
  virtual std::string CurrentUser() = 0;
  // Creates `folder` below the root; Done also when it exists already.
  virtual TaskCall MakeFolder(const std::string& folder, std::string& why) = 0;
  virtual TaskCall ReadTask(const std::string& folder, const std::string& name, std::string& xml,
                            std::string& why) = 0;
  // Creates or replaces the task, to run with the user's interactive token and no password.
  virtual TaskCall RegisterTask(const std::string& folder, const std::string& name,
                                const std::string& xml, std::string& why) = 0;
  // Missing when there was nothing to delete.
  virtual TaskCall DeleteTask(const std::string& folder, const std::string& name,
                              std::string& why) = 0;
};

}  // namespace platform
