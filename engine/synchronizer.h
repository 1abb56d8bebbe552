// The synchronizer: the only part that changes a destination directory. Walks the destination tree
// in list order and carries out each node's action, with one report entry per action.
#pragma once

#include "engine/file_tree.h"
#include "engine/job_run.h"

// Carries out the actions of `list` (the base's own list, below the job's open base directories)
// and of the lists below it, each node's progress step counted on `run`. No removal enters either
// base or a directory above one. True when the list was walked to its end, false when a stop
// request ended the walk (its entry is the caller's to write).
bool SyncTree(JobRun& run, FileTree& list);
