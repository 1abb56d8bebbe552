#include "engine/tree_comparer.h"

#include <functional>
#include <string_view>
#include <vector>

#include "engine/content_comparison.h"
#include "engine/date_rule.h"
#include "engine/run_control.h"
#include "engine/status_board.h"
#include "platform/file_system.h"
#include "platform/volume.h"

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

// Finds, among the first `count` nodes of a list, the first node of a given kind and name, in
// constant time: a hash index for longer lists, a plain walk for short ones.
class PartnerIndex {
 public:
  PartnerIndex(const NodeList& nodes, size_t count) : nodes_(nodes), count_(count) {
    if (count_ <= kWalkLimit)
      return;
    size_t size = 16;
    while (size < count_ * 2)
      size *= 2;
    mask_ = size - 1;
    slots_.assign(size, 0);
    for (size_t i = 0; i < count_; ++i) {
      size_t slot = Hash(nodes_[i].Name) & mask_;
      bool taken = false;  // an earlier node of this kind and name wins
      while (slots_[slot] != 0 && !taken) {
        taken = Matches(slots_[slot] - 1, nodes_[i].Kind, nodes_[i].Name);
        slot = (slot + 1) & mask_;
      }
      if (!taken)
        slots_[slot] = static_cast<uint32_t>(i + 1);
    }
  }

  size_t Find(NodeKind kind, std::string_view name) const {
    if (count_ <= kWalkLimit) {
      for (size_t i = 0; i < count_; ++i) {
        if (Matches(i, kind, name))
          return i;
      }
      return kNotFound;
    }
    for (size_t slot = Hash(name) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
      if (Matches(slots_[slot] - 1, kind, name))
        return slots_[slot] - 1;
    }
    return kNotFound;
  }

 private:
  static constexpr size_t kWalkLimit = 8;

  static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  bool Matches(size_t index, NodeKind kind, std::string_view name) const {
    return nodes_[index].Kind == kind && nodes_[index].Name == name;
  }

  const NodeList& nodes_;
  size_t count_;
  size_t mask_ = 0;
  std::vector<uint32_t> slots_;  // index + 1 of a node; 0: empty
};

// Nothing in or below `node` is deleted: it stays as it is.
void KeepSubtree(TreeNode& node) {
  if (node.Action == NodeAction::Delete)
    node.Action = NodeAction::None;
  for (TreeNode& child : node.Children.Nodes)
    KeepSubtree(child);
}

struct Comparison {
  std::string sourceBase;
  std::string destinationBase;
  std::string relativePath;     // of the entry at hand; grows and shrinks
  platform::TimeRule timeRule;  // of the destination
};

void CompareFiles(const Comparison& c, const TreeNode& source, TreeNode& destination) {
  if (destination.Size != source.Size) {
    destination.Action = NodeAction::Modified;
    return;
  }
  // A destination with coarse times keeps no permission bits either: trying would cost a walk
  // to the file on every run.
  const bool catchUpPermissions =
      destination.Permissions != source.Permissions && c.timeRule == platform::TimeRule::Exact;
  if (SameDate(source.Date, destination.Date, c.timeRule)) {
    // Equal without reading either file. Permission bits changed in the source alone catch up
    // here; a failure is not reported (a file system that cannot keep them stays as it is).
    if (catchUpPermissions)
      SetFilePermissions(c.destinationBase, c.relativePath, source.Permissions);
    return;
  }
  // A side that cannot be read counts as different: the copy then reports its own result.
  platform::FileSystem& fs = platform::Fs();
  platform::FileStatus sourceStatus;
  platform::File sourceFile = fs.OpenEntry(c.sourceBase + c.relativePath);
  if (!sourceFile.IsOpen() || !fs.Status(sourceFile, sourceStatus)) {
    destination.Action = NodeAction::Modified;
    return;
  }
  platform::File destinationFile = fs.OpenEntry(c.destinationBase + c.relativePath);
  if (!destinationFile.IsOpen() ||
      CompareContents(sourceFile, destinationFile) != ContentResult::Equal) {
    destination.Action = NodeAction::Modified;
    return;
  }
  // Equal content: the source's date lets the next run find the pair equal without reading it.
  // A failure is not reported; the pair is then compared by content again next time.
  StampFileDate(c.destinationBase, c.relativePath, sourceStatus.modifiedSeconds,
                sourceStatus.modifiedNanoseconds);
  if (catchUpPermissions)
    SetFilePermissions(c.destinationBase, c.relativePath, source.Permissions);
}

