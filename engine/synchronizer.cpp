#include "engine/synchronizer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "engine/job_guard.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "logs/report_log.h"
#include "platform/file_system.h"

namespace {

// The progress count of the running synchronisation (worker thread only).
int64_t progressTotal = 0;
int64_t progressWalked = 0;

void AdvanceProgress() {
  ++progressWalked;
  if (progressTotal <= 0)
    return;
  int64_t value = progressWalked * 10000 / progressTotal;
  StatusBoard.Progress.store(static_cast<int32_t>(value < 10000 ? value : 10000));
}

// A name for a temporary entry that no real entry uses: the scanners recognise the prefix, so a
// leftover of a killed run is removed by the next one.
std::string TemporaryName() {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^
           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t value = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  value ^= value >> 31;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(value));
  std::string name(kTemporaryPrefix);
  name += suffix;
  return name;
}

// Makes an entry under a fresh temporary name with `make`, trying again with another name (at
// most 8 times in all) while it fails; `temporary` receives the name of the entry made.
template <typename Make>
bool MakeUnderTemporaryName(std::string& temporary, Make make) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName();
    if (make(temporary))
      return true;
  }
  return false;
}

// False when `name` holds an entry of another kind than `kind`, or one of the job's own files
// (nothing there is fine).
bool MayReplace(platform::Directory& directory, const std::string& name, platform::EntryKind kind) {
  platform::FileStatus status;
  if (!platform::Fs().StatusIn(directory, name, status))
    return true;
  return status.kind == kind && !IsOwnFile(status.identity);
}

// Whether the directory `name` in `directory` holds one of the job's own files somewhere below.
bool HoldsOwnFileIn(platform::Directory& directory, const std::string& name) {
  platform::FileStatus status;
  return platform::Fs().StatusIn(directory, name, status) &&
         status.kind == platform::EntryKind::Directory && HoldsOwnFile(status.identity);
}

// Copies `size` bytes from the current positions, in kernel space where the host can, else block
// by block. A file that grew since it was opened is copied as it was then, one that shrank up to
// its new end.
bool CopyContent(platform::File& from, platform::File& to, int64_t size) {
  platform::FileSystem& fs = platform::Fs();
  constexpr int64_t kRange = int64_t{1} << 30;
  int64_t left = size;
  while (left > 0) {
    int64_t n = fs.CopyRange(from, to, static_cast<size_t>(left < kRange ? left : kRange));
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0 && left < size)
      return true;  // shrank meanwhile
    if (n == platform::FileSystem::kCopyFailed)
      return false;
    break;  // not possible here, or a file system that reports no content for a non-empty file
  }
  if (left <= 0)
    return true;
  // Block by block, to the end of the file: where the kernel cannot copy, the size that the file
  // system reports may not be the whole story either.
  constexpr size_t kBlock = 256 * 1024;
  auto buffer = std::make_unique<char[]>(kBlock);
  for (;;) {
    int64_t n = fs.Read(from, buffer.get(), kBlock);
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    if (!fs.Write(to, buffer.get(), static_cast<size_t>(n)))
      return false;
  }
}

// What is to become of the destination entry of a copy.
enum class Target {
  Absent,  // nothing of that name is known there: the copy must not replace anything but a file
  AFile,   // a regular file is there and is replaced
};

// True when the source file `in`, opened with status `before`, is still the file it was: same
// size, modification time and change time. A copy read from a file that changed meanwhile may
// match neither its old nor its new content.
bool Unchanged(platform::File& in, const platform::FileStatus& before) {
  platform::FileStatus after;
  return platform::Fs().Status(in, after) && after.size == before.size &&
         after.modifiedSeconds == before.modifiedSeconds &&
         after.modifiedNanoseconds == before.modifiedNanoseconds &&
         after.changedSeconds == before.changedSeconds &&
         after.changedNanoseconds == before.changedNanoseconds;
}

// How the filling of a copy ended.
enum class Fill {
  Done,
  Failed,
  Changed,  // the source changed while it was copied: the copy is worthless, try again
};

