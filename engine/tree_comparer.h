// The comparison of the two trees of a job: decides, entry by entry, what the synchronizer does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_tree.h"
#include "engine/job_run.h"
#include "platform/file_system.h"

// Looks for each node of `source` its partner in `destination` (same kind and name) and writes
// what it learns into the destination tree: a partner becomes None, or Modified for a file or link
// whose content differs and for a directory whose attributes differ (the node then holds the
// source's attributes, which the synchronizer catches up); a source node without partner is moved
// to the end of `destination`, with its subtree, as New. Files are read only when size matches
// and date differs (at the finest step the destination keeps, see date_rule.h; on a destination
// with coarse times: by more than its steps or an hour's shift); equal content then gets the
// source's full modification time stamped on the destination file. A file pair equal in
// size and date (or content) whose attributes differ gets the source's attributes, without entry.
// Below a source directory whose listing failed, nothing is marked for deletion. Empties each
// source list once compared; stops after the matched node at hand once a stop is requested.
// Returns the dates and attributes it could not set.
struct CatchUpFailure {
  std::string path;  // relative to the job's base directories
  platform::Failure why;
};
// Compares the two trees of `run` below its open base directories.
std::vector<CatchUpFailure> CompareTrees(JobRun& run);

// One "ATTRIBUTE ERROR" entry for each failure, in the order they were met.
void ReportCatchUpFailures(JobRun& run, const std::vector<CatchUpFailure>& failures);