void CompareLinks(const Comparison& c, TreeNode& destination) {
  platform::FileSystem& fs = platform::Fs();
  std::string sourceTarget;
  std::string destinationTarget;
  if (!fs.ReadLink(c.sourceBase + c.relativePath, sourceTarget) ||
      !fs.ReadLink(c.destinationBase + c.relativePath, destinationTarget) ||
      sourceTarget != destinationTarget)
    destination.Action = NodeAction::Modified;
}

void CompareLists(Comparison& c, FileTree& source, FileTree& destination) {
  const size_t scanned = destination.Nodes.size();
  const PartnerIndex index(destination.Nodes, scanned);
  for (TreeNode& s : source.Nodes) {
    size_t found = index.Find(s.Kind, s.Name);
    if (found == kNotFound) {
      // The source list is emptied afterwards, so the node moves over whole, subtree and all,
      // with the action New that the scan gave every node of it.
      destination.Nodes.push_back(std::move(s));
      continue;
    }
    // Only the matched node's own list is touched below, so `d` stays in place.
    TreeNode& d = destination.Nodes[found];
    d.Action = NodeAction::None;
    size_t mark = c.relativePath.size();
    c.relativePath += d.Name;
    StatusBoard.StatusLine2.Set(c.relativePath);
    switch (d.Kind) {
      case NodeKind::Directory:
        CompareLists(c, s.Children, d.Children);
        break;
      case NodeKind::File:
        CompareFiles(c, s, d);
        break;
      case NodeKind::Link:
        CompareLinks(c, d);
        break;
      case NodeKind::Other:
        break;  // the source never holds one
    }
    c.relativePath.resize(mark);
    if (!IsRunning())
      return;
  }
  // A source list that could not be read completely says nothing about what the destination
  // holds beyond it: whatever found no partner stays.
  if (source.ListingFailed) {
    for (size_t i = 0; i < scanned; ++i) {
      if (destination.Nodes[i].Action == NodeAction::Delete)
        KeepSubtree(destination.Nodes[i]);
    }
  }
  ClearTree(source);
}

}  // namespace

void CompareTrees(FileTree& source, FileTree& destination, const std::string& relativePath,
                  const Job& job) {
  Comparison c{platform::WithSeparator(job.Source), platform::WithSeparator(job.Destination),
               relativePath, platform::DestinationTimeRule(job.Destination)};
  CompareLists(c, source, destination);
}

namespace {

// Opens the directory that holds the entry `relativePath` below `base`, each directory on the
// way reached through its parent and never through a link; `name` receives the entry's name.
platform::Directory OpenDirectoryOf(const std::string& base, const std::string& relativePath,
                                    std::string& name) {
  platform::FileSystem& fs = platform::Fs();
  platform::Directory directory = fs.OpenDirectory(base);
  size_t start = 0;
  for (size_t end; directory.IsOpen() &&
                   (end = relativePath.find(platform::kPathSeparator, start)) != std::string::npos;
       start = end + 1)
    directory = fs.OpenSubdirectory(directory, relativePath.substr(start, end - start));
  name = relativePath.substr(start);
  return directory;
}

}  // namespace

bool StampFileDate(const std::string& base, const std::string& relativePath, int64_t seconds,
                   int32_t nanoseconds) {
  std::string name;
  platform::Directory directory = OpenDirectoryOf(base, relativePath, name);
  return directory.IsOpen() && !name.empty() &&
         platform::Fs().SetModifiedIn(directory, name, seconds, nanoseconds);
}

bool SetFilePermissions(const std::string& base, const std::string& relativePath,
                        uint32_t permissions) {
  std::string name;
  platform::Directory directory = OpenDirectoryOf(base, relativePath, name);
  return directory.IsOpen() && !name.empty() &&
         platform::Fs().SetPermissionsIn(directory, name, permissions);
}
