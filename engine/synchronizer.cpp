#include "engine/synchronizer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "engine/directory_pair.h"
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

// Why a copy was not put in place when the host had no say in it.
constexpr const char* kNotReplaced = "Der vorhandene Eintrag wird nicht ersetzt.";
constexpr const char* kSourceChanged = "Die Quelle hat sich beim Kopieren geändert.";

platform::Failure CopyRefused(const std::string& path, const char* reason) {
  return platform::Failure{"copy", path, reason, false};
}

// Fails when `name` holds an entry of another kind than `kind`, or one of the job's own files
// (nothing there is fine).
platform::Result MayReplace(platform::Directory& directory, const std::string& name,
                            platform::EntryKind kind) {
  platform::FileStatus status;
  if (!platform::Fs().StatusIn(directory, name, status))
    return platform::Result();
  if (status.kind == kind && !IsOwnFile(status.identity))
    return platform::Result();
  return CopyRefused(directory.Path() + name, kNotReplaced);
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
platform::Result CopyContent(platform::File& from, platform::File& to, int64_t size) {
  platform::FileSystem& fs = platform::Fs();
  constexpr int64_t kRange = int64_t{1} << 30;
  int64_t left = size;
  while (left > 0) {
    int64_t n = 0;
    if (platform::Result copied =
            fs.CopyRange(from, to, static_cast<size_t>(left < kRange ? left : kRange), n);
        !copied)
      return copied;
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0 && left < size)
      return platform::Result();  // shrank meanwhile
    break;  // not possible here, or a file system that reports no content for a non-empty file
  }
  if (left <= 0)
    return platform::Result();
  // Block by block, to the end of the file: where the kernel cannot copy, the size that the file
  // system reports may not be the whole story either.
  constexpr size_t kBlock = 256 * 1024;
  auto buffer = std::make_unique<char[]>(kBlock);
  for (;;) {
    size_t n = 0;
    if (platform::Result read = fs.Read(from, buffer.get(), kBlock, n); !read)
      return read;
    if (n == 0)
      return platform::Result();
    if (platform::Result written = fs.Write(to, buffer.get(), n); !written)
      return written;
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

enum class Outcome {
  Placed,
  Failed,   // `why` tells why
  Changed,  // the source changed while it was copied; nothing was placed
  Named,    // this way is not open here: the copy is to be made as a named file
};

// Copies the content, attributes and modification time of the open file `in`: Placed when the
// copy is complete (nothing is placed yet), Failed or Changed.
Outcome FillCopy(platform::File& in, const platform::FileStatus& status, platform::File& out,
                 platform::Result& why) {
  why = CopyContent(in, out, status.size);
  if (!why)
    return Outcome::Failed;
  if (!Unchanged(in, status))
    return Outcome::Changed;
  // Attributes and date as far as the destination's file system keeps them: a file system
  // without them still gets a good copy.
  platform::FileSystem& fs = platform::Fs();
  fs.SetAttributes(out, status.attributes);
  fs.SetModified(out, status.modifiedSeconds, status.modifiedNanoseconds);
  return Outcome::Placed;
}

// Renames the finished copy `temporary` to `name`, replacing a regular file there (and nothing
// else) with Target::AFile, and only after looking with Target::Absent.
platform::Result PlaceNamedCopy(platform::Directory& to, const std::string& temporary,
                                const std::string& name, Target target) {
  platform::FileSystem& fs = platform::Fs();
  if (target == Target::AFile)
    return fs.RenameIn(to, temporary, name, true);
  platform::Result renamed = fs.RenameIn(to, temporary, name, false);
  if (renamed || !renamed.NameTaken())
    return renamed;
  // Something has come to be there since the scan: only a file is replaced.
  if (platform::Result may = MayReplace(to, name, platform::EntryKind::File); !may)
    return may;
  return fs.RenameIn(to, temporary, name, true);
}

// Copies `in` as a file without a name that is linked in under `name` when complete: it needs no
// rename, and what fails or is cut short vanishes by itself. Named where the file system cannot
// make such a file or cannot give it a name (no /proc in a sandbox, say).
// Such a file vanishes when closed, so it can only be closed after it got its name: a close that
// fails then takes the name away again. This way only ever makes a name that was free (a name
// that is taken is replaced by a rename, after the close), so removing it restores the directory.
Outcome CopyAsUnnamedFile(platform::File& in, const platform::FileStatus& status,
                          platform::Directory& to, const std::string& name, platform::Result& why) {
  platform::FileSystem& fs = platform::Fs();
  platform::File out = fs.CreateUnnamedIn(to, platform::FileAttributes::OwnerOnly());
  if (!out.IsOpen())
    return Outcome::Named;
  const Outcome filled = FillCopy(in, status, out, why);
  if (filled != Outcome::Placed)
    return filled;
  platform::Result linked = fs.LinkUnnamedIn(out, to, name);
  if (linked) {
    why = fs.Close(out);
    if (why)
      return Outcome::Placed;
    fs.UnlinkIn(to, name);
    return Outcome::Failed;
  }
  if (!linked.NameTaken())
    return Outcome::Named;
  // Something has come to be there since the scan: only a file is replaced, by a rename.
  why = MayReplace(to, name, platform::EntryKind::File);
  if (!why)
    return Outcome::Failed;
  std::string temporary;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName();
    linked = fs.LinkUnnamedIn(out, to, temporary);
    if (!linked.NameTaken())
      break;
  }
  const platform::Result closed = fs.Close(out);
  if (!linked) {
    why = closed ? linked : closed;
    return !linked.NameTaken() && closed ? Outcome::Named : Outcome::Failed;
  }
  why = closed;
  if (closed)
    why = fs.RenameIn(to, temporary, name, true);
  if (why)
    return Outcome::Placed;
  fs.UnlinkIn(to, temporary);
  return Outcome::Failed;
}

// One attempt of CopyFileIn.
Outcome CopyFileOnce(platform::Directory& from, const std::string& fromName,
                     platform::Directory& to, const std::string& name, Target target,
                     platform::Result& why) {
  platform::FileSystem& fs = platform::Fs();
  platform::FileStatus status;
  platform::File in = fs.OpenEntryIn(from, fromName, status);
  if (!in.IsOpen()) {
    why = in.Why();
    return Outcome::Failed;
  }
  // A directory, link or other entry of this name stays as it is.
  if (target == Target::AFile) {
    why = MayReplace(to, name, platform::EntryKind::File);
    if (!why)
      return Outcome::Failed;
  }
  if (target == Target::Absent) {
    const Outcome outcome = CopyAsUnnamedFile(in, status, to, name, why);
    if (outcome != Outcome::Named)
      return outcome;
    why = fs.Seek(in, 0);
    if (!why)
      return Outcome::Failed;
  }
  std::string temporary;
  platform::File out;
  for (int attempt = 0; attempt < 8 && !out.IsOpen(); ++attempt) {
    temporary = TemporaryName();
    out = fs.CreateIn(to, temporary, platform::FileAttributes::OwnerOnly());
  }
  if (!out.IsOpen()) {
    why = out.Why();
    return Outcome::Failed;
  }
  Outcome outcome = FillCopy(in, status, out, why);
  in.Close();
  // A copy whose close fails may lack data that was still on its way: it never gets the name.
  const platform::Result closed = fs.Close(out);
  if (outcome == Outcome::Placed) {
    why = closed;
    if (why)
      why = PlaceNamedCopy(to, temporary, name, target);
    if (!why)
      outcome = Outcome::Failed;
  }
  if (outcome != Outcome::Placed)
    fs.UnlinkIn(to, temporary);
  return outcome;
}

// Copies the regular file `fromName` of `from` to `name` in `to`: content, attributes and
// modification time. The copy gets its name only when it is complete, so a crash or a failure
// leaves the good file of that name, if any, as it was. Replaces nothing but a regular file
// (with Target::AFile it checks that before copying) and never writes through a link; nothing of
// a copy that could not be put in place stays behind. A source that changes while it is copied
// is copied once more; when it changes again, the copy fails and the next run tries again.
platform::Result CopyFileIn(platform::Directory& from, const std::string& fromName,
                            platform::Directory& to, const std::string& name, Target target) {
  platform::Result why;
  Outcome outcome = CopyFileOnce(from, fromName, to, name, target, why);
  if (outcome == Outcome::Changed)
    outcome = CopyFileOnce(from, fromName, to, name, target, why);
  switch (outcome) {
    case Outcome::Placed:
      return platform::Result();
    case Outcome::Changed:
      return CopyRefused(from.Path() + fromName, kSourceChanged);
    case Outcome::Failed:
    case Outcome::Named:
      break;
  }
  return why;
}

platform::Result CopyLinkIn(platform::Directory& from, const std::string& fromName,
                            platform::Directory& to, const std::string& name) {
  platform::FileSystem& fs = platform::Fs();
  std::string target;
  if (platform::Result read = fs.ReadLinkIn(from, fromName, target); !read)
    return read;
  if (platform::Result may = MayReplace(to, name, platform::EntryKind::Link); !may)
    return may;
  std::string temporary;
  platform::Result made;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = TemporaryName();
    made = fs.MakeLinkIn(target, to, temporary);
    if (made)
      break;
  }
  if (!made)
    return made;
  platform::Result renamed = fs.RenameIn(to, temporary, name, true);
  if (!renamed)
    fs.UnlinkIn(to, temporary);
  return renamed;
}

