// The two base directories of a running job, each opened once at the job's start. Every later
// step (the guards, the scan, the comparison, the synchronisation, the lock and the flush) works
// through these handles and never looks the paths up again, so a base whose path comes to mean
// another directory meanwhile (a link or another folder put in its place) changes nothing.
#pragma once

#include <string>
#include <vector>

#include "jobs/job.h"
#include "platform/file_system.h"

struct JobBase {
  platform::Directory directory;
  // The directory and every directory above it, by "..": filled by the overlap guard.
  std::vector<platform::FileIdentity> chain;
};

// Owned by the job runner for one job and handed down to each step as a parameter.
struct JobBases {
  JobBase source;
  JobBase destination;

  // What no removal may enter: either base and every directory above it.
  std::vector<platform::FileIdentity> Kept() const;
};

// Opens the job's source and then its destination as directories (a link at a base's path is
// followed: the path is the user's own choice). False when either cannot be opened; `why` then
// names each missing folder and the reason, as " Quelle '/x/': No such file or directory".
bool OpenJobBases(platform::FileSystem& fs, const Job& job, JobBases& bases, std::string& why);

// Where a base that is not there could be made in one level: the folder its path names it in,
// opened (a link on the way is followed, as for the bases), and its name there. False when the
// path names no folder above a plain name (a root, ".", ".."), when that folder cannot be opened,
// or when any entry (a link included) has the name.
bool FindPlaceOfMissingBase(platform::FileSystem& fs, const std::string& path,
                            platform::Directory& parent, std::string& name);

// Makes the directory `name` in `parent`, open to its owner alone, and opens it as `base` by name
// in `parent`: never through a link put in its place meanwhile, and never more than this one
// level. Fails when the name has been taken meanwhile.
platform::Result MakeBaseIn(platform::FileSystem& fs, platform::Directory& parent,
                            const std::string& name, JobBase& base);