// Copies the content, permission bits and modification time of the open file `in`.
Fill FillCopy(platform::File& in, const platform::FileStatus& status, platform::File& out) {
  if (!CopyContent(in, out, status.size))
    return Fill::Failed;
  if (!Unchanged(in, status))
    return Fill::Changed;
  // Permission bits and date as far as the destination's file system keeps them: a file system
  // without them still gets a good copy.
  platform::FileSystem& fs = platform::Fs();
  fs.SetPermissions(out, status.permissions);
  fs.SetModified(out, status.modifiedSeconds, status.modifiedNanoseconds);
  return Fill::Done;
}

// Renames the finished copy `temporary` to `name`, replacing a regular file there (and nothing
// else) with Target::AFile, and only after looking with Target::Absent.
bool PlaceNamedCopy(platform::Directory& to, const std::string& temporary, const std::string& name,
                    Target target) {
  platform::FileSystem& fs = platform::Fs();
  if (target == Target::AFile)
    return fs.RenameIn(to, temporary, name, true) == platform::NameResult::Done;
  switch (fs.RenameIn(to, temporary, name, false)) {
    case platform::NameResult::Done:
      return true;
    case platform::NameResult::Taken:
      // Something has come to be there since the scan: only a file is replaced.
      return MayReplace(to, name, platform::EntryKind::File) &&
             fs.RenameIn(to, temporary, name, true) == platform::NameResult::Done;
    case platform::NameResult::Failed:
      break;
  }
  return false;
}

enum class Outcome {
  Placed,
  Failed,
  Changed,  // the source changed while it was copied; nothing was placed
  Named,    // this way is not open here: the copy is to be made as a named file
};

Outcome OutcomeOf(Fill fill) {
  return fill == Fill::Changed ? Outcome::Changed : Outcome::Failed;
}

// Copies `in` as a file without a name that is linked in under `name` when complete: it needs no
// rename, and what fails or is cut short vanishes by itself. Named where the file system cannot
// make such a file or cannot give it a name (no /proc in a sandbox, say).
// Such a file vanishes when closed, so it can only be closed after it got its name: a close that
// fails then takes the name away again. This way only ever makes a name that was free (a name
// that is taken is replaced by a rename, after the close), so removing it restores the directory.
Outcome CopyAsUnnamedFile(platform::File& in, const platform::FileStatus& status,
                          platform::Directory& to, const std::string& name) {
  platform::FileSystem& fs = platform::Fs();
  platform::File out = fs.CreateUnnamedIn(to, 0600);
  if (!out.IsOpen())
    return Outcome::Named;
  const Fill fill = FillCopy(in, status, out);
  if (fill != Fill::Done)
    return OutcomeOf(fill);
  switch (fs.LinkUnnamedIn(out, to, name)) {
    case platform::NameResult::Done:
      if (fs.Close(out))
        return Outcome::Placed;
      fs.UnlinkIn(to, name);
      return Outcome::Failed;
    case platform::NameResult::Failed:
      return Outcome::Named;
    case platform::NameResult::Taken:
      break;
  }
  // Something has come to be there since the scan: only a file is replaced, by a rename.
  if (!MayReplace(to, name, platform::EntryKind::File))
    return Outcome::Failed;
  std::string temporary;
  platform::NameResult linked = platform::NameResult::Taken;
  for (int attempt = 0; attempt < 8 && linked == platform::NameResult::Taken; ++attempt) {
    temporary = TemporaryName();
    linked = fs.LinkUnnamedIn(out, to, temporary);
  }
  const bool closed = fs.Close(out);
  if (linked != platform::NameResult::Done)
    return linked == platform::NameResult::Failed && closed ? Outcome::Named : Outcome::Failed;
  if (closed && fs.RenameIn(to, temporary, name, true) == platform::NameResult::Done)
    return Outcome::Placed;
  fs.UnlinkIn(to, temporary);
  return Outcome::Failed;
}

