// The pruning of a versions folder: run folders older than the job's `VersionsDays` go, the
// `VersionsMin` newest that hold anything stay whatever their age. Only after a job that reached
// its end cleanly, never to make room: a full disk fails the run rather than eating history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job_run.h"
#include "platform/clock.h"

// A run folder of the versions folder, as its listing found it.
struct RunFolderFacts {
  std::string name;
  platform::LocalDateTime start;  // read from its name
  int64_t entries = 0;            // more than 0: it holds anything
  bool listedCompletely = false;  // its listing could be read
};

// The folders of `folders` (in any order) to prune, as indices into it in ascending order, on
// the local date and time `now`: those that started before the local midnight `days` calendar
// days before the last one (days, not 86400-second steps: a day with a clock change is a day);
// the `keepNewest` newest of the folders that hold anything and were listed completely are kept,
// and a folder not listed completely is never pruned. `days` 0 prunes nothing.
std::vector<size_t> ChooseFoldersToPrune(const std::vector<RunFolderFacts>& folders,
                                         const platform::LocalDateTime& now, int32_t days,
                                         int32_t keepNewest);

// Prunes the versions folder of the job of `run` (run.versionsFolder; nothing when it is empty
// or not there): lists its run folders (other names are never touched), removes those that
// ChooseFoldersToPrune picks and that can be listed to their end at every level, each with a
// "PRUNED" entry naming it and its entries, and flushes the volume again. Call only when the job's
// synchronisation reached its end, nothing was held back and its flush succeeded. A folder that
// cannot be listed or removed is an error entry.
void PruneVersions(JobRun& run);
