#include "engine/file_tree.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/destination_writes.h"
#include "engine/job_guard.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "logs/report_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/threads.h"

FileTree SourceTree;
FileTree DestinationTree;

NodeList& NodeList::operator=(NodeList&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

void NodeList::Release() noexcept {
  if (data_ != nullptr) {
    std::destroy(data_, data_ + size_);
    std::allocator<TreeNode>().deallocate(data_, capacity_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void NodeList::Reallocate(size_t capacity) {
  if (capacity > std::numeric_limits<uint32_t>::max())
    throw std::length_error("a list of more than 4 billion entries");
  TreeNode* fresh = capacity > 0 ? std::allocator<TreeNode>().allocate(capacity) : nullptr;
  // A node's move leaves nothing to release behind (its name and list are emptied).
  if (data_ != nullptr) {
    std::uninitialized_move(data_, data_ + size_, fresh);
    std::destroy(data_, data_ + size_);
    std::allocator<TreeNode>().deallocate(data_, capacity_);
  }
  data_ = fresh;
  capacity_ = static_cast<uint32_t>(capacity);
}

TreeNode& NodeList::emplace_back() {
  if (size_ == capacity_)
    Reallocate(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
  TreeNode* node = new (data_ + size_) TreeNode();
  ++size_;
  return *node;
}

void NodeList::push_back(TreeNode&& node) {
  if (size_ == capacity_)
    Reallocate(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
  new (data_ + size_) TreeNode(std::move(node));
  ++size_;
}

void NodeList::resize(size_t size) {
  if (size < size_) {
    std::destroy(data_ + size, data_ + size_);
    size_ = static_cast<uint32_t>(size);
    return;
  }
  if (size > capacity_)
    Reallocate(size);
  std::uninitialized_value_construct(data_ + size_, data_ + size);
  size_ = static_cast<uint32_t>(size);
}

void NodeList::reserve(size_t capacity) {
  if (capacity > capacity_)
    Reallocate(capacity);
}

void ClearTree(FileTree& tree) {
  tree.Nodes.clear();
  tree.ListingFailed = false;
}

std::string EntryName(const TreeNode& node) {
  std::string_view name = node.Name.view();
  if (node.Kind == NodeKind::Directory && !name.empty())
    name.remove_suffix(1);
  return std::string(name);
}

int64_t CountNodes(const FileTree& tree) {
  int64_t count = 0;
  for (const TreeNode& node : tree.Nodes)
    count += 1 + CountNodes(node.Children);
  return count;
}

LocalSeconds ToLocalSeconds(int64_t utcSeconds, int64_t utcOffsetSeconds) {
  return utcSeconds + utcOffsetSeconds;
}

namespace {

void ReportUnreadable(const std::string& base, const std::string& relativePath,
                      const platform::Failure& why) {
  WriteOutcomeEntry(RunOutcome::Error, "READ DIR ERROR",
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

// Reads the open directory `directory` into `tree`.
void ReadDirectory(Scan& scan, const std::shared_ptr<platform::Directory>& directory,
                   FileTree& tree) {
  const size_t first = scan.gathered.size();
  std::unique_ptr<platform::DirectoryListing> listing = platform::Fs().List(*directory);
  for (;;) {
    platform::ListResult result = listing->Next(scan.entry);
    if (result == platform::ListResult::End)
      break;
    if (result == platform::ListResult::Failed) {
      tree.ListingFailed = true;
      ReportUnreadable(scan.base, scan.relativePath, listing->Why());
      break;
    }
    NodeKind kind = NodeKind::File;
    if (scan.entry.status.kind == platform::EntryKind::Directory &&
        MeetsOtherBase(scan, scan.entry.status.identity))
      break;
    if (IsTemporaryName(scan.entry.name)) {
      NoteLeftover(scan, directory);
    } else if (scan.entry.status.kind != platform::EntryKind::Directory &&
               IsOwnFile(scan.entry.status.identity)) {
      // The job's report, the job file or the error log: never copied, never deleted.
    } else if (KindOfEntry(scan.entry.status.kind, scan.side, kind)) {
      const size_t index = scan.gathered.size();
      TreeNode& node = scan.gathered.emplace_back();
      node.Action = scan.action;
      node.Kind = kind;
      if (kind == NodeKind::Directory) {
        scan.name.assign(scan.entry.name).push_back(platform::kPathSeparator);
        node.Name = scan.name;
        node.Attributes = scan.entry.status.attributes.OfDirectory();
        if (scan.recursive) {
          size_t mark = scan.relativePath.size();
          scan.relativePath += scan.name;
          FileTree children;
          auto child = std::make_shared<platform::Directory>(
              platform::Fs().OpenSubdirectory(*directory, scan.entry.name));
          // What is entered is checked as well: it may have changed since it was listed.
          platform::FileStatus entered;
          if (child->IsOpen() && platform::Fs().StatusOfDirectory(*child, entered) &&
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
    if (!IsRunning() || scan.met.load())
      break;
  }
  // A tree may hold a million nodes: each list gets storage of its exact size, in one piece.
  tree.Nodes.reserve(tree.Nodes.size() + (scan.gathered.size() - first));
  for (size_t i = first; i < scan.gathered.size(); ++i)
    tree.Nodes.push_back(std::move(scan.gathered[i]));
  scan.gathered.resize(first);
}

// Reads `tree` from the open directory `directory` (full path base + relativePath).
void ScanWithOffset(platform::Directory& directory, const std::string& base,
                    const std::string& relativePath, FileTree& tree, bool recursive,
                    NodeAction action, ScanSide side, int64_t utcOffset,
                    const std::vector<platform::FileIdentity>& otherChain, std::atomic<bool>& met,
                    std::vector<Leftover>& leftovers) {
  Scan scan{base, recursive, action,       side, utcOffset, otherChain,
            met,  leftovers, relativePath, {},   {},        {}};
  // Not owned here: the directory outlives the scan.
  ReadDirectory(scan, std::shared_ptr<platform::Directory>(std::shared_ptr<void>(), &directory),
                tree);
}

// Removes the noted leftover temporary files.
void RemoveLeftovers(std::vector<Leftover>& leftovers) {
  for (Leftover& leftover : leftovers) {
    NoteDestinationWrite(*leftover.directory);
    // One that stays is reported: a full or failing disk may be the cause.
    if (platform::Result removed = platform::Fs().UnlinkIn(*leftover.directory, leftover.name);
        !removed)
      WriteOutcomeEntry(RunOutcome::Error, "DEL FILE ERROR", leftover.path, removed.Why());
  }
  leftovers.clear();
}

// Why a tree was not read: its scan thread could not be started.
platform::Failure ThreadNotStarted(const std::string& base) {
  return platform::Failure{"scan", base, "Der Lesevorgang konnte nicht gestartet werden.", false};
}

}  // namespace

void ScanDirectory(const std::string& base, const std::string& relativePath, FileTree& tree,
                   bool recursive, NodeAction action, ScanSide side) {
  platform::Directory directory = platform::Fs().OpenDirectory(base + relativePath);
  std::atomic<bool> met{false};
  std::vector<Leftover> leftovers;
  ScanWithOffset(directory, base, relativePath, tree, recursive, action, side,
                 platform::CurrentUtcOffsetSeconds(), {}, met, leftovers);
  RemoveLeftovers(leftovers);
}

bool ScanTrees(const Job& job) {
  JobBases bases;
  std::string why;
  OpenJobBases(job, bases, why);
  for (JobBase* base : {&bases.source, &bases.destination}) {
    if (base->directory.IsOpen())
      platform::Fs().IdentityChainOf(base->directory, base->chain);
  }
  TakeOwnFiles(job, std::string());
  return ScanTrees(job, bases) == ScanOutcome::Read;
}

ScanOutcome ScanTrees(const Job& job, JobBases& bases) {
  ClearTree(SourceTree);
  ClearTree(DestinationTree);
  const std::string source = platform::WithSeparator(job.Source);
  const std::string destination = platform::WithSeparator(job.Destination);
  const bool recursive = job.Recursive != 0;
  const NodeAction destinationAction = job.Append != 0 ? NodeAction::None : NodeAction::Delete;
  // One offset for both trees, so that equal times on both sides give equal dates.
  const int64_t utcOffset = platform::CurrentUtcOffsetSeconds();

  std::atomic<bool> met{false};
  std::vector<Leftover> sourceLeftovers;  // stays empty: the source scan removes nothing
  std::vector<Leftover> leftovers;
  int32_t sourceThread = platform::StartThread([&] {
    ScanWithOffset(bases.source.directory, source, "", SourceTree, recursive, NodeAction::New,
                   ScanSide::Source, utcOffset, bases.destination.chain, met, sourceLeftovers);
  });
  if (sourceThread == 0) {
    SourceTree.ListingFailed = true;
    ReportUnreadable(source, "", ThreadNotStarted(source));
  }
  int32_t destinationThread = platform::StartThread([&] {
    ScanWithOffset(bases.destination.directory, destination, "", DestinationTree, recursive,
                   destinationAction, ScanSide::Destination, utcOffset, bases.source.chain, met,
                   leftovers);
  });
  if (destinationThread == 0) {
    DestinationTree.ListingFailed = true;
    ReportUnreadable(destination, "", ThreadNotStarted(destination));
  }
  platform::JoinThread(sourceThread);
  platform::JoinThread(destinationThread);
  if (met.load())
    return ScanOutcome::Overlapping;
  RemoveLeftovers(leftovers);
  return sourceThread != 0 && destinationThread != 0 ? ScanOutcome::Read : ScanOutcome::NotStarted;
}
