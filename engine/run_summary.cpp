/*
 * Sorts each outcome into its atomic counter and sums the counters. Setting is counted with the
 * errors; report and history trouble count toward HadTrouble but not toward TroubleEntries.
 */
#include "engine/run_summary.h"

void RunSummary::Count(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Error:
    case RunOutcome::Setting:
      Errors.fetch_add(1);
      break;
    case RunOutcome::Cancel:
      Cancels.fetch_add(1);
      break;
    case RunOutcome::DeleteSkipped:
      SkippedDeletions.fetch_add(1);
      break;
    case RunOutcome::ReportTrouble:
      ReportTrouble.fetch_add(1);
      break;
  }
}

int64_t RunSummary::TroubleEntries() const {
  return Errors.load() + Cancels.load() + SkippedDeletions.load();
}

bool RunSummary::HadTrouble() const {
  return TroubleEntries() + ReportTrouble.load() + HistoryTrouble.load() != 0;
}
