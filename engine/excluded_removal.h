// The removal of a destination directory gone from the source in a job that leaves entries out:
// what the job's rules leave out stays, and so do the directories that hold it.
#pragma once

#include <string>
#include <vector>

#include "engine/job_run.h"
#include "platform/file_system.h"

// Removes the directory `name` of `parent` (at `relativePath`, ending in the separator) with
// everything below it but the entries that the job's rules leave out: those stay, with the
// directories above them up to `name`, which then stays too (`keptSome`). A directory that cannot
// be listed is neither emptied nor removed: what it holds is not known. A directory whose identity
// is in `keep` is not entered (as in RemoveTreeIn). Succeeds when everything but the kept entries
// is gone.
platform::Result RemoveKeepingExcluded(JobRun& run, platform::Directory& parent,
                                       const std::string& name, const std::string& relativePath,
                                       const std::vector<platform::FileIdentity>& keep,
                                       bool& keptSome);

// Whether RemoveKeepingExcluded would keep something of the directory `name` of `parent` (at
// `relativePath`): an entry the job's rules leave out lies somewhere below it. Only reads; a level
// that cannot be listed counts as holding none.
bool HoldsExcludedEntry(JobRun& run, platform::Directory& parent, const std::string& name,
                        const std::string& relativePath);
