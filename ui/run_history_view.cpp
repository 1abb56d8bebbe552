/*
 * Turns run history records into the German status texts of the main and configuration windows. A
 * job's records are found by HistoryOfJob from its source and destination, and the main window's
 * lines take only the jobs of the given list into account. WindowHistory::Reread replaces the
 * records from the file at path, or with none when path is empty.
 */
#include "ui/run_history_view.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "logs/date_mask.h"

namespace {

// Day and minute, as the windows show a run's end.
std::string ShownTime(const platform::LocalDateTime& time) {
  return FormatDateTime("%dd.%mm.%yyyy %hh:%ii", time);
}

// The day alone, where the minute would not fit beside its label.
std::string ShownDay(const platform::LocalDateTime& time) {
  return FormatDateTime("%dd.%mm.%yyyy", time);
}

bool EndsLater(const HistoryRecord& a, const HistoryRecord& b) {
  const platform::LocalDateTime& x = a.end;
  const platform::LocalDateTime& y = b.end;
  // Compares end times field by field from year to second, so day 12 at 18:40 ends later than day
  // 10 at 23:59 of the same month: the day decides before the hour.
  return std::tie(x.year, x.month, x.day, x.hour, x.minute, x.second) >
         std::tie(y.year, y.month, y.day, y.hour, y.minute, y.second);
}

// How a run ended, in the words of the configuration window.
std::string ResultText(const HistoryRecord& record) {
  switch (record.result) {
    case HistoryResult::Clean:
      return "fehlerfrei";
    case HistoryResult::Errors:
      // A run recorded with errors but an error count of zero is still told as one with errors.
      return record.errors > 0 ? std::to_string(record.errors) + " Fehler" : "mit Fehlern";
    case HistoryResult::Cancelled:
      return "abgebrochen";
    case HistoryResult::DeletionsSkipped:
      return "Löschen zurückgehalten";
    case HistoryResult::FlushFailed:
      return "nicht sicher gespeichert";
    case HistoryResult::NotAvailable:
      return "Ordner nicht verfügbar";
  }
  return "";
}

// "2", "2 und 5", "2, 3 und 5".
std::string NumberList(const std::vector<int32_t>& numbers) {
  std::string list;
  for (size_t i = 0; i < numbers.size(); ++i) {
    // Only the last separator is " und ": for three numbers, i = 1 adds ", " and i = 2 adds " und
    // ".
    if (i > 0)
      list += i + 1 == numbers.size() ? " und " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

}  // namespace

void WindowHistory::Reread() {
  records = path.empty() ? std::vector<HistoryRecord>{} : ReadHistory(path);
}

std::string LastRunLine(const JobList& jobs, const std::vector<HistoryRecord>& history) {
  std::optional<HistoryRecord> newest;
  int troubled = 0;
  for (const Job& job : jobs) {
    const JobHistory of = HistoryOfJob(history, job.Source, job.Destination);
    if (!of.last)
      continue;
    // Counts jobs, not runs: each job adds at most one, judged by its latest record alone.
    if (of.last->result != HistoryResult::Clean)
      ++troubled;
    // When two end times are equal, the earlier job of the list stays the newest.
    if (!newest || EndsLater(*of.last, *newest))
      newest = of.last;
  }
  if (!newest)
    return "";
  std::string line = "Letzte Sicherung: " + ShownTime(newest->end) + " – ";
  if (troubled == 0)
    line += "fehlerfrei";
  else if (troubled == 1)
    line += "1 Auftrag mit Fehlern";
  else
    line += std::to_string(troubled) + " Aufträge mit Fehlern";
  return line;
}

std::string StaleLine(const JobList& jobs, const std::vector<HistoryRecord>& history,
                      const platform::LocalDateTime& now, int32_t warnAfterDays) {
  std::vector<int32_t> stale;
  std::string firstNote;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Jobs are numbered from 1 in list order; these are the numbers the stale text names.
    const int32_t number = static_cast<int32_t>(i + 1);
    const std::string note = StaleNote(
        number, HistoryOfJob(history, jobs[i].Source, jobs[i].Destination), now, warnAfterDays);
    if (note.empty())
      continue;
    if (stale.empty())
      firstNote = note;
    stale.push_back(number);
  }
  // No stale job leaves firstNote empty; exactly one stale job returns that job's own note.
  if (stale.size() <= 1)
    return firstNote;
  // One text true of both kinds of stale job: the old clean run and the job that never had one.
  return "Aufträge " + NumberList(stale) + ": keine aktuelle fehlerfreie Sicherung";
}

JobRunLines DescribeJobRuns(const JobHistory& history) {
  if (!history.last)
    return {"Letzter Lauf: noch keiner", "", ""};
  JobRunLines lines;
  lines.lastRun = "Letzter Lauf: " + ShownTime(history.last->end);
  lines.result = "Ergebnis: " + ResultText(*history.last);
  lines.lastClean = "Zuletzt fehlerfrei: " + (history.lastClean ? ShownDay(history.lastClean->end)
                                                                : std::string("noch nie"));
  return lines;
}

std::string ReportOfJob(const Job& job, const JobHistory& history) {
  // A latest record whose report is empty falls back to the job's own report path.
  if (history.last && !history.last->report.empty())
    return history.last->report;
  return job.Report;
}
