// The comparison of the two trees of a job: decides, entry by entry, what the synchronizer does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_tree.h"
#include "jobs/job.h"
#include "platform/file_system.h"

// Looks for each node of `source` its partner in `destination` (same kind and name) and writes
// what it learns into the destination tree: a partner becomes None, or Modified for a file or link
// whose content differs; a source node without partner is moved to the end of `destination`, with
// its subtree, as New. Files are read only when size matches and date differs (on a destination
// with coarse times: by more than its steps or an hour's shift); equal content then gets the
// source's full modification time stamped on the destination file. A file pair equal in
// size and date (or content) whose permission bits differ gets the source's bits, without entry.
// Below a source directory whose listing failed, nothing is marked for deletion. Empties each
// source list once compared; stops after the matched node at hand when RunState leaves Running.
// Works below the job's base directories.
void CompareTrees(FileTree& source, FileTree& destination, const std::string& relativePath,
                  const Job& job);

// The fix-ups of a destination file that the comparison found equal in content: the file
// `relativePath` below the base directory `base`, reached without following any link on the way.
// Each true when it was done.
// Sets the file's modification time (UTC seconds and nanoseconds).
bool StampFileDate(const std::string& base, const std::string& relativePath, int64_t seconds,
                   int32_t nanoseconds);
// Sets the file's permission bits.
bool SetFilePermissions(const std::string& base, const std::string& relativePath,
                        uint32_t permissions);
