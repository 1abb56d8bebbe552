#include "engine/tree_scanner.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/threads.h"

namespace {

void ReportUnreadable(JobRun& run, const std::string& base, const std::string& relativePath,
                      const platform::Failure& why) {
  run.Outcome(RunOutcome::Error, "READ DIR ERROR",
              "Verzeichnis '" + base + relativePath +
                  "' konnte nicht eingelesen werden. Wird übersprungen.",
              why);
}

// A leftover temporary file of the destination, removed once the scans are known to be clean.
struct Leftover {
  std::shared_ptr<platform::Directory> directory;
  std::string name;
  std::string path;  // relative to the base, for its entry
};

// What one scan shares across its directory levels.
struct Scan {
  JobRun& run;
  const std::string& base;
  bool recursive;
  NodeAction action;
  ScanSide side;
  int64_t utcOffset;
  // The other base and every directory above it: a directory of this tree that is one of them
  // means that the trees overlap. Empty: nothing to check.
  const std::vector<platform::FileIdentity>& otherChain;
  std::atomic<bool>& met;  // shared by both scans: one of them met the other base
  std::vector<Leftover>& leftovers;
  // The job's rules and markers apply; with `listFirst` (marked directories of the source) each
  // directory is listed to its end before the scan descends from it.
  bool leavesOut;
  bool listFirst;
  std::atomic<int64_t>& leftOut;  // this side's entries left out
  // The versions folder's name at the top of the destination, as the host compares names (empty:
  // none there): a source entry of that name at the source's top level is left out.
  const std::string& versionsName;
  std::string relativePath;        // of the directory being read; grows and shrinks
  platform::DirectoryEntry entry;  // reused for every entry, so its name keeps its buffer
  std::string name;                // a directory's name with its separator; reused likewise
  // The nodes of the lists being read, the innermost last: each list is gathered here and then
  // moved into storage of its exact size.
  std::vector<TreeNode> gathered;
};

// The kind a listed entry becomes in the tree; false when the entry is left out.
bool KindOfEntry(platform::EntryKind kind, ScanSide side, NodeKind& nodeKind) {
  switch (kind) {
    case platform::EntryKind::File:
      nodeKind = NodeKind::File;
      return true;
    case platform::EntryKind::Directory:
      nodeKind = NodeKind::Directory;
      return true;
    case platform::EntryKind::Link:
      nodeKind = NodeKind::Link;
      return true;
    case platform::EntryKind::Other:
      nodeKind = NodeKind::Other;
      return side == ScanSide::Destination;
  }
  return false;
}

// A temporary file that a killed run left behind: never taken in; noted for removal from the
// destination.
void NoteLeftover(Scan& scan, const std::shared_ptr<platform::Directory>& directory) {
  platform::EntryKind kind = scan.entry.status.kind;
  if (scan.side == ScanSide::Destination &&
      (kind == platform::EntryKind::File || kind == platform::EntryKind::Link))
    scan.leftovers.push_back(
        Leftover{directory, scan.entry.name, scan.relativePath + scan.entry.name});
}

// True when `identity`, a directory of this tree, is the other base or lies above it; then both
// scans end.
bool MeetsOtherBase(Scan& scan, const platform::FileIdentity& identity) {
  if (std::find(scan.otherChain.begin(), scan.otherChain.end(), identity) == scan.otherChain.end())
    return false;
  scan.met.store(true);
  return true;
}

void ReadSubdirectories(Scan& scan, platform::Directory& directory, size_t first);

// Whether the rules leave the listed entry out of the tree (it is then counted).
bool LeftOut(Scan& scan, NodeKind kind) {
  if (!scan.leavesOut || !scan.run.exclusions.Excludes(scan.relativePath, scan.entry.name,
                                                       kind == NodeKind::Directory))
    return false;
  scan.leftOut.fetch_add(1);
  return true;
}

constexpr std::string_view kCacheDirectoryTag = "CACHEDIR.TAG";
constexpr std::string_view kCacheDirectorySignature = "Signature: 8a477f597d28d172789f06886806bc55";
constexpr std::string_view kNoBackupMarker = ".nobackup";

// Whether the file `name` in `directory` begins with the signature of a cache directory's tag.
bool HoldsCacheSignature(Scan& scan, platform::Directory& directory, const std::string& name) {
  platform::FileStatus status;
  platform::File file = scan.run.fs.OpenEntryIn(directory, name, status);
  if (!file.IsOpen())
    return false;
  std::string start(kCacheDirectorySignature.size(), '\0');
  size_t have = 0;
  while (have < start.size()) {
    size_t count = 0;
    if (!scan.run.fs.Read(file, start.data() + have, start.size() - have, count) || count == 0)
      return false;
    have += count;
  }
  return start == kCacheDirectorySignature;
}

// Whether the listed nodes from `first` on, the entries of `directory`, mark it as not to be
// backed up: a ".nobackup" file, or a "CACHEDIR.TAG" file with its signature.
bool MarkedNotToBackUp(Scan& scan, platform::Directory& directory, size_t first) {
  const bool ignoreCase = scan.run.exclusions.IgnoresCase();
  for (size_t i = first; i < scan.gathered.size(); ++i) {
    const TreeNode& node = scan.gathered[i];
    if (node.Kind != NodeKind::File)
      continue;
    if (SameName(node.Name, kNoBackupMarker, ignoreCase))
      return true;
    if (SameName(node.Name, kCacheDirectoryTag, ignoreCase) &&
        HoldsCacheSignature(scan, directory, std::string(node.Name.view())))
      return true;
  }
  return false;
}

// Reads the open directory `directory` into `tree`. True when the directory is marked as not to
// be backed up (only asked with `listFirst`, and never of the base): `tree` then stays empty.
bool ReadDirectory(Scan& scan, const std::shared_ptr<platform::Directory>& directory,
                   FileTree& tree) {
  const size_t first = scan.gathered.size();
  std::unique_ptr<platform::DirectoryListing> listing = scan.run.fs.List(*directory);
  for (;;) {
    platform::ListResult result = listing->Next(scan.entry);
    if (result == platform::ListResult::End)
      break;
    if (result == platform::ListResult::Failed) {
      tree.ListingFailed = true;
      ReportUnreadable(scan.run, scan.base, scan.relativePath, listing->Why());
      break;
    }
    NodeKind kind = NodeKind::File;
    if (scan.entry.status.kind == platform::EntryKind::Directory &&
        MeetsOtherBase(scan, scan.entry.status.identity))
      break;
    if (IsTemporaryName(scan.entry.name)) {
      NoteLeftover(scan, directory);
    } else if (scan.entry.status.kind == platform::EntryKind::Directory &&
               scan.run.ownFiles.IsOwnFolder(scan.entry.status.identity)) {
      // The job's versions folder: never copied into, deleted or counted.
    } else if (scan.side == ScanSide::Source && scan.relativePath.empty() &&
               !scan.versionsName.empty() &&
               platform::ComparablePath(scan.entry.name) == scan.versionsName) {
      // Its mirror would be the destination's versions folder (a backup of a backup that keeps
      // versions): left out, and said so without counting as trouble.
      scan.run.Entry("WARNING", "'" + scan.base + scan.entry.name +
                                    "' wird übersprungen: So heißt der Versionsordner des Ziels.");
    } else if (scan.entry.status.kind != platform::EntryKind::Directory &&
               scan.run.ownFiles.IsOwnFile(scan.entry.status.identity)) {
      // The job's report, the job file or the error log: never copied, never deleted.
    } else if (!KindOfEntry(scan.entry.status.kind, scan.side, kind) || LeftOut(scan, kind)) {
      // Not mirrored, or left out by the job's rules: never read, copied or deleted.
    } else {
      const size_t index = scan.gathered.size();
      TreeNode& node = scan.gathered.emplace_back();
      node.Action = scan.action;
      node.Kind = kind;
      if (kind == NodeKind::Directory) {
        scan.name.assign(scan.entry.name).push_back(platform::kPathSeparator);
        node.Name = scan.name;
        node.Attributes = scan.entry.status.attributes.OfDirectory();
        if (scan.recursive && !scan.listFirst) {
          size_t mark = scan.relativePath.size();
          scan.relativePath += scan.name;
          FileTree children;
          auto child = std::make_shared<platform::Directory>(
              scan.run.fs.OpenSubdirectory(*directory, scan.entry.name));
          // What is entered is checked as well: it may have changed since it was listed.
          platform::FileStatus entered;
          if (child->IsOpen() && scan.run.fs.StatusOfDirectory(*child, entered) &&
              MeetsOtherBase(scan, entered.identity))
            break;
          ReadDirectory(scan, child, children);
          scan.relativePath.resize(mark);
          // The inner lists were gathered behind this node, which may have moved meanwhile.
          scan.gathered[index].Children = std::move(children);
        }
      } else {
        node.Name = scan.entry.name;
        if (kind == NodeKind::File) {
          node.Size = scan.entry.status.size;
          node.Date = ToLocalSeconds(scan.entry.status.modifiedSeconds, scan.utcOffset);
          node.DateNanoseconds = scan.entry.status.modifiedNanoseconds;
          node.Attributes = scan.entry.status.attributes;
        } else if (kind == NodeKind::Link) {
          node.Size = scan.entry.status.size;
        }
      }
    }
    if (scan.run.StopRequested() || scan.met.load())
      break;
  }
  listing.reset();
  if (scan.listFirst) {
    if (!scan.relativePath.empty() && MarkedNotToBackUp(scan, *directory, first)) {
      scan.gathered.resize(first);
      return true;
    }
    if (scan.recursive && !scan.run.StopRequested() && !scan.met.load())
      ReadSubdirectories(scan, *directory, first);
  }
  // A tree may hold a million nodes: each list gets storage of its exact size, in one piece.
  tree.Nodes.reserve(tree.Nodes.size() + (scan.gathered.size() - first));
  for (size_t i = first; i < scan.gathered.size(); ++i)
    tree.Nodes.push_back(std::move(scan.gathered[i]));
  scan.gathered.resize(first);
  return false;
}

// With `listFirst`: descends into the directories among the listed nodes from `first` on, the
// entries of `directory`, once it is listed to its end. One marked as not to be backed up stays in
// the source tree with the action None and no entries, so that its counterpart in the destination
// stays as it is.
void ReadSubdirectories(Scan& scan, platform::Directory& directory, size_t first) {
  const size_t end = scan.gathered.size();
  for (size_t index = first; index < end; ++index) {
    if (scan.gathered[index].Kind != NodeKind::Directory)
      continue;
    const std::string name = EntryName(scan.gathered[index]);
    const size_t mark = scan.relativePath.size();
    scan.relativePath += scan.gathered[index].Name.view();
    FileTree children;
    auto child =
        std::make_shared<platform::Directory>(scan.run.fs.OpenSubdirectory(directory, name));
    platform::FileStatus entered;
    if (child->IsOpen() && scan.run.fs.StatusOfDirectory(*child, entered) &&
        MeetsOtherBase(scan, entered.identity)) {
      scan.relativePath.resize(mark);
      return;
    }
    if (ReadDirectory(scan, child, children)) {
      scan.gathered[index].Action = NodeAction::None;
      scan.leftOut.fetch_add(1);
    } else {
      scan.gathered[index].Children = std::move(children);
    }
    scan.relativePath.resize(mark);
    if (scan.run.StopRequested() || scan.met.load())
      return;
  }
}

// Reads `tree` from the open directory `directory` (full path base + relativePath).
void ScanWithOffset(JobRun& run, platform::Directory& directory, const std::string& base,
                    const std::string& relativePath, FileTree& tree, bool recursive,
                    NodeAction action, ScanSide side, int64_t utcOffset,
                    const std::vector<platform::FileIdentity>& otherChain, std::atomic<bool>& met,
                    std::vector<Leftover>& leftovers, const std::string& versionsName) {
  const bool listFirst = side == ScanSide::Source && run.skipMarked;
  std::atomic<int64_t>& leftOut =
      side == ScanSide::Source ? run.leftOutOfSource : run.leftOutOfDestination;
  Scan scan{run,       base,       recursive,    action,       side,
            utcOffset, otherChain, met,          leftovers,    !run.exclusions.Empty(),
            listFirst, leftOut,    versionsName, relativePath, {},
            {},        {}};
  // Not owned here: the directory outlives the scan.
  ReadDirectory(scan, std::shared_ptr<platform::Directory>(std::shared_ptr<void>(), &directory),
                tree);
}

// Removes the noted leftover temporary files.
void RemoveLeftovers(JobRun& run, std::vector<Leftover>& leftovers) {
  for (Leftover& leftover : leftovers) {
    run.writes.Note(*leftover.directory);
    // One that stays is reported: a full or failing disk may be the cause.
    if (platform::Result removed = run.fs.UnlinkIn(*leftover.directory, leftover.name); !removed)
      run.Outcome(RunOutcome::Error, "DEL FILE ERROR", leftover.path, removed.Why());
  }
  leftovers.clear();
}

// Why a tree was not read: its scan thread could not be started.
platform::Failure ThreadNotStarted(const std::string& base) {
  return platform::Failure{"scan", base, "Der Lesevorgang konnte nicht gestartet werden.", false};
}

}  // namespace

