// The job report log: one text file per job, created anew at the start of each job.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logs/log_file.h"
#include "platform/file_system.h"

// Where the trouble echo goes: given one whole line, ended by "\n"; safe to call from any thread.
using TroubleEcho = void (*)(std::string_view line);

// The report of the job at hand, one job after the other; owned by the run that writes it. Every
// operation is safe to call from several threads at once: entries written by the two scanner
// threads at the same moment arrive as two whole lines.
class ReportLog {
 public:
  // `echo` (nullptr: none) takes, in an unattended run, a configured report that could not be
  // created or written completely as one line "sicharo: <Report path>: <what went wrong>", and
  // the job's trouble that the caller echoes.
  ReportLog(platform::FileSystem& fs, TroubleEcho echo) : fs_(fs), echo_(echo) {}
  ReportLog(const ReportLog&) = delete;
  ReportLog& operator=(const ReportLog&) = delete;

  // Creates the job's report file `path` (when not empty) and writes the header naming the job's
  // `source` and `destination`. The file is locked before it is emptied: one that another run
  // holds is left untouched. With no report path, or when the file can be neither created, locked
  // nor emptied, the job has no report. False when a configured report is missing (it is echoed).
  bool Open(const std::string& path, const std::string& source, const std::string& destination);

  // One entry line: the kind upper-cased in a field of 15 characters, then the text. Never echoed.
  void Entry(std::string_view kind, std::string_view text);

  // A phase line ("  Einlesen: <date>") and an empty line; then flushes.
  void Phase(std::string_view label);

  // Writes the footer (with a line naming the run folder `versions` of the job's versions, when
  // not empty), flushes and closes. Does nothing when no report is open. Ends the job's
  // entries: later ones are not echoed. False when a write of the report failed (it is echoed).
  bool Close(std::string_view versions = {});

  // Echo a job's trouble while its report is open (also a job without a report file; nothing
  // after Close): the entry as "sicharo: <Destination>: <KIND> <text>", or any trouble as
  // "sicharo: <about>: <text>".
  void EchoEntry(std::string_view kind, std::string_view text);
  void EchoTrouble(std::string_view about, std::string_view text);

 private:
  void Echo(std::string_view about, std::string_view text);

  platform::FileSystem& fs_;
  const TroubleEcho echo_;
  std::mutex mutex_;
  std::optional<LogFile> report_;
  // The job between Open and Close, also when it has no report file: its entries of trouble are
  // echoed, those written after Close are not.
  bool jobOpen_ = false;
  std::string destination_;
  std::string path_;  // of the open report file
};
