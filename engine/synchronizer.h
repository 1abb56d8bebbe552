// The synchronizer: the only part that changes a destination directory. Walks the destination tree
// in list order and carries out each node's action, with one report entry per action.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_tree.h"
#include "engine/job_bases.h"

// Carries out the actions of `list` (the base's own list, below the job's open base directories)
// and of the lists below it. No removal enters either base or a directory above one. 0 when the
// list was walked to its end, 1 when a stop request ended the walk.
int32_t SyncTree(FileTree& list, const Job& job, JobBases& bases);
// The same for `list` at `relativePath` below the job's base directories as their paths now lead
// (for callers without open bases); their chains are taken here.
int32_t SyncTree(FileTree& list, const std::string& relativePath, const Job& job);

// While the run state is Running: false. Otherwise writes the "CANCEL" entry, closes the report and
// returns true.
bool CheckCancel();

// Starts the progress count of a synchronisation over `total` nodes: after each node walked,
// Progress = nodes walked x 10000 / total.
void StartSyncProgress(int64_t total);
