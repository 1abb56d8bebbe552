// The backup worker: runs every job of TheJobList in order on a thread of its own.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job.h"

// The job being worked on: set by the worker for each job before its phases run, read by the
// scanners, the comparison and the synchronizer. Null outside a run.
extern const Job* CurrentJob;

// The thread's work: every job, then "Fertig"; in an auto run it finally sets RunState to Quit.
void BackupWorker();

// Starts BackupWorker on a new thread; its number, or 0 when it could not be started.
int32_t StartBackupWorker();

// A non-empty path that names an existing directory once trailing separators are removed (a link
// to a directory counts); a file, or nothing, is not available.
bool IsAvailableDirectory(const std::string& path);
