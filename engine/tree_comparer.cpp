#include "engine/tree_comparer.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content_comparison.h"
#include "engine/date_rule.h"
#include "engine/directory_pair.h"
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

struct Comparison {
  JobRun& run;
  std::string relativePath;     // of the entry at hand; grows and shrinks
  platform::TimeRule timeRule;  // of the destination
  bool keepsAttributes;         // the destination keeps the attributes of files and directories
  int32_t dateStep;             // of the destination, in nanoseconds; 0 until learnt
  std::vector<CatchUpFailure> failures;
};

// The fix-ups of a destination entry that the comparison found equal in content; a failure is
// kept for its entry. A preview counts the entry (once) instead: a fix-up that succeeds writes no
// entry.
void NoteCatchUp(Comparison& c, platform::Directory& directory) {
  if (c.run.preview && directory.IsOpen())
    c.run.datesToFix.fetch_add(1);
}

void SetAttributesIn(Comparison& c, platform::Directory& directory, const std::string& name,
                     platform::FileAttributes attributes) {
  if (!directory.IsOpen() || c.run.preview)
    return;
  c.run.writes.Note(directory);
  if (platform::Result set = c.run.fs.SetAttributesIn(directory, name, attributes); !set)
    c.failures.push_back(CatchUpFailure{c.relativePath, set.Why()});
}

void SetModifiedIn(Comparison& c, platform::Directory& directory, const std::string& name,
                   int64_t seconds, int32_t nanoseconds) {
  if (!directory.IsOpen() || c.run.preview)
    return;
  c.run.writes.Note(directory);
  if (platform::Result set = c.run.fs.SetModifiedIn(directory, name, seconds, nanoseconds); !set)
    c.failures.push_back(CatchUpFailure{c.relativePath, set.Why()});
  else
    c.run.datesToFix.fetch_add(1, std::memory_order_relaxed);
}

// Whether the pair's dates count as the same. Times that differ only below the second are
// compared at the destination's step, learnt from the destination the first time it matters
// when its file system's type does not tell it.
bool SameDates(Comparison& c, DirectoryPair& place, const TreeNode& source,
               const TreeNode& destination) {
  if (c.timeRule == platform::TimeRule::Exact && c.dateStep == 0) {
    if (source.Date != destination.Date)
      return false;
    if (source.DateNanoseconds == destination.DateNanoseconds)
      return true;
    c.dateStep = LearnDateStep(c.run.fs, c.run.writes, place.Destination());
  }
  return SameDate(DateOf(source), DateOf(destination), c.timeRule, c.dateStep);
}

bool ReadLinkIn(platform::FileSystem& fs, platform::Directory& directory, const std::string& name,
                std::string& target) {
  return directory.IsOpen() && fs.ReadLinkIn(directory, name, target);
}

// Nothing in or below `node` is deleted: it stays as it is.
void KeepSubtree(TreeNode& node) {
  if (node.Action == NodeAction::Delete)
    node.Action = NodeAction::None;
  for (TreeNode& child : node.Children.Nodes)
    KeepSubtree(child);
}

