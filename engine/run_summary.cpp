#include "engine/run_summary.h"

#include "logs/report_log.h"
#include "platform/ascii.h"

RunSummary TheRunSummary;

int64_t RunSummary::TroubleEntries() const {
  return Errors.load() + Cancels.load() + SkippedDeletions.load();
}

bool RunSummary::HadTrouble() const {
  return TroubleEntries() + ReportTrouble.load() != 0;
}

void CountOutcome(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Error:
    case RunOutcome::Setting:
      TheRunSummary.Errors.fetch_add(1);
      break;
    case RunOutcome::Cancel:
      TheRunSummary.Cancels.fetch_add(1);
      break;
    case RunOutcome::DeleteSkipped:
      TheRunSummary.SkippedDeletions.fetch_add(1);
      break;
    case RunOutcome::ReportTrouble:
      TheRunSummary.ReportTrouble.fetch_add(1);
      break;
  }
}

void ResetRunSummary() {
  TheRunSummary.Errors.store(0);
  TheRunSummary.Cancels.store(0);
  TheRunSummary.SkippedDeletions.store(0);
  TheRunSummary.ReportTrouble.store(0);
}

void WriteOutcomeEntry(RunOutcome outcome, std::string_view kind, std::string_view text,
                       const platform::Failure& why) {
  CountOutcome(outcome);
  WriteReportEntry(kind, text);
  switch (outcome) {
    case RunOutcome::Error:
      EchoJobTrouble(platform::UpperAscii(kind), why.path + ": " + why.reason);
      break;
    case RunOutcome::Cancel:
    case RunOutcome::DeleteSkipped:
    case RunOutcome::Setting:
      EchoJobEntry(kind, text);
      break;
    case RunOutcome::ReportTrouble:
      break;
  }
}

void CloseJobReport() {
  if (!CloseReport())
    CountOutcome(RunOutcome::ReportTrouble);
}
