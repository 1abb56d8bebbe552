// The run history: one line per job run, appended to a plain text file of its own per job file
// (never the job file itself), so that the result of every run stays to be seen after the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

// How a job run ended, the worst outcome first taken.
enum class HistoryResult {
  Clean,             // nothing but actions
  Errors,            // error entries ("... ERROR", "CONFIG ERROR")
  Cancelled,         // stopped, or ended by a "CANCEL" entry other than a missing folder
  DeletionsSkipped,  // the delete guard held the deletions back
  FlushFailed,       // what it wrote could not be flushed to the disk
  NotAvailable,      // the source or the destination was not there
};

// One line of the history.
struct HistoryRecord {
  platform::LocalDateTime start;
  platform::LocalDateTime end;
  int32_t jobNumber = 0;  // 1-based position in the job list at the run's start
  std::string source;
  std::string destination;
  HistoryResult result = HistoryResult::Clean;
  int64_t errors = 0;  // the error entries counted
  int64_t copied = 0;  // new files and links
  int64_t replaced = 0;
  int64_t deleted = 0;
  int64_t datesFixed = 0;
  int64_t versions = 0;  // entries kept as versions
  int64_t excluded = 0;  // entries the job's rules left out, both sides
  int64_t bytesCopied = 0;
  std::string report;  // the report's path; empty: the job has none
  bool operator==(const HistoryRecord&) const = default;
};

// The one word each result is written as.
const char* HistoryResultWord(HistoryResult result);

// The history's line for `record`, without its line end: the fields separated by tabs; a tab, a
// line break or a backslash in a text written as "\t", "\n", "\r" and "\\", so that no path can
// forge a line or a field.
std::string FormatHistoryLine(const HistoryRecord& record);
// The record of one line of the history; nothing for the header or a line that is not one.
std::optional<HistoryRecord> ReadHistoryLine(const std::string& line);

// The whole history of a job file as it stands, oldest first; empty when there is none yet.
std::vector<HistoryRecord> ReadHistory(const std::string& historyPath);

// The most lines a history keeps: the oldest beyond them are dropped.
inline constexpr size_t kHistoryLines = 10000;

// Appends the line of `record` to the history at `historyPath`, all under one exclusive lock on
// the history file itself, so that two runs at once neither tear nor lose a line. A history that
// holds `keepLines` lines first drops its oldest tenth (at least one line), so that it never holds
// more and the appends that follow are plain appends again; the dropping rewrites the file in
// place, as every writer locks the one file it opens. A new file gets the header line first; a
// missing folder is made. Text in UTF-8 on every host, lines ending in LF (CR LF on Windows).
// False, with `reason` naming the file and the host's reason, when the line could not be written.
bool AppendHistory(const std::string& historyPath, const HistoryRecord& record, std::string& reason,
                   size_t keepLines = kHistoryLines);

// The history file of the job file at `jobFilePath` (its full path): in the user's state folder,
// named after the job file with a short hash of its full path, so that two job files of one name
// in two folders never share a history: "<state>/sicharo/<name>-<8 hex digits>.tsv" ("Sicharo"
// on Windows); beside the job file when the host names no state folder. A relative path is taken
// from the current directory.
std::string HistoryPathFor(const std::string& jobFilePath);

// What the history says of one job, known by its source and destination.
struct JobHistory {
  std::optional<HistoryRecord> last;       // its latest line
  std::optional<HistoryRecord> lastClean;  // its latest clean line
};
JobHistory HistoryOfJob(const std::vector<HistoryRecord>& history, const std::string& source,
                        const std::string& destination);

// The stale warning for job `jobNumber` at `now`, or empty: "Auftrag 2: seit 9 Tagen keine
// fehlerfreie Sicherung" when its last clean run ended more than `warnAfterDays` days ago,
// "Auftrag 2: noch keine fehlerfreie Sicherung" when it has lines but none clean; a job without
// any line, or `warnAfterDays` 0, is not stale.
std::string StaleNote(int32_t jobNumber, const JobHistory& history,
                      const platform::LocalDateTime& now, int32_t warnAfterDays);