ScanOutcome ScanTrees(JobRun& run) {
  ClearTree(run.sourceTree);
  ClearTree(run.destinationTree);
  const std::string& source = run.sourceBase;
  const std::string& destination = run.destinationBase;
  const bool recursive = run.recursive;
  const NodeAction destinationAction = run.append ? NodeAction::None : NodeAction::Delete;
  JobBases& bases = run.bases;
  // One offset for both trees, so that equal times on both sides give equal dates.
  const int64_t utcOffset = platform::CurrentUtcOffsetSeconds();

  std::atomic<bool> met{false};
  std::vector<Leftover> sourceLeftovers;  // stays empty: the source scan removes nothing
  std::vector<Leftover> leftovers;
  const std::string versionsName = run.VersionsFolderNameAtTop();
  int32_t sourceThread = platform::StartThread([&] {
    ScanWithOffset(run, bases.source.directory, source, "", run.sourceTree, recursive,
                   NodeAction::New, ScanSide::Source, utcOffset, bases.destination.chain, met,
                   sourceLeftovers, versionsName);
  });
  if (sourceThread == 0) {
    run.sourceTree.ListingFailed = true;
    ReportUnreadable(run, source, "", ThreadNotStarted(source));
  }
  int32_t destinationThread = platform::StartThread([&] {
    ScanWithOffset(run, bases.destination.directory, destination, "", run.destinationTree,
                   recursive, destinationAction, ScanSide::Destination, utcOffset,
                   bases.source.chain, met, leftovers, versionsName);
  });
  if (destinationThread == 0) {
    run.destinationTree.ListingFailed = true;
    ReportUnreadable(run, destination, "", ThreadNotStarted(destination));
  }
  platform::JoinThread(sourceThread);
  platform::JoinThread(destinationThread);
  if (met.load())
    return ScanOutcome::Overlapping;
  RemoveLeftovers(run, leftovers);
  return sourceThread != 0 && destinationThread != 0 ? ScanOutcome::Read : ScanOutcome::NotStarted;
}
