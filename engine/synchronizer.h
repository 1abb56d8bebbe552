// The synchronizer: the only part that changes a destination directory. Walks the destination tree
// in list order and carries out each node's action, with one report entry per action.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_tree.h"

// Carries out the actions of `list` (relative path `relativePath`) and of the lists below it.
// 0 when the list was walked to its end, 1 when a stop request ended the walk.
int32_t SyncTree(FileTree& list, const std::string& relativePath);

// While RunState is Running: false. Otherwise writes the "CANCEL" entry, closes the report and
// returns true.
bool CheckCancel();

// Starts the progress count of a synchronisation over `total` nodes: after each node walked,
// Progress = nodes walked x 10000 / total.
void StartSyncProgress(int64_t total);

// The single operations; each true on success.
// Creates one directory (trailing separators removed).
bool MakeDirectory(const std::string& path);
// Copies content, permission bits and modification time through a temporary file beside the
// destination, renamed into place at the end; replaces only a regular file.
bool CopyOneFile(const std::string& source, const std::string& destination);
// Recreates the link `source` at `destination` (a temporary link renamed into place); replaces
// only a link.
bool CopyOneLink(const std::string& source, const std::string& destination);
// Removes a file (or link, or other non-directory entry).
bool DeleteOneFile(const std::string& path);
// Removes a directory with everything below it, never following a link; true when it is gone.
bool RemoveDirectoryTree(const std::string& path);
