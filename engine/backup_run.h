// The backup run: every job of a copy of the job list, one after the other, each as a job run of
// its own (job_run.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/job_run.h"
#include "jobs/job.h"
#include "logs/run_history.h"

class BackupRun {
 public:
  // `jobs` is the run's own copy, taken at its start. The environment names the file system, the
  // sink, the run state word and how the run was started.
  BackupRun(JobList jobs, RunEnvironment environment)
      : jobs_(std::move(jobs)), environment_(std::move(environment)) {}

  // Works on the calling thread: every job handed to the guards, the scanners, the comparison,
  // the delete guard and the synchronizer in turn, then "Fertig" and the numbers of the jobs with
  // trouble. Each job of a real run ends with its line in the run history (RunEnvironment). A stop
  // request ends the run after the job at hand, with one "CANCEL" entry and one counted cancel. An
  // unattended run asks nobody about deletions and finally sets the run state to Quit.
  void Run();

 private:
  // The line of a job that ended: handed to the sink and appended to the run history.
  void Record(const HistoryRecord& record);

  JobList jobs_;
  RunEnvironment environment_;
};

// A non-empty path that names an existing directory on `fs` once trailing separators are removed
// (a link to a directory counts); a file, or nothing, is not available.
bool IsAvailableDirectory(platform::FileSystem& fs, const std::string& path);
