// What follows an unattended run once its jobs are done: word of its trouble on the user's desktop,
// and the user's own command (`AfterRun`).
#pragma once

#include <string>
#include <vector>

#include "gui/desktop_notice.h"
#include "jobs/program_settings.h"
#include "logs/run_history.h"

// What an unattended run leaves for what follows it.
struct FinishedRun {
  std::vector<HistoryRecord> records;  // this run's, one per job run, in the jobs' order
  std::string historyPath;
  std::string jobFilePath;  // full path
  ProgramSettings settings;
  int exitCode = 0;
};

// How long the `AfterRun` command may run before it is ended.
inline constexpr int kAfterRunLimitMs = 60000;

// After an unattended run, once its windows are closed: a run that ended with trouble (a non-zero
// exit code) is told on the desktop (ShowDesktopNotice), and the `AfterRun` command runs.
// Neither changes the run's exit code; what goes wrong is a line on standard error.
void FinishUnattendedRun(const FinishedRun& run, int afterRunLimitMs = kAfterRunLimitMs);

// The desktop notice of a run with trouble: the jobs that had it, each with its report.
gui::DesktopNotice TroubleNotice(const FinishedRun& run);

// Runs the `AfterRun` command of `run.settings` (nothing when there is none), split by the
// program's own command-line rules and run without a shell, with the run's exit code, history,
// job file and reports in its environment (see the README); only when the job file can be changed
// by the running user alone. Waits for it at most `limitMs`.
void RunAfterRunCommand(const FinishedRun& run, int limitMs = kAfterRunLimitMs);
