// The comparison of the two trees of a job: decides, entry by entry, what the synchronizer does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/file_tree.h"

// Looks for each node of `source` its partner in `destination` (same kind and name) and writes
// what it learns into the destination tree: a partner becomes None, or Modified for a file or link
// whose content differs; a source node without partner is moved to the end of `destination`, with
// its subtree, as New. Files are read only when size matches and date differs; equal content then
// gets the source's date stamped on the destination file. Below a source directory whose listing
// failed, nothing is marked for deletion. Empties each source list once compared; stops after the
// matched node at hand when RunState leaves Running. Reads the current job's base directories.
void CompareTrees(FileTree& source, FileTree& destination, const std::string& relativePath);

// Sets ProgressStep from the size of the finished destination tree and starts the
// synchronisation's progress count.
void ComputeProgressStep();

// The CRC-32 of the file's whole content; nothing when it cannot be opened or read to its end.
std::optional<uint32_t> FileCrc32(const std::string& path);

// Sets the file's modification time to `date` (nanoseconds 0); true when it was set.
bool StampFileDate(const std::string& path, LocalSeconds date);
