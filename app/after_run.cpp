/*
 * Ends an unattended run: a desktop notice naming its troubled jobs when its exit code is
 * non-zero, then the user's AfterRun command whatever that code is. The command runs only when
 * nobody else may change the job file. It gets the run's exit code, paths, report paths and
 * troubled job numbers in its environment and is waited for up to a limit. Any outcome but a clean
 * exit becomes one prefixed line on standard error.
 */
#include "app/after_run.h"

#include <string>
#include <vector>

#include "gui/desktop_notice.h"
#include "platform/process.h"

namespace {

// How a job run's trouble is named in the notice.
std::string TroubleWords(const HistoryRecord& record) {
  // Each result has its own words; Errors puts the count before the same noun, so 3 errors give "3
  // Fehler" and a count of 0 gives "0 Fehler".
  switch (record.result) {
    case HistoryResult::Clean:
      return "fehlerfrei";
    case HistoryResult::Errors:
      return record.errors == 1 ? "1 Fehler" : std::to_string(record.errors) + " Fehler";
    case HistoryResult::Cancelled:
      return "abgebrochen";
    case HistoryResult::DeletionsSkipped:
      return "Löschungen zurückgehalten";
    case HistoryResult::FlushFailed:
      return "nicht sicher auf den Datenträger geschrieben";
    case HistoryResult::NotAvailable:
      return "nicht verfügbar";
  }
  // Reached only for a value outside the listed results; the notice line then has empty trouble
  // words.
  return std::string();
}

// Report paths, one per line, skipping records without one; the newline goes only between paths,
// so reports "a", "", "b" give "a\nb".
std::string JoinedReports(const std::vector<HistoryRecord>& records) {
  std::string reports;
  for (const HistoryRecord& record : records) {
    if (record.report.empty())
      continue;
    if (!reports.empty())
      reports += '\n';
    reports += record.report;
  }
  return reports;
}

// Job numbers of every record that is not Clean, space-separated in the records' order: Clean 1,
// Errors 2, Cancelled 3 give "2 3"; an all-clean run gives the empty string.
std::string TroubledJobNumbers(const std::vector<HistoryRecord>& records) {
  std::string numbers;
  for (const HistoryRecord& record : records) {
    if (record.result == HistoryResult::Clean)
      continue;
    if (!numbers.empty())
      numbers += ' ';
    numbers += std::to_string(record.jobNumber);
  }
  return numbers;
}

void SayAfterRun(const std::string& text) {
  platform::WriteStandardError("sicharo: AfterRun: " + text + "\n");
}

}  // namespace

// The notice follows the exit code, not the records, so every record may be Clean; the text then
// points to the history path or, without one, to the reports.
gui::DesktopNotice TroubleNotice(const FinishedRun& run) {
  std::string lines;
  int troubled = 0;
  for (const HistoryRecord& record : run.records) {
    if (record.result == HistoryResult::Clean)
      continue;
    ++troubled;
    if (!lines.empty())
      lines += '\n';
    // Job 2 with 3 errors and report r.log gives "Auftrag 2: 3 Fehler – Bericht: r.log".
    lines += "Auftrag " + std::to_string(record.jobNumber) + ": " + TroubleWords(record) + " – " +
             (record.report.empty() ? std::string("kein Bericht") : "Bericht: " + record.report);
  }
  gui::DesktopNotice notice;
  if (troubled == 0) {
    notice.title = "Sicharo: Sicherung mit Fehlern";
    notice.text = run.historyPath.empty() ? std::string("Siehe die Berichte der Aufträge.")
                                          : "Verlauf: " + run.historyPath;
  } else {
    notice.title = troubled == 1 ? "Sicharo: 1 Auftrag mit Fehlern"
                                 : "Sicharo: " + std::to_string(troubled) + " Aufträge mit Fehlern";
    notice.text = lines;
  }
  return notice;
}

void RunAfterRunCommand(const FinishedRun& run, int limitMs) {
  const std::vector<std::string> items = platform::SplitCommandLine(run.settings.afterRun);
  // An empty setting, or one whose first item is empty, runs nothing and says nothing.
  if (items.empty() || items[0].empty())
    return;
  // The command runs with the user's rights: only a job file nobody else may change may name it.
  const std::string why = platform::WhyOthersMayChange(run.jobFilePath);
  if (!why.empty()) {
    SayAfterRun("wird nicht ausgeführt, denn " + why);
    return;
  }
  const std::vector<platform::EnvironmentVariable> environment = {
      {"SICHARO_EXIT_CODE", std::to_string(run.exitCode)},
      {"SICHARO_HISTORY", run.historyPath},
      {"SICHARO_JOB_FILE", run.jobFilePath},
      {"SICHARO_REPORTS", JoinedReports(run.records)},
      {"SICHARO_FAILED_JOBS", TroubledJobNumbers(run.records)},
  };
  const platform::CommandOutcome outcome = platform::RunCommandWithin(items, environment, limitMs);
  const std::string& program = items[0];
  switch (outcome.kind) {
    case platform::CommandOutcome::Kind::Exited:
      if (outcome.code != 0)
        SayAfterRun(program + ": endete mit Exitcode " + std::to_string(outcome.code));
      break;
    case platform::CommandOutcome::Kind::NotStarted:
      SayAfterRun(program + ": konnte nicht gestartet werden: " + outcome.reason);
      break;
    case platform::CommandOutcome::Kind::TimedOut:
      // The limit is rounded up to whole seconds: 60000 gives 60, 1500 gives 2.
      SayAfterRun(program + ": nach " + std::to_string((limitMs + 999) / 1000) +
                  " s noch nicht beendet, abgebrochen");
      break;
    case platform::CommandOutcome::Kind::Signalled:
      SayAfterRun(program + ": durch Signal " + std::to_string(outcome.code) + " beendet");
      break;
  }
}

void FinishUnattendedRun(const FinishedRun& run, int afterRunLimitMs) {
  if (run.exitCode != 0)
    gui::ShowDesktopNotice(TroubleNotice(run));
  RunAfterRunCommand(run, afterRunLimitMs);
}