struct Sync {
  std::string relativePath;  // of the entry at hand; grows and shrinks
};

void Report(const char* kind, const Sync& s) {
  WriteReportEntry(kind, s.relativePath);
}

void ReportError(const char* kind, const Sync& s, const platform::Result& why) {
  WriteOutcomeEntry(RunOutcome::Error, kind, s.relativePath, why.Why());
}

// The result of an operation on the entry `name` of `directory`, which may not be open.
template <typename Operation>
platform::Result InDirectory(platform::Directory& directory, Operation operation) {
  if (!directory.IsOpen())
    return directory.Why();
  return operation(directory);
}

int32_t SyncList(Sync& s, DirectoryPair& place, FileTree& list);

// Walks the list of the subdirectory `name` of `place`.
void SyncSubdirectory(Sync& s, DirectoryPair& place, std::string name, FileTree& list) {
  if (list.Nodes.empty())
    return;
  DirectoryPair inner(place, std::move(name));
  SyncList(s, inner, list);
}

void SyncDirectory(Sync& s, DirectoryPair& place, TreeNode& node) {
  platform::FileSystem& fs = platform::Fs();
  switch (node.Action) {
    case NodeAction::None:
      SyncSubdirectory(s, place, EntryName(node), node.Children);
      break;
    case NodeAction::New: {
      std::string name = EntryName(node);
      platform::Result made = InDirectory(
          place.Destination(), [&](platform::Directory& d) { return fs.MakeDirectoryIn(d, name); });
      if (made) {
        Report("NEW DIR", s);
        SyncSubdirectory(s, place, std::move(name), node.Children);
      } else {
        ReportError("NEW DIR ERROR", s, made);
      }
      break;
    }
    case NodeAction::Delete: {
      // Each entry below gets its own action and entry first; the removal then takes whatever
      // is left, also after a stop during the nested walk.
      std::string name = EntryName(node);
      SyncSubdirectory(s, place, name, node.Children);
      platform::Directory& destination = place.Destination();
      // A directory that holds the job's report (or another file of its own) stays with that file
      // and without an entry; the walk above has dealt with the rest of what the scan read in it.
      if (destination.IsOpen() && HoldsOwnFileIn(destination, name))
        break;
      platform::Result removed = InDirectory(
          destination, [&](platform::Directory& d) { return fs.RemoveTreeIn(d, name); });
      if (removed)
        Report("DELETE DIR", s);
      else
        ReportError("DEL DIR ERROR", s, removed);
      break;
    }
    case NodeAction::Modified:
      break;
  }
}

