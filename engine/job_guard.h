// What keeps a job from harming its own trees and files: source and destination that overlap,
// and the job's own files (its report, the job file, the error log) lying in a tree it reads.
#pragma once

#include <string>
#include <vector>

#include "engine/job_bases.h"
#include "jobs/job.h"
#include "platform/file_system.h"

enum class Overlap {
  Apart,
  Overlapping,  // the same directory, or one lies inside the other
  Unknown,      // where one of them lies could not be told
};

// Decides by the open base directories themselves, not by the spelling of their paths: links,
// "..", a second mount of the same directory all lead to the same directories. Fills each base's
// chain (what the scanners and the removals check against). Where names ignore case and the
// identities may not tell (a FUSE file system numbering its entries per spelling), the real paths
// of the bases are compared without regard to case as well. With Unknown, `why` tells why
// (" '<path>': <reason>").
Overlap BasesOverlap(platform::FileSystem& fs, JobBases& bases, std::string& why);

// The identities of the job's own files: its report, the job file and the error log of the
// current directory, and of the directories above each. The scanners leave these files out, and
// the synchronizer neither replaces them nor removes a directory holding one. Taken by the worker
// thread before the scan threads start, read only while the job runs.
class OwnFiles {
 public:
  // Takes those of the files that exist now: the report `report` and the job file `jobFile`
  // (either empty: none) and the error log.
  void Take(platform::FileSystem& fs, const std::string& report, const std::string& jobFile);

  // Takes the job's versions folder `path` as well, when it exists: a folder of the job's own,
  // left out of the trees like its files.
  void TakeFolder(platform::FileSystem& fs, const std::string& path);

  bool IsOwnFile(const platform::FileIdentity& identity) const;
  bool IsOwnFolder(const platform::FileIdentity& identity) const;
  // A directory that holds one of the job's own files, somewhere below it.
  bool HoldsOwnFile(const platform::FileIdentity& identity) const;

 private:
  void TakeFile(platform::FileSystem& fs, const std::string& path);

  std::vector<platform::FileIdentity> files_;
  std::vector<platform::FileIdentity> folders_;
  std::vector<platform::FileIdentity> holders_;  // the directories above them
};
