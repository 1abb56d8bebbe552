// The synchronizer: the only part that changes a destination directory. Walks the destination tree
// in list order and carries out each node's action, with one report entry per action.
#pragma once

#include <string>

#include "engine/file_tree.h"
#include "engine/job_run.h"

// Carries out the actions of `list` (the base's own list, below the job's open base directories)
// and of the lists below it, each node's progress step counted on `run`. No removal enters either
// base or a directory above one. True when the list was walked to its end, false when a stop
// request ended the walk (its entry is the caller's to write).
bool SyncTree(JobRun& run, FileTree& list);

// Whether the directory `name` in `directory` holds one of the job's own files somewhere below.
bool HoldsOwnFileIn(JobRun& run, platform::Directory& directory, const std::string& name);

// The entries and progress steps of the nodes of `list`, below the directory at `path` that was
// moved into the run folder whole (`moved`; else the steps alone): "DELETE FILE" for each entry
// that is no directory, and each directory's entries before its own "DELETE DIR".
void WriteMovedEntries(JobRun& run, const FileTree& list, const std::string& path, bool moved);
