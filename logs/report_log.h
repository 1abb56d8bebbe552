// The job report log: one text file per job, created anew at the start of each job.
#pragma once

#include <cstdint>
#include <string_view>

#include "jobs/job.h"

// Creates the job's report file (when its Report path is not empty) and writes the header.
// With no report path, or when the file can be neither created nor emptied, the job has no report.
void OpenReport(const Job& job);

// One entry line: the kind upper-cased in a field of 15 characters, then the text.
// Safe to call from several threads at once; each entry arrives as one whole line.
void WriteReportEntry(std::string_view kind, std::string_view text);

// A phase line ("  Einlesen: <date>") and an empty line; then flushes.
void WritePhaseLine(std::string_view label);

// Writes the footer, flushes and closes. Does nothing when no report is open.
void CloseReport();

// Whether an error entry ("... ERROR") or a "CANCEL" entry was written, or would have been written
// had the job a report, since the last reset. Decides the exit code of an auto run.
bool ReportHadTrouble();
void ResetReportTrouble();

// How many error and "CANCEL" entries were written (or would have been, had the job a report)
// since the program started; it only ever grows. A job had trouble when the count moved while it
// ran.
uint64_t ReportTroubleCount();
