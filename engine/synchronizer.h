// The synchronizer: the only part that changes a destination directory. Walks the destination tree
// in list order and carries out each node's action, with one report entry per action.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_tree.h"

// Carries out the actions of `list` (relative path `relativePath` below the job's base
// directories) and of the lists below it. 0 when the list was walked to its end, 1 when a stop
// request ended the walk.
int32_t SyncTree(FileTree& list, const std::string& relativePath, const Job& job);

// While the run state is Running: false. Otherwise writes the "CANCEL" entry, closes the report and
// returns true.
bool CheckCancel();

// Starts the progress count of a synchronisation over `total` nodes: after each node walked,
// Progress = nodes walked x 10000 / total.
void StartSyncProgress(int64_t total);
