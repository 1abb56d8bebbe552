// What the runs came to: the engine counts each outcome that means "not all went well" as it
// writes its entry. The program reads the count for the exit code of an unattended run, the job
// runner for the end-of-run line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

enum class RunOutcome {
  Error,          // an operation on a tree failed ("... ERROR" entries)
  Cancel,         // a job ended early ("CANCEL")
  DeleteSkipped,  // the delete guard held the deletions back ("DELETE SKIPPED")
  ReportTrouble,  // a configured report could not be created or written completely
  Setting,        // a job's setting was not understood ("CONFIG ERROR"); counted with the errors
};

struct RunSummary {
  std::atomic<int64_t> Errors{0};
  std::atomic<int64_t> Cancels{0};
  std::atomic<int64_t> SkippedDeletions{0};
  std::atomic<int64_t> ReportTrouble{0};

  // Errors, cancels and skipped deletions: the outcomes that leave an entry in a job's report.
  int64_t TroubleEntries() const;
  // Whether any outcome was counted.
  bool HadTrouble() const;
};

// Counted since the last reset (start-up); safe to count from the worker and the scanner threads.
extern RunSummary TheRunSummary;

void CountOutcome(RunOutcome outcome);
void ResetRunSummary();

// Counts `outcome` and writes its report entry. In an unattended run the entry is also echoed on
// standard error: an error as "sicharo: <KIND>: <full path>: <reason>", told by `why`; a cancel,
// skipped deletion or setting as "sicharo: <Destination>: <KIND> <text>".
void WriteOutcomeEntry(RunOutcome outcome, std::string_view kind, std::string_view text,
                       const platform::Failure& why = platform::Failure());

// Closes the job's report; a report that could not be written completely is counted.
void CloseJobReport();