void CompareFiles(Comparison& c, DirectoryPair& place, const TreeNode& source,
                  TreeNode& destination) {
  if (destination.Size != source.Size) {
    destination.Action = NodeAction::Modified;
    return;
  }
  const std::string name = EntryName(destination);
  // A destination that keeps no attributes is not asked to: trying would cost a call per file on
  // every run, and fail.
  const bool catchUpAttributes = destination.Attributes != source.Attributes && c.keepsAttributes;
  if (SameDates(c, place, source, destination)) {
    // Equal without reading either file. Attributes changed in the source alone catch up here.
    if (catchUpAttributes) {
      NoteCatchUp(c, place.Destination());
      SetAttributesIn(c, place.Destination(), name, source.Attributes);
    }
    return;
  }
  // A side that cannot be read counts as different: the copy then reports its own result.
  platform::FileSystem& fs = c.run.fs;
  platform::FileStatus sourceStatus;
  platform::File sourceFile;
  if (place.Source().IsOpen())
    sourceFile = fs.OpenEntryIn(place.Source(), name, sourceStatus);
  if (!sourceFile.IsOpen()) {
    destination.Action = NodeAction::Modified;
    return;
  }
  platform::FileStatus destinationStatus;
  platform::File destinationFile;
  if (place.Destination().IsOpen())
    destinationFile = fs.OpenEntryIn(place.Destination(), name, destinationStatus);
  if (!destinationFile.IsOpen() ||
      CompareContents(fs, sourceFile, destinationFile) != ContentResult::Equal) {
    destination.Action = NodeAction::Modified;
    return;
  }
  // Equal content: the source's date lets the next run find the pair equal without reading it.
  NoteCatchUp(c, place.Destination());
  SetModifiedIn(c, place.Destination(), name, sourceStatus.modifiedSeconds,
                sourceStatus.modifiedNanoseconds);
  if (catchUpAttributes)
    SetAttributesIn(c, place.Destination(), name, source.Attributes);
}

void CompareLinks(platform::FileSystem& fs, DirectoryPair& place, TreeNode& destination) {
  const std::string name = EntryName(destination);
  std::string sourceTarget;
  std::string destinationTarget;
  if (!ReadLinkIn(fs, place.Source(), name, sourceTarget) ||
      !ReadLinkIn(fs, place.Destination(), name, destinationTarget) ||
      sourceTarget != destinationTarget)
    destination.Action = NodeAction::Modified;
}

void CompareLists(Comparison& c, DirectoryPair& place, FileTree& source, FileTree& destination) {
  const size_t scanned = destination.Nodes.size();
  const PartnerIndex index(destination.Nodes, scanned);
  for (TreeNode& s : source.Nodes) {
    size_t found = index.Find(s.Kind, s.Name);
    if (s.Action == NodeAction::None) {
      // A source directory marked as not to be backed up: never copied, and its counterpart stays
      // as it is, with everything in it.
      if (found != kNotFound) {
        destination.Nodes[found].Action = NodeAction::None;
        ClearTree(destination.Nodes[found].Children);
        c.run.leftOutOfDestination.fetch_add(1);
      }
      continue;
    }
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
    c.run.sink.Detail(c.relativePath);
    switch (d.Kind) {
      case NodeKind::Directory: {
        DirectoryPair inner(place, EntryName(d));
        CompareLists(c, inner, s.Children, d.Children);
        // Its permissions (or on Windows its hidden and system flags) are caught up by the
        // synchronizer, which may have to write into it first.
        if (c.keepsAttributes && d.Attributes != s.Attributes) {
          d.Attributes = s.Attributes;
          d.Action = NodeAction::Modified;
        }
        break;
      }
      case NodeKind::File:
        CompareFiles(c, place, s, d);
        // A preview tells the bytes that the copy would read.
        if (c.run.preview && d.Action == NodeAction::Modified)
          d.Size = s.Size;
        break;
      case NodeKind::Link:
        CompareLinks(c.run.fs, place, d);
        break;
      case NodeKind::Other:
        break;  // the source never holds one
    }
    c.relativePath.resize(mark);
    if (c.run.StopRequested())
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

std::vector<CatchUpFailure> CompareTrees(JobRun& run) {
  const platform::TimeRule rule = run.volume.timeRule;
  Comparison c{run, "", rule, platform::KeepsAttributes(rule), run.volume.dateStepOfType, {}};
  DirectoryPair place(run.fs, run.bases.source.directory, run.bases.destination.directory);
  CompareLists(c, place, run.sourceTree, run.destinationTree);
  return std::move(c.failures);
}

void ReportCatchUpFailures(JobRun& run, const std::vector<CatchUpFailure>& failures) {
  for (const CatchUpFailure& failure : failures)
    run.Outcome(RunOutcome::Error, "ATTRIBUTE ERROR", failure.path, failure.why);
}
