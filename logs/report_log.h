// The job report log: one text file per job, created anew at the start of each job.
#pragma once

#include <cstdint>
#include <string_view>

#include "jobs/job.h"

// Creates the job's report file (when its Report path is not empty) and writes the header. The
// file is locked before it is emptied: one that another run holds is left untouched. With no
// report path, or when the file can be neither created, locked nor emptied, the job has no report
// (a configured report that is missing counts as trouble and is echoed).
void OpenReport(const Job& job);

// One entry line: the kind upper-cased in a field of 15 characters, then the text.
// Safe to call from several threads at once; each entry arrives as one whole line.
void WriteReportEntry(std::string_view kind, std::string_view text);

// A phase line ("  Einlesen: <date>") and an empty line; then flushes.
void WritePhaseLine(std::string_view label);

// Writes the footer, flushes and closes. Does nothing when no report is open. A report of which a
// write failed counts as trouble and is echoed. Ends the job's entries: later ones are not echoed.
void CloseReport();

// Whether an error entry ("... ERROR"), a "CANCEL" or a "DELETE SKIPPED" entry was written, or
// would have been written had the job a report, or a configured report was missing or incomplete,
// since the last reset. Decides the exit code of an auto run.
bool ReportHadTrouble();
void ResetReportTrouble();

// Where the trouble echo goes: given one whole line, ended by "\n"; safe to call from any thread.
using TroubleEcho = void (*)(std::string_view line);

// The trouble echo for unattended runs: while `to` is set (nullptr: off), every entry of kind
// "CANCEL", "DELETE SKIPPED" or "FLUSH ERROR" of a job, also of a job without a report, goes to it
// as one line "sicharo: <Destination>: <KIND> <text>", and a configured report that could not be
// created or written completely as "sicharo: <Report path>: <what went wrong>".
void SetTroubleEcho(TroubleEcho to);

// How many error and "CANCEL" entries were written (or would have been, had the job a report)
// since the program started; it only ever grows. A job had trouble when the count moved while it
// ran.
uint64_t ReportTroubleCount();
