// The comparison of the two trees of a job: decides, entry by entry, what the synchronizer does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/file_tree.h"
#include "jobs/job.h"
#include "platform/file_system.h"

// Looks for each node of `source` its partner in `destination` (same kind and name) and writes
// what it learns into the destination tree: a partner becomes None, or Modified for a file or link
// whose content differs; a source node without partner is moved to the end of `destination`, with
// its subtree, as New. Files are read only when size matches and date differs; equal content then
// gets the source's full modification time stamped on the destination file. A file pair equal in
// size and date (or content) whose attributes differ gets the source's attributes, without entry.
// Below a source directory whose listing failed, nothing is marked for deletion. Empties each
// source list once compared; stops after the matched node at hand when RunState leaves Running.
// Works below the job's base directories.
void CompareTrees(FileTree& source, FileTree& destination, const std::string& relativePath,
                  const Job& job);

// The CRC-32 of the whole content of the file `name` in `directory`; nothing when it cannot be
// opened or read to its end. `status`, when given, receives the status of the file as it was
// opened.
std::optional<uint32_t> FileCrc32(platform::Directory& directory, const std::string& name,
                                  platform::FileStatus* status = nullptr);
