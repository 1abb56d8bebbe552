// The executor of a preview: the walk over a compared destination tree that records, through the
// sink, the entry each action of the synchronisation would write on success, in the order the
// synchronisation writes them, and carries out nothing. It only reads: the statuses and listings
// it needs to tell what the real walk would do (a directory that holds one of the job's own files,
// or entries the job's rules leave out).
#pragma once

#include "engine/file_tree.h"
#include "engine/job_run.h"

// Records the actions of `list` (the destination tree after the comparison and the delete guard)
// on the preview `run`. False when a stop ended it.
bool RecordTree(JobRun& run, const FileTree& list);
