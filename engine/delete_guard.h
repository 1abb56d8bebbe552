// The guard against a run that would empty the destination: a source that is suddenly empty (an
// unmounted disk, an empty file system mounted over the directory) or that lost most of its
// entries must not wipe the mirror without the user's word.
#pragma once

#include <cstdint>

#include "engine/file_tree.h"
#include "engine/job_run.h"

struct DeletionCount {
  int64_t deleted = 0;  // entries the synchronisation would delete, every level
  int64_t total = 0;    // entries the destination scan found, every level
};

// Counts a compared destination tree: the nodes marked Delete, and all nodes but the New ones
// that the comparison appended.
DeletionCount CountDeletions(const FileTree& destination);

// Whether the deletions need a confirmation: there are any, and the source base directory held
// no entry, or ten or more would go and they are more than `deleteLimit` percent of the
// destination (a limit of 100 turns that second rule off).
bool DeletionsNeedConfirmation(const DeletionCount& count, bool sourceWasEmpty,
                               int32_t deleteLimit);

// Turns every Delete in the tree into None: the synchronisation then deletes nothing.
void KeepAllEntries(FileTree& destination);

// For the job of `run`, between the comparison and the synchronisation: when its deletions need a
// confirmation, asks the user in a run started by hand; after a No, and always in an `unattended`
// run,
// writes the "DELETE SKIPPED" entry and keeps every entry of the destination. `sourceWasEmpty`:
// the source scan found no entry in the base directory. Additive jobs delete nothing anyway.
// False when the deletions were held back. When the job keeps versions, the question says that
// the files would be kept as versions.
bool GuardDeletions(JobRun& run, FileTree& destination, bool sourceWasEmpty);
