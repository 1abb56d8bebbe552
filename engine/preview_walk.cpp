/*
 * Walks the compared destination tree depth first and writes, per node, the entry the
 * synchronisation would write, changing nothing. Record carries the run, whether versions are
 * kept, and the relative path built while descending. Level is a destination directory opened
 * lazily through its parents, only when a deleted directory must be checked for the job's own
 * files or left-out entries. RecordList stops at the next node once a stop is requested.
 */
#include "engine/preview_walk.h"

#include <optional>
#include <string>

#include "engine/excluded_removal.h"
#include "engine/synchronizer.h"
#include "platform/file_system.h"

namespace {

// A destination directory of the walk, opened only when a question needs it: most walks never
// do, and a preview costs little beside the scan and the comparison.
class Level {
 public:
  explicit Level(platform::Directory& base) : directory_(&base) {}
  // The parent must outlive this level; each inner level lives on the stack of the call that walks
  // its children.
  Level(Level& parent, std::string name) : parent_(&parent), name_(std::move(name)) {}

  // The open directory, or nullptr when it cannot be opened.
  platform::Directory* Open(platform::FileSystem& fs) {
    // An open is tried at most once: tried_ keeps a failed open from being repeated, and an
    // unopenable parent leaves this level unopened too.
    if (directory_ == nullptr && !tried_) {
      tried_ = true;
      platform::Directory* above = parent_->Open(fs);
      if (above != nullptr) {
        opened_.emplace(fs.OpenSubdirectory(*above, name_));
        if (opened_->IsOpen())
          directory_ = &*opened_;
      }
    }
    return directory_;
  }

 private:
  Level* parent_ = nullptr;
  std::string name_;
  platform::Directory* directory_ = nullptr;
  std::optional<platform::Directory> opened_;
  bool tried_ = false;
};

struct Record {
  JobRun& run;
  const bool versions;  // the job keeps versions
  std::string relativePath;
};

// Whether the directory `name` of `level` holds one of the job's own files somewhere below.
bool HoldsOwnFile(Record& r, Level& level, const std::string& name) {
  platform::Directory* directory = level.Open(r.run.fs);
  return directory != nullptr && HoldsOwnFileIn(r.run, *directory, name);
}

bool RecordList(Record& r, Level& level, const FileTree& list);

void RecordDirectory(Record& r, Level& level, const TreeNode& node) {
  const std::string name = EntryName(node);
  switch (node.Action) {
    case NodeAction::Modified:
      r.run.datesToFix.fetch_add(1);  // its attributes catch up
      [[fallthrough]];
    case NodeAction::None: {
      Level inner(level, name);
      RecordList(r, inner, node.Children);
      return;
    }
    case NodeAction::New: {
      r.run.Entry("NEW DIR", r.relativePath);
      Level inner(level, name);
      RecordList(r, inner, node.Children);
      return;
    }
    case NodeAction::Delete: {
      const bool holdsOwnFile = HoldsOwnFile(r, level, name);
      // The whole directory goes into the versions folder only when versions are kept, LeavesOut
      // is false and none of the job's own files lies below. Its children then get moved entries
      // instead of deletes.
      if (r.versions && !r.run.LeavesOut() && !holdsOwnFile) {
        ++r.run.versionsToKeep;
        r.run.Entry("VERSIONED", r.relativePath);
        WriteMovedEntries(r.run, node.Children, r.relativePath, true);
        r.run.Entry("DELETE DIR", r.relativePath);
        return;
      }
      // Otherwise the children are recorded first, so their delete entries come before the
      // directory's own.
      Level inner(level, name);
      RecordList(r, inner, node.Children);
      // A directory holding one of the job's own files is not itself deleted.
      if (holdsOwnFile)
        return;
      // What the job's rules leave out stays, with the directory that holds it, without an entry.
      if (!r.run.exclusions.Empty()) {
        platform::Directory* directory = level.Open(r.run.fs);
        if (directory != nullptr && HoldsExcludedEntry(r.run, *directory, name, r.relativePath))
          return;
      }
      r.run.Entry("DELETE DIR", r.relativePath);
      return;
    }
  }
}

void RecordEntry(Record& r, const TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      return;
    case NodeAction::New:
    case NodeAction::Modified: {
      const bool modified = node.Action == NodeAction::Modified;
      if (modified && r.versions) {
        ++r.run.versionsToKeep;
        r.run.Entry("VERSIONED", r.relativePath);
      }
      // A size is given only for a file, so a copied link gets -1 and adds no bytes.
      r.run.sink.SizedEntry(modified ? "MODIFIED FILE" : "NEW FILE", r.relativePath,
                            node.Kind == NodeKind::File ? node.Size : -1);
      return;
    }
    case NodeAction::Delete:
      if (r.versions) {
        ++r.run.versionsToKeep;
        r.run.Entry("VERSIONED", r.relativePath);
      }
      r.run.Entry("DELETE FILE", r.relativePath);
      return;
  }
}

bool RecordList(Record& r, Level& level, const FileTree& list) {
  for (const TreeNode& node : list.Nodes) {
    if (r.run.StopRequested())
      return false;
    // The path is cut back to mark after each node, so one string serves the whole walk.
    const size_t mark = r.relativePath.size();
    r.relativePath += node.Name.view();
    if (node.Kind == NodeKind::Directory)
      RecordDirectory(r, level, node);
    else
      RecordEntry(r, node);
    r.relativePath.resize(mark);
  }
  return !r.run.StopRequested();
}

}  // namespace

bool RecordTree(JobRun& run, const FileTree& list) {
  Record r{run, !run.versionsFolder.empty(), std::string()};
  Level base(run.bases.destination.directory);
  return RecordList(r, base, list);
}