// One attempt of CopyFileIn.
Outcome CopyFileOnce(platform::Directory& from, const std::string& fromName,
                     platform::Directory& to, const std::string& name, Target target) {
  platform::FileSystem& fs = platform::Fs();
  platform::FileStatus status;
  platform::File in = fs.OpenEntryIn(from, fromName, status);
  if (!in.IsOpen())
    return Outcome::Failed;
  // A directory, link or other entry of this name stays as it is.
  if (target == Target::AFile && !MayReplace(to, name, platform::EntryKind::File))
    return Outcome::Failed;
  if (target == Target::Absent) {
    const Outcome outcome = CopyAsUnnamedFile(in, status, to, name);
    if (outcome != Outcome::Named)
      return outcome;
    if (!fs.Seek(in, 0))
      return Outcome::Failed;
  }
  std::string temporary;
  platform::File out;
  if (!MakeUnderTemporaryName(temporary, [&](const std::string& name) {
        out = fs.CreateIn(to, name, 0600);
        return out.IsOpen();
      }))
    return Outcome::Failed;
  const Fill fill = FillCopy(in, status, out);
  in.Close();
  // A copy whose close fails may lack data that was still on its way: it never gets the name.
  const bool closed = fs.Close(out);
  Outcome outcome = OutcomeOf(fill);
  if (fill == Fill::Done && closed && PlaceNamedCopy(to, temporary, name, target))
    outcome = Outcome::Placed;
  if (outcome != Outcome::Placed)
    fs.UnlinkIn(to, temporary);
  return outcome;
}

// Copies the regular file `fromName` of `from` to `name` in `to`: content, permission bits and
// modification time. The copy gets its name only when it is complete, so a crash or a failure
// leaves the good file of that name, if any, as it was. Replaces nothing but a regular file
// (with Target::AFile it checks that before copying) and never writes through a link; nothing of
// a copy that could not be put in place stays behind. A source that changes while it is copied
// is copied once more; when it changes again, the copy fails and the next run tries again.
bool CopyFileIn(platform::Directory& from, const std::string& fromName, platform::Directory& to,
                const std::string& name, Target target) {
  Outcome outcome = CopyFileOnce(from, fromName, to, name, target);
  if (outcome == Outcome::Changed)
    outcome = CopyFileOnce(from, fromName, to, name, target);
  return outcome == Outcome::Placed;
}

bool CopyLinkIn(platform::Directory& from, const std::string& fromName, platform::Directory& to,
                const std::string& name) {
  platform::FileSystem& fs = platform::Fs();
  std::string target;
  if (!fs.ReadLinkIn(from, fromName, target) || !MayReplace(to, name, platform::EntryKind::Link))
    return false;
  std::string temporary;
  if (!MakeUnderTemporaryName(
          temporary, [&](const std::string& name) { return fs.MakeLinkIn(target, to, name); }))
    return false;
  if (fs.RenameIn(to, temporary, name, true) == platform::NameResult::Done)
    return true;
  fs.UnlinkIn(to, temporary);
  return false;
}

// One side's handle of a directory being walked, opened when first needed.
struct PlaceSide {
  std::string path;  // the outermost place's full path; empty below it
  platform::Directory handle;
  bool tried = false;
};

// The directory whose list is being walked, on both sides, each opened when first needed and
// kept open while its entries are worked on; a subdirectory is opened through its parent's handle.
struct Place {
  Place* parent = nullptr;
  std::string name;  // the directory's own name, without separator
  PlaceSide source;
  PlaceSide destination;
};

platform::Directory* OpenSide(Place& place, PlaceSide Place::*side) {
  PlaceSide& mine = place.*side;
  if (!mine.tried) {
    mine.tried = true;
    if (place.parent == nullptr) {
      mine.handle = platform::Fs().OpenDirectory(mine.path);
    } else if (platform::Directory* parent = OpenSide(*place.parent, side)) {
      mine.handle = platform::Fs().OpenSubdirectory(*parent, place.name);
    }
  }
  return mine.handle.IsOpen() ? &mine.handle : nullptr;
}

platform::Directory* SourceOf(Place& place) {
  return OpenSide(place, &Place::source);
}

platform::Directory* DestinationOf(Place& place) {
  return OpenSide(place, &Place::destination);
}

struct Sync {
  std::string relativePath;  // of the entry at hand; grows and shrinks
};

// A node's name as the file system takes it: a directory's without its separator.
std::string EntryName(const TreeNode& node) {
  std::string_view name = node.Name.view();
  if (node.Kind == NodeKind::Directory && !name.empty())
    name.remove_suffix(1);
  return std::string(name);
}

void Report(const char* kind, const Sync& s) {
  WriteReportEntry(kind, s.relativePath);
}

