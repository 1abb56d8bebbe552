#include "engine/job_guard.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "logs/error_log.h"
#include "platform/ascii.h"
#include "platform/path.h"

namespace {

bool Contains(const std::vector<platform::FileIdentity>& set,
              const platform::FileIdentity& identity) {
  return std::find(set.begin(), set.end(), identity) != set.end();
}

}  // namespace

void OwnFiles::TakeFile(platform::FileSystem& fs, const std::string& path) {
  std::vector<platform::FileIdentity> chain;
  static_cast<void>(fs.IdentityChain(path, chain));  // an empty chain says enough
  if (chain.empty())
    return;  // not there: nothing to leave out
  platform::FileStatus status;
  if (!fs.StatusFollowingLinks(path, status) || status.kind == platform::EntryKind::Directory)
    return;
  files_.push_back(chain.front());
  holders_.insert(holders_.end(), chain.begin() + 1, chain.end());
}

namespace {

// Where each name of a path begins and how long it is.
struct NameSpan {
  size_t start;
  size_t length;
};

std::vector<NameSpan> NamesOf(const std::string& path) {
  std::vector<NameSpan> names;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/' || path[i] == '\\') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < path.size() && path[i] != '/' && path[i] != '\\')
      ++i;
    names.push_back(NameSpan{start, i - start});
  }
  return names;
}

// Whether the directory `parent` lists both `one` and `other` as entries of their own. `failure`
// tells why it could not be listed to its end (empty when it was).
bool ListsBoth(platform::FileSystem& fs, const std::string& parent, const std::string& one,
               const std::string& other, std::string& failure) {
  platform::Directory directory = fs.OpenDirectory(parent);
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(directory);
  platform::DirectoryEntry entry;
  bool seenOne = false, seenOther = false;
  platform::ListResult result;
  while ((result = listing->Next(entry)) == platform::ListResult::Entry) {
    seenOne = seenOne || entry.name == one;
    seenOther = seenOther || entry.name == other;
  }
  if (result != platform::ListResult::End)
    failure = listing->Why().reason.empty() ? "?" : listing->Why().reason;
  return seenOne && seenOther;
}

// The real paths of the bases compared without regard to case: Overlapping when one lies in the
// other so compared and every name spelt differently is one entry of its directory (no second
// entry of the other spelling stands beside it), as on a file system whose names ignore case.
Overlap RealPathsOverlap(platform::FileSystem& fs, JobBases& bases, std::string& why) {
  std::string first, second;
  if (!fs.RealPathOf(bases.source.directory, first) ||
      !fs.RealPathOf(bases.destination.directory, second))
    return Overlap::Apart;  // no path to compare: the identities have decided
  const std::vector<NameSpan> a = NamesOf(first);
  const std::vector<NameSpan> b = NamesOf(second);
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    if (!platform::EqualsIgnoringAsciiCase(
            std::string_view(first).substr(a[i].start, a[i].length),
            std::string_view(second).substr(b[i].start, b[i].length)))
      return Overlap::Apart;
  }
  for (size_t i = 0; i < common; ++i) {
    const std::string one = first.substr(a[i].start, a[i].length);
    const std::string other = second.substr(b[i].start, b[i].length);
    if (one == other)
      continue;
    const std::string parent = first.substr(0, a[i].start);
    std::string failure;
    if (ListsBoth(fs, parent, one, other, failure))
      return Overlap::Apart;  // two directories whose names differ in case only
    if (!failure.empty()) {
      why = " Quelle '" + parent + "': " + failure;
      return Overlap::Unknown;
    }
  }
  return Overlap::Overlapping;
}

}  // namespace

Overlap BasesOverlap(platform::FileSystem& fs, JobBases& bases, std::string& why) {
  std::vector<platform::FileIdentity>& sourceChain = bases.source.chain;
  std::vector<platform::FileIdentity>& destinationChain = bases.destination.chain;
  for (JobBase* base : {&bases.source, &bases.destination}) {
    if (platform::Result taken = fs.IdentityChainOf(base->directory, base->chain);
        !taken || base->chain.empty()) {
      why = std::string(base == &bases.source ? " Quelle '" : " Ziel '") + base->directory.Path() +
            "': " + taken.Why().reason;
      return Overlap::Unknown;
    }
  }
  // Each chain runs from the directory itself up to the root, so the root on either side is
  // always found in the other chain.
  if (Contains(destinationChain, sourceChain.front()) ||
      Contains(sourceChain, destinationChain.front()))
    return Overlap::Overlapping;
  return RealPathsOverlap(fs, bases, why);
}

void OwnFiles::Take(platform::FileSystem& fs, const std::string& report,
                    const std::string& jobFile) {
  files_.clear();
  folders_.clear();
  holders_.clear();
  if (!report.empty())
    TakeFile(fs, report);
  if (!jobFile.empty())
    TakeFile(fs, jobFile);
  TakeFile(fs, kErrorLogName);
}

void OwnFiles::TakeFolder(platform::FileSystem& fs, const std::string& path) {
  std::vector<platform::FileIdentity> chain;
  static_cast<void>(fs.IdentityChain(platform::WithoutTrailingSeparators(path), chain));
  if (chain.empty())
    return;
  folders_.push_back(chain.front());
  holders_.insert(holders_.end(), chain.begin() + 1, chain.end());
}

bool OwnFiles::IsOwnFile(const platform::FileIdentity& identity) const {
  return Contains(files_, identity);
}

bool OwnFiles::IsOwnFolder(const platform::FileIdentity& identity) const {
  return Contains(folders_, identity);
}

bool OwnFiles::HoldsOwnFile(const platform::FileIdentity& identity) const {
  return Contains(holders_, identity);
}
