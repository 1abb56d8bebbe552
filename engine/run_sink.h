// Where a run's outcomes go: every entry, phase line, status text, progress step and trouble of a
// run passes through the one sink the run was given. A real run's sink writes the report log, the
// status board, the standard-error line and the summary (report_sink.h); another sink may collect
// them in memory instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/run_summary.h"
#include "logs/run_history.h"
#include "platform/file_system.h"

// Every operation may be called from the worker and the scanner threads at once.
class RunSink {
 public:
  virtual ~RunSink() = default;

  // ---- The job's report ----
  // The job begins: its report `reportPath` (empty: none) gets the header naming `source` and
  // `destination`. A configured report that cannot be made is counted as ReportTrouble.
  virtual void OpenJob(const std::string& reportPath, const std::string& source,
                       const std::string& destination) = 0;
  // One entry, not counted and never echoed.
  virtual void Entry(std::string_view kind, std::string_view text) = 0;
  // Counts `outcome` and writes its entry. In an unattended run the entry is also echoed: an error
  // as "sicharo: <KIND>: <full path>: <reason>", told by `why`; a cancel, skipped deletion or
  // setting as "sicharo: <Destination>: <KIND> <text>".
  virtual void Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
                       const platform::Failure& why) = 0;
  // Counts `outcome` without an entry.
  virtual void Count(RunOutcome outcome) = 0;
  // The entry of a copy that a preview records, with the bytes it would copy (-1: none to tell);
  // written as any entry elsewhere.
  virtual void SizedEntry(std::string_view kind, std::string_view text, int64_t /*size*/) {
    Entry(kind, text);
  }
  // What a preview foresees of the job beyond its entries, before its footer: the dates and
  // attributes it would catch up without a copy, and the entries the job's rules left out.
  virtual void Foresee(int64_t /*datesToFix*/, int64_t /*excluded*/) {}
  // Echoes "sicharo: <about>: <text>" in an unattended run while the job is open.
  virtual void Echo(std::string_view about, std::string_view text) = 0;
  // A phase line ("Einlesen:", "Abgleichen:").
  virtual void Phase(std::string_view label) = 0;
  // A line of the footer block, written by CloseJob before its end line.
  virtual void Footer(std::string_view line) = 0;
  // The footer; a report that could not be written completely is counted as ReportTrouble.
  virtual void CloseJob() = 0;

  // ---- What the window shows ----
  // Job `number` (1-based) of `count` begins, from `source` to `destination`; progress 0.
  virtual void JobStarted(int32_t number, int32_t count, const std::string& source,
                          const std::string& destination) = 0;
  // Status line 1 (line 2 emptied), status line 2, the progress (0..10000).
  virtual void Status(std::string_view text) = 0;
  virtual void Detail(std::string_view text) = 0;
  virtual void Progress(int32_t value) = 0;

  // ---- The run history ----
  // A job of a real run ended as `record` says (whether or not its line reached the history).
  virtual void JobRecorded(const HistoryRecord& /*record*/) {}
  // The history could not be written: `why` names the file and the reason. Said on standard error
  // (in every run) and counted for the exit code of an unattended run; never a report entry.
  virtual void HistoryTrouble(std::string_view /*why*/) {}
};
