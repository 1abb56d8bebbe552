#include "engine/job_guard.h"

#include <algorithm>
#include <vector>

#include "jobs/job_store.h"
#include "logs/error_log.h"

namespace {

struct OwnFiles {
  std::vector<platform::FileIdentity> files;
  std::vector<platform::FileIdentity> holders;  // the directories above them
};

OwnFiles ownFiles;

bool Contains(const std::vector<platform::FileIdentity>& set,
              const platform::FileIdentity& identity) {
  return std::find(set.begin(), set.end(), identity) != set.end();
}

void TakeOwnFile(const std::string& path) {
  std::vector<platform::FileIdentity> chain;
  platform::Fs().IdentityChain(path, chain);
  if (chain.empty())
    return;  // not there: nothing to leave out
  platform::FileStatus status;
  if (!platform::Fs().StatusFollowingLinks(path, status) ||
      status.kind == platform::EntryKind::Directory)
    return;
  ownFiles.files.push_back(chain.front());
  ownFiles.holders.insert(ownFiles.holders.end(), chain.begin() + 1, chain.end());
}

}  // namespace

Overlap DirectoriesOverlap(const std::string& first, const std::string& second) {
  std::vector<platform::FileIdentity> firstChain, secondChain;
  if (!platform::Fs().IdentityChain(first, firstChain) ||
      !platform::Fs().IdentityChain(second, secondChain))
    return Overlap::Unknown;
  // Each chain runs from the directory itself up to the root, so the root on either side is
  // always found in the other chain.
  if (Contains(secondChain, firstChain.front()) || Contains(firstChain, secondChain.front()))
    return Overlap::Overlapping;
  return Overlap::Apart;
}

void TakeOwnFiles(const Job& job) {
  ForgetOwnFiles();
  if (!job.Report.empty())
    TakeOwnFile(job.Report);
  if (!JobFilePath.empty())
    TakeOwnFile(JobFilePath);
  TakeOwnFile(kErrorLogName);
}

void ForgetOwnFiles() {
  ownFiles = OwnFiles();
}

bool IsOwnFile(const platform::FileIdentity& identity) {
  return Contains(ownFiles.files, identity);
}

bool HoldsOwnFile(const platform::FileIdentity& identity) {
  return Contains(ownFiles.holders, identity);
}
