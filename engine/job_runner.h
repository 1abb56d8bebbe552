// The backup worker: runs every job of TheJobList in order on a thread of its own.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/job.h"

// The thread's work: every job, each handed to the scanners, the comparison, the delete guard and
// the synchronizer in turn, then "Fertig" and the count of jobs with trouble. An `unattended` run
// (started by "/r" or "/s") asks nobody about deletions and finally sets the run state to Quit.
void BackupWorker(bool unattended);

// Starts BackupWorker on a new thread; its number, or 0 when it could not be started.
int32_t StartBackupWorker(bool unattended);

// Number of the running backup worker thread (0: none). Main thread only.
extern int32_t WorkerThread;

// A non-empty path that names an existing directory once trailing separators are removed (a link
// to a directory counts); a file, or nothing, is not available.
bool IsAvailableDirectory(const std::string& path);
