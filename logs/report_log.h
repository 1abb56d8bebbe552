// The job report log: one text file per job, created anew at the start of each job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Creates the job's report file `path` (when not empty) and writes the header naming the job's
// `source` and `destination`. The file is locked before it is emptied: one that another run holds
// is left untouched. With no report path, or when the file can be neither created, locked nor
// emptied, the job has no report. False when a configured report is missing (it is echoed).
bool OpenReport(const std::string& path, const std::string& source, const std::string& destination);

// One entry line: the kind upper-cased in a field of 15 characters, then the text. Never echoed.
// Safe to call from several threads at once; each entry arrives as one whole line.
void WriteReportEntry(std::string_view kind, std::string_view text);

// A phase line ("  Einlesen: <date>") and an empty line; then flushes.
void WritePhaseLine(std::string_view label);

// Writes the footer, flushes and closes. Does nothing when no report is open. Ends the job's
// entries: later ones are not echoed. False when a write of the report failed (it is echoed).
bool CloseReport();

// Where the trouble echo goes: given one whole line, ended by "\n"; safe to call from any thread.
using TroubleEcho = void (*)(std::string_view line);

// The trouble echo for unattended runs: while `to` is set (nullptr: off), a configured report
// that could not be created or written completely goes to it as one line
// "sicharo: <Report path>: <what went wrong>", and so do the entries that the caller echoes.
void SetTroubleEcho(TroubleEcho to);

// Echo a job's trouble while its report is open (also a job without a report file; nothing after
// CloseReport): the entry as "sicharo: <Destination>: <KIND> <text>", or any trouble as
// "sicharo: <about>: <text>".
void EchoJobEntry(std::string_view kind, std::string_view text);
void EchoJobTrouble(std::string_view about, std::string_view text);
