// What the windows show of the run history: the main window's line of the last run and its warning
// of stale jobs at start, and the selected job's last run in the configuration window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job.h"
#include "jobs/program_settings.h"
#include "logs/run_history.h"
#include "platform/clock.h"

// The run history as the windows know it: where it lies, the settings that judge it and its lines
// as last read. The main window owns it and lends it to the configuration window; it is read at
// start and again each time the configuration window opens (after any run), never on a timer.
struct WindowHistory {
  std::string path;  // empty: the program keeps no history
  ProgramSettings settings;
  std::vector<HistoryRecord> records;

  void Reread();
};

// Status line 1 at start: when the last run ended and how it went, "Letzte Sicherung: 12.12.2026
// 18:40 – fehlerfrei" or "– 2 Aufträge mit Fehlern". The last run is told by the latest line of
// each job of the list: its time is the newest end among them, and a job whose latest line is not
// clean counts as one with errors. Empty when no job of the list has a line.
std::string LastRunLine(const JobList& jobs, const std::vector<HistoryRecord>& history);

// Status line 2 at start: the jobs of the list whose last clean run is too old. One such job is
// named in its own words ("Auftrag 2: seit 9 Tagen keine fehlerfreie Sicherung"); several in one
// line by their numbers ("Aufträge 2, 3 und 5: keine aktuelle fehlerfreie Sicherung"). Empty when
// none is stale.
std::string StaleLine(const JobList& jobs, const std::vector<HistoryRecord>& history,
                      const platform::LocalDateTime& now, int32_t warnAfterDays);

// A job's last run, its result and its last clean run in three lines of the configuration window:
// "Letzter Lauf: 12.12.2026 18:40", "Ergebnis: 3 Fehler", "Zuletzt fehlerfrei: 10.12.2026"
// (or "noch nie"); "Letzter Lauf: noch keiner" alone for a job without a line.
struct JobRunLines {
  std::string lastRun;
  std::string result;
  std::string lastClean;
};
JobRunLines DescribeJobRuns(const JobHistory& history);

// The report of the job's latest run as the history names it, else the job's own report path;
// empty when it has none.
std::string ReportOfJob(const Job& job, const JobHistory& history);