void ReportError(const char* kind, const Sync& s) {
  WriteOutcomeEntry(RunOutcome::Error, kind, s.relativePath);
}

int32_t SyncList(Sync& s, Place& place, FileTree& list);

// Walks the list of the subdirectory `name` of `place`.
void SyncSubdirectory(Sync& s, Place& place, std::string name, FileTree& list) {
  if (list.Nodes.empty())
    return;
  Place inner;
  inner.parent = &place;
  inner.name = std::move(name);
  SyncList(s, inner, list);
}

void SyncDirectory(Sync& s, Place& place, TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      SyncSubdirectory(s, place, EntryName(node), node.Children);
      break;
    case NodeAction::New: {
      std::string name = EntryName(node);
      platform::Directory* destination = DestinationOf(place);
      if (destination != nullptr && !name.empty() &&
          platform::Fs().MakeDirectoryIn(*destination, name)) {
        Report("NEW DIR", s);
        SyncSubdirectory(s, place, std::move(name), node.Children);
      } else {
        ReportError("NEW DIR ERROR", s);
      }
      break;
    }
    case NodeAction::Delete: {
      // Each entry below gets its own action and entry first; the removal then takes whatever
      // is left, also after a stop during the nested walk.
      std::string name = EntryName(node);
      SyncSubdirectory(s, place, name, node.Children);
      platform::Directory* destination = DestinationOf(place);
      // A directory that holds the job's report (or another file of its own) stays with that file
      // and without an entry; the walk above has dealt with the rest of what the scan read in it.
      if (destination != nullptr && HoldsOwnFileIn(*destination, name))
        break;
      if (destination != nullptr && platform::Fs().RemoveTreeIn(*destination, name))
        Report("DELETE DIR", s);
      else
        ReportError("DEL DIR ERROR", s);
      break;
    }
    case NodeAction::Modified:
      break;
  }
}

void SyncEntry(Sync& s, Place& place, const TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      break;
    case NodeAction::New:
    case NodeAction::Modified: {
      platform::Directory* source = SourceOf(place);
      platform::Directory* destination = source != nullptr ? DestinationOf(place) : nullptr;
      bool copied = false;
      if (destination != nullptr) {
        const std::string name = EntryName(node);
        if (node.Kind == NodeKind::File)
          copied = CopyFileIn(*source, name, *destination, name,
                              node.Action == NodeAction::New ? Target::Absent : Target::AFile);
        else if (node.Kind == NodeKind::Link)
          copied = CopyLinkIn(*source, name, *destination, name);
      }
      if (!copied)
        ReportError("FILECOPY ERROR", s);
      else
        Report(node.Action == NodeAction::New ? "NEW FILE" : "MODIFIED FILE", s);
      break;
    }
    case NodeAction::Delete: {
      platform::Directory* destination = DestinationOf(place);
      if (destination != nullptr && platform::Fs().UnlinkIn(*destination, EntryName(node)))
        Report("DELETE FILE", s);
      else
        ReportError("DEL FILE ERROR", s);
      break;
    }
  }
}

int32_t SyncList(Sync& s, Place& place, FileTree& list) {
  for (TreeNode& node : list.Nodes) {
    size_t mark = s.relativePath.size();
    s.relativePath += node.Name;
    StatusBoard.StatusLine2.Set(s.relativePath);
    if (node.Kind == NodeKind::Directory)
      SyncDirectory(s, place, node);
    else
      SyncEntry(s, place, node);
    s.relativePath.resize(mark);
    AdvanceProgress();
    if (CheckCancel())
      return 1;
  }
  return 0;
}

}  // namespace

void StartSyncProgress(int64_t total) {
  progressTotal = total;
  progressWalked = 0;
}

int32_t SyncTree(FileTree& list, const std::string& relativePath, const Job& job) {
  Sync s;
  s.relativePath = relativePath;
  Place base;  // the directory of `list`
  base.source.path = platform::WithSeparator(job.Source) + relativePath;
  base.destination.path = platform::WithSeparator(job.Destination) + relativePath;
  return SyncList(s, base, list);
}

bool CheckCancel() {
  if (IsRunning())
    return false;
  WriteOutcomeEntry(RunOutcome::Cancel, "CANCEL", "Kopiervorgang unterbrochen");
  CloseJobReport();
  return true;
}
