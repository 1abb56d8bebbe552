// A schedule of unattended runs of one job file, kept by the system's own scheduler: a systemd
// user timer (or, without a systemd user manager, one marked crontab line) on Linux, a task of
// the Task Scheduler on Windows. The program never remembers a schedule: it reads it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class ScheduleKind {
  None,        // no schedule
  Daily,       // every day at `hour`:`minute`
  EveryHours,  // every `hours` hours (1..24), from midnight
  AtLogon,     // when the user logs on
};

struct Schedule {
  ScheduleKind kind = ScheduleKind::None;
  int32_t hour = 0;    // Daily
  int32_t minute = 0;  // Daily
  int32_t hours = 0;   // EveryHours
  bool operator==(const Schedule&) const = default;
};

// What the host's scheduler can do here: cron can neither catch up a missed run nor start one at
// logon, and the user's timers may run only while the user is logged in.
struct SchedulerFacts {
  bool catchesUp = false;      // a run missed while the computer was off comes later
  bool atLogon = false;        // AtLogon is offered
  bool runsLoggedOut = false;  // runs while nobody is logged in (Linux: lingering)
  std::string how;             // which scheduler keeps it, in a short German text for the dialog
  std::string advice;          // e.g. how to turn lingering on; empty when there is none
};

// The switch that marks a scheduled run: a "/s" run that the schedule started.
inline constexpr char kScheduledSwitch[] = "/z";

// The system's scheduler for the job file at `jobFilePath` (its full path), run as
// `<programPath> /s /z /f <jobFilePath>`. Implementations: scheduler_posix.cpp,
// scheduler_win32.cpp; tests stand in for the commands (Linux: `systemctl`, `crontab` on the PATH)
// or the COM calls (Windows) behind them.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual SchedulerFacts Facts() = 0;
  // The schedule as the system holds it now. False with `why` when it cannot be read.
  virtual bool Read(const std::string& jobFilePath, Schedule& schedule, std::string& why) = 0;
  // Makes the system hold `schedule` (None removes what the program made, and only that). False
  // with `why` (German, for a box) when it could not.
  virtual bool Apply(const std::string& programPath, const std::string& jobFilePath,
                     const Schedule& schedule, std::string& why) = 0;
};

// The host's scheduler (scheduler_posix.cpp, scheduler_win32.cpp).
std::unique_ptr<Scheduler> MakeHostScheduler();

}  // namespace platform