void SyncEntry(Sync& s, DirectoryPair& place, const TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      break;
    case NodeAction::New:
    case NodeAction::Modified: {
      const std::string name = EntryName(node);
      platform::Directory& source = place.Source();
      platform::Result copied = InDirectory(source, [&](platform::Directory& from) {
        return InDirectory(place.Destination(), [&](platform::Directory& to) {
          if (node.Kind == NodeKind::Link)
            return CopyLinkIn(from, name, to, name);
          return CopyFileIn(from, name, to, name,
                            node.Action == NodeAction::New ? Target::Absent : Target::AFile);
        });
      });
      if (!copied)
        ReportError("FILECOPY ERROR", s, copied);
      else
        Report(node.Action == NodeAction::New ? "NEW FILE" : "MODIFIED FILE", s);
      break;
    }
    case NodeAction::Delete: {
      platform::Result removed = InDirectory(place.Destination(), [&](platform::Directory& d) {
        return platform::Fs().UnlinkIn(d, EntryName(node));
      });
      if (removed)
        Report("DELETE FILE", s);
      else
        ReportError("DEL FILE ERROR", s, removed);
      break;
    }
  }
}

int32_t SyncList(Sync& s, DirectoryPair& place, FileTree& list) {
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
  DirectoryPair base(platform::WithSeparator(job.Source) + relativePath,
                     platform::WithSeparator(job.Destination) + relativePath);
  return SyncList(s, base, list);
}

bool CheckCancel() {
  if (IsRunning())
    return false;
  WriteOutcomeEntry(RunOutcome::Cancel, "CANCEL", "Kopiervorgang unterbrochen");
  CloseJobReport();
  return true;
}
