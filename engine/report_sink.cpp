/*
 * The sink of a real run. Entries and outcomes go into the job's report, each outcome is counted
 * in the run summary, and what the user must notice is echoed as well. Window state goes to the
 * status board. History records and history trouble go to the summary.
 */
#include "engine/report_sink.h"

#include <string>

#include "platform/ascii.h"
#include "platform/process.h"

void ReportSink::OpenJob(const std::string& reportPath, const std::string& source,
                         const std::string& destination) {
  // A report that cannot be opened is only counted as ReportTrouble; nothing here stops the job.
  if (!report_.Open(reportPath, source, destination))
    summary_.Count(RunOutcome::ReportTrouble);
}

void ReportSink::Entry(std::string_view kind, std::string_view text) {
  report_.Entry(kind, text);
}

void ReportSink::Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
                         const platform::Failure& why) {
  summary_.Count(outcome);
  report_.Entry(kind, text);
  // An error is echoed under its uppercased kind with the failure's path and reason. A cancel, a
  // skipped deletion or a setting problem echoes the entry itself, and ReportTrouble is only
  // counted.
  switch (outcome) {
    case RunOutcome::Error:
      report_.EchoTrouble(platform::UpperAscii(kind), why.path + ": " + why.reason);
      break;
    case RunOutcome::Cancel:
    case RunOutcome::DeleteSkipped:
    case RunOutcome::Setting:
      report_.EchoEntry(kind, text);
      break;
    case RunOutcome::ReportTrouble:
      break;
  }
}

void ReportSink::Count(RunOutcome outcome) {
  summary_.Count(outcome);
}

void ReportSink::Echo(std::string_view about, std::string_view text) {
  report_.EchoTrouble(about, text);
}

void ReportSink::Phase(std::string_view label) {
  report_.Phase(label);
}

void ReportSink::Footer(std::string_view line) {
  report_.Footer(line);
}

void ReportSink::CloseJob() {
  // A close that fails counts as ReportTrouble, like an open that fails.
  if (!report_.Close())
    summary_.Count(RunOutcome::ReportTrouble);
}

void ReportSink::JobRecorded(const HistoryRecord& record) {
  summary_.Records.push_back(record);
}

void ReportSink::HistoryTrouble(std::string_view why) {
  summary_.HistoryTrouble.fetch_add(1);
  // Said also between jobs, where no report is open, and in a run started by hand, whose other
  // trouble the window shows.
  const std::string line = "sicharo: Verlauf nicht geschrieben: " + std::string(why) + "\n";
  // When echo_ is set, it takes the line in place of standard error.
  if (echo_ != nullptr)
    echo_(line);
  else
    platform::WriteStandardError(line);
}

void ReportSink::JobStarted(int32_t number, int32_t count, const std::string& source,
                            const std::string& destination) {
  board_.JobNumber.store(number);
  board_.JobCount.store(count);
  board_.Source.Set(source);
  board_.Destination.Set(destination);
  board_.Progress.store(0);
}

void ReportSink::Status(std::string_view text) {
  board_.SetStatus(text);
}

void ReportSink::Detail(std::string_view text) {
  board_.StatusLine2.Set(text);
}

void ReportSink::Progress(int32_t value) {
  board_.Progress.store(value);
}
