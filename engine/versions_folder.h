// Where a job keeps its versions, and the checks that make the folder fit before anything is
// read: it lies on the destination's mount (so that a version is a link or a rename, never a
// copy), apart from the source, never above the destination, and no other job of the job file
// uses it.
#pragma once

#include <cstddef>
#include <string>

#include "engine/job_run.h"
#include "jobs/job.h"

// Where the job's `Versions` setting puts its versions folder.
struct VersionsPlace {
  // The folder's path ending in the separator; empty when the job keeps no versions.
  std::string folder;
  bool relative = false;   // the setting names a folder by a relative path (kept as written)
  bool isDefault = false;  // the default folder at the top of the destination
};

// The setting read: empty or "0" off; "1" the default folder in the destination; anything else
// the folder's own path.
VersionsPlace VersionsPlaceOf(const Job& job);

// For the job of `run` (its bases open, its guards passed), number `self` (from 0) of `jobs`:
// sets run.versionsFolder when the job keeps versions. A custom folder that is missing is made,
// one level in the folder above it, which must exist ("NEW DIR" entry); the default folder is
// left to the first version. False when the job must not run: `refusal` then holds the text of
// its "CANCEL" entry.
bool SetUpVersionsFolder(JobRun& run, const JobList& jobs, size_t self, std::string& refusal);
