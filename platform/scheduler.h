// The texts the Linux scheduler writes and reads back, as pure functions of the schedule and the
// paths: the systemd user units of a job file and its marked crontab line. Host-neutral, so that
// they are tested on either host; scheduler_posix.cpp runs the commands that install them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/schedule.h"

namespace platform {

// The name shared by a job file's units and its crontab mark: "sicharo-" and 16 hex digits of
// a hash of the job file's full path.
std::string ScheduleName(std::string_view jobFilePath);

// The first line of every unit file the program writes; a unit file without it is the user's own
// and is never changed or removed.
inline constexpr char kUnitMark[] = "# Written by Sicharo";

// One item of a unit file's ExecStart= line: in double quotes, with "\" and the quote escaped by a
// backslash, "%" as "%%" and "$" as "$$". False where the text cannot stand in a unit file (a
// line break or another control character).
bool QuoteForUnitFile(std::string_view item, std::string& quoted);
// `text` with "%" as "%%" (Description= and the like expand "%" but nothing else).
std::string EscapeUnitSpecifiers(std::string_view text);

// The command line of a scheduled run, `<program> /s /z /f <job file>`, for a unit file's
// ExecStart= (false where a path cannot stand there; a program path that systemd would not start
// by name, one with a quote, a backslash or "$", is started through `/bin/sh -c 'exec "$0" "$@"'`)
// and for a crontab line (the paths in single quotes for the shell, a quote as '\'', and every "%"
// outside the quotes as "\%", which cron would otherwise take for a line break).
bool UnitCommandLine(std::string_view programPath, std::string_view jobFilePath, std::string& line);
bool CrontabCommandLine(std::string_view programPath, std::string_view jobFilePath,
                        std::string& line);

// The unit files of a job file's schedule: the service that runs the program (installed into the
// user's default.target for AtLogon) and, for Daily and EveryHours, its timer (OnCalendar=,
// Persistent=true). False where a path cannot stand in a unit file.
bool ServiceUnitText(std::string_view programPath, std::string_view jobFilePath,
                     const Schedule& schedule, std::string& text);
std::string TimerUnitText(std::string_view jobFilePath, const Schedule& schedule);
// The OnCalendar= value of a timer ("*-*-* 03:05:00", "*-*-* 0/6:00:00"), and the schedule read
// back from a timer's text; false when it holds no OnCalendar= the program writes.
std::string OnCalendarValue(const Schedule& schedule);
bool ScheduleFromTimer(std::string_view timerText, Schedule& schedule);
// Whether a service's text installs it into the user's default.target (a run at logon).
bool ServiceStartsAtLogon(std::string_view serviceText);

// A job file's crontab line: "M H * * *" or "0 */N * * *", the command and the mark
// (" # <ScheduleName>", a comment for the shell). Only Daily and EveryHours have one.
std::string CrontabLine(std::string_view programPath, std::string_view jobFilePath,
                        const Schedule& schedule);
// The schedule of the first line of `crontab` that ends with the job file's mark; None without
// one. False when the marked line holds times the program does not write.
bool ScheduleFromCrontab(std::string_view crontab, std::string_view jobFilePath,
                         Schedule& schedule);
// `crontab` with the job file's marked lines taken out and `line` (when not empty) put in place
// of the first of them, or added at the end; every other byte stays as it was (a last line
// without a line break gets one before an added line).
std::string ReplaceCrontabLine(std::string_view crontab, std::string_view jobFilePath,
                               std::string_view line);

#ifndef _WIN32
// The Linux scheduler with its unit files in `unitDirectory` (the host's is the user's
// "systemd/user" folder in UserConfigDirectory()).
std::unique_ptr<Scheduler> MakeUnitScheduler(const std::string& unitDirectory);
#endif

}  // namespace platform
