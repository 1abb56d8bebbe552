// A backup job and the program's list of jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A numeric key of a job group whose value is not a whole number: the job uses `usedInstead`,
// and its run says so in the report.
struct UnreadValue {
  std::string key;
  std::string value;  // as the job file holds it
  int32_t usedInstead = 0;
  bool operator==(const UnreadValue&) const = default;
};

struct Job {
  int32_t Id = 0;           // number of the job's group "Job_" + Id; 0: not yet stored
  std::string Source;       // source directory, ends in the path separator when entered by the UI
  std::string Destination;  // destination directory, likewise
  std::string Report;       // report log path; empty: no report
  int32_t Recursive = 1;    // flags: 0 off, anything else on
  int32_t Append = 0;
  int32_t Wait = 0;
  // Percentage of the destination's entries above which a run's deletions (ten or more) need a
  // confirmation; 100 turns that rule off. Set in the job options dialog; written only when it
  // differs from the default or was changed (see JobStore::SaveJobs).
  int32_t DeleteLimit = 50;
  // Versions of what a run deletes or replaces: empty or "0" off, "1" in the default folder at
  // the top of the destination, anything else the versions folder's absolute path.
  std::string Versions;
  int32_t VersionsDays = 30;  // run folders older than this many days are pruned; 0: never
  int32_t VersionsMin = 3;    // the newest run folders kept whatever their age
  // Entries left out of both trees: patterns separated by "|"; empty: none.
  std::string Exclude;
  // Directories marked as not to be backed up ("CACHEDIR.TAG", ".nobackup") are left out.
  int32_t SkipMarked = 0;
  // The numeric keys whose values were not understood when the job was loaded.
  std::vector<UnreadValue> Unread;

  bool operator==(const Job&) const = default;
};

// The program's jobs in job-file order. The app owns the program's one list; it changes only at
// start-up and by the configuration window's Apply, never while a backup runs (a run works on a
// copy taken at its start).
using JobList = std::vector<Job>;
