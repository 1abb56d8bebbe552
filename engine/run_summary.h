// What a run came to: the engine counts each outcome that means "not all went well" as it writes
// its entry. The program reads the count for the exit code of an unattended run, the backup run
// for the end-of-run line.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "logs/run_history.h"

enum class RunOutcome {
  Error,          // an operation on a tree failed ("... ERROR" entries)
  Cancel,         // a job ended early ("CANCEL")
  DeleteSkipped,  // the delete guard held the deletions back ("DELETE SKIPPED")
  ReportTrouble,  // a configured report could not be created or written completely
  Setting,        // a job's setting was not understood ("CONFIG ERROR"); counted with the errors
};

// Safe to count from the worker and the scanner threads.
struct RunSummary {
  std::atomic<int64_t> Errors{0};
  std::atomic<int64_t> Cancels{0};
  std::atomic<int64_t> SkippedDeletions{0};
  std::atomic<int64_t> ReportTrouble{0};
  // Lines of the run history that could not be written.
  std::atomic<int64_t> HistoryTrouble{0};
  // The history records of the run's jobs, in their order: written by the worker only, read by
  // the main thread once the worker has ended.
  std::vector<HistoryRecord> Records;

  void Count(RunOutcome outcome);
  // Errors, cancels and skipped deletions: the outcomes that leave an entry in a job's report.
  int64_t TroubleEntries() const;
  // Whether any outcome was counted, a history not written included.
  bool HadTrouble() const;
};
