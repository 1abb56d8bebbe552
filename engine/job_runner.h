// The backup worker: runs every job of a copy of the job list in order on a thread of its own.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job.h"

// The thread's work: every job of `jobs`, each handed to the scanners, the comparison, the delete
// guard and the synchronizer in turn, then "Fertig" and the count of jobs with trouble. The job
// file at `jobFilePath` (empty: none) is one of each job's own files. An `unattended` run (started
// by "/r" or "/s") asks nobody about deletions and finally sets the run state to Quit.
void BackupWorker(const JobList& jobs, const std::string& jobFilePath, bool unattended);

// Starts BackupWorker on a new thread with `jobs` and `jobFilePath`, taken as they are now: the
// thread works on its own copies. Its number, or 0 when it could not be started.
int32_t StartBackupWorker(JobList jobs, std::string jobFilePath, bool unattended);

// Number of the running backup worker thread (0: none). Main thread only.
extern int32_t WorkerThread;

// A non-empty path that names an existing directory once trailing separators are removed (a link
// to a directory counts); a file, or nothing, is not available.
bool IsAvailableDirectory(const std::string& path);
