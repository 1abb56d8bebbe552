#include "engine/synchronizer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "engine/copy_detail.h"
#include "engine/copy_pool.h"
#include "engine/directory_pair.h"
#include "engine/excluded_removal.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/volume.h"

namespace {

// Names for temporary entries that no real entry uses: the scanners recognise the prefix, so a
// leftover of a killed run is removed by the next one. One per walk; safe from the copy threads.
class TemporaryNames {
 public:
  TemporaryNames() {
    std::random_device device;
    seed_ = (static_cast<uint64_t>(device()) << 32) ^ device() ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  std::string Next();

 private:
  uint64_t seed_;
  std::atomic<uint64_t> counter_{0};
};

std::string TemporaryNames::Next() {
  uint64_t value = seed_ + 0x9E3779B97F4A7C15ull * (counter_.fetch_add(1) + 1);
  value ^= value >> 31;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(value));
  std::string name(kTemporaryPrefix);
  name += suffix;
  return name;
}

// The directory part of the relative path of an entry ("" or ending in the separator).
std::string DirectoryOf(const std::string& relativePath) {
  size_t end = relativePath.size();
  if (end > 0 && relativePath[end - 1] == platform::kPathSeparator)
    --end;
  const size_t last =
      end == 0 ? std::string::npos : relativePath.rfind(platform::kPathSeparator, end - 1);
  return last == std::string::npos ? std::string() : relativePath.substr(0, last + 1);
}

// Why a copy was not put in place when the host had no say in it.
constexpr const char* kNotReplaced = "Der vorhandene Eintrag wird nicht ersetzt.";
constexpr const char* kSourceChanged = "Die Quelle hat sich beim Kopieren geändert.";

platform::Failure CopyRefused(const std::string& path, const char* reason) {
  return platform::Failure{"copy", path, reason, false};
}

// Fails when `name` holds an entry of another kind than `kind`, or one of the job's own files
// (nothing there is fine).
platform::Result MayReplace(JobRun& run, platform::Directory& directory, const std::string& name,
                            platform::EntryKind kind) {
  platform::FileStatus status;
  if (!run.fs.StatusIn(directory, name, status))
    return platform::Result();
  if (status.kind == kind && !run.ownFiles.IsOwnFile(status.identity))
    return platform::Result();
  return CopyRefused(directory.Path() + name, kNotReplaced);
}

// Told the bytes copied so far, after each range of a copy.
using CopiedBytes = std::function<void(int64_t done)>;

// Copies `size` bytes from the current positions, in kernel space where the host can, else block
// by block, telling `copied` (when given) after each range of up to kReportRange bytes. A file
// that grew since it was opened is copied as it was then, one that shrank up to its new end.
platform::Result CopyContent(platform::FileSystem& fs, platform::File& from, platform::File& to,
                             int64_t size, const CopiedBytes* copied = nullptr) {
  // Small enough that the progress of a large copy moves every fraction of a second, large enough
  // that the calls cost nothing beside the copying.
  constexpr int64_t kReportRange = int64_t{32} << 20;
  int64_t left = size;
  while (left > 0) {
    int64_t n = 0;
    if (platform::Result result = fs.CopyRange(
            from, to, static_cast<size_t>(left < kReportRange ? left : kReportRange), n);
        !result)
      return result;
    if (n > 0) {
      left -= n;
      if (copied != nullptr)
        (*copied)(size - left);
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
  int64_t done = size - left;
  int64_t told = done;
  for (;;) {
    size_t n = 0;
    if (platform::Result read = fs.Read(from, buffer.get(), kBlock, n); !read)
      return read;
    if (n == 0)
      return platform::Result();
    if (platform::Result written = fs.Write(to, buffer.get(), n); !written)
      return written;
    done += static_cast<int64_t>(n);
    if (copied != nullptr && done - told >= kReportRange) {
      (*copied)(done);
      told = done;
    }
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
bool Unchanged(platform::FileSystem& fs, platform::File& in, const platform::FileStatus& before) {
  platform::FileStatus after;
  return fs.Status(in, after) && after.size == before.size &&
         after.modifiedSeconds == before.modifiedSeconds &&
         after.modifiedNanoseconds == before.modifiedNanoseconds &&
         after.changedSeconds == before.changedSeconds &&
         after.changedNanoseconds == before.changedNanoseconds;
}

enum class Outcome {
  Complete,  // the copy is complete; nothing is placed yet
  Failed,    // `why` tells why
  Changed,   // the source changed while it was copied
};

// Copies the content, attributes (with `setAttributes`) and modification time of the open file
// `in`: Complete, Failed or Changed. An attribute or the date that could not be set leaves the
// copy complete (its attributes then no more open than its owner's alone) and is told by
// `attributesWhy`.
Outcome FillCopy(platform::FileSystem& fs, platform::File& in, const platform::FileStatus& status,
                 platform::File& out, bool setAttributes, platform::Result& why,
                 platform::Result& attributesWhy, const CopiedBytes* copied) {
  attributesWhy = platform::Result();
  why = CopyContent(fs, in, out, status.size, copied);
  if (!why)
    return Outcome::Failed;
  if (!Unchanged(fs, in, status))
    return Outcome::Changed;
  if (setAttributes)
    attributesWhy = fs.SetAttributes(out, status.attributes);
  if (platform::Result dated =
          fs.SetModified(out, status.modifiedSeconds, status.modifiedNanoseconds);
      !dated && attributesWhy)
    attributesWhy = dated;
  return Outcome::Complete;
}

// How the destination entry that a copy replaces was kept as a version.
struct KeptVersion {
  bool kept = false;    // it is in the run folder
  bool moved = false;   // moved there (no hard links): its name is free
  bool failed = false;  // it could not be kept, so it was not replaced
};

// Keeps the destination entry `name` of `to` that is about to be replaced as a version: linked
// into the run folder, or, where the file system has no hard links, moved there. A crash after the
// link leaves the old file under both names; after the move, the old file in the run folder and
// the new copy under its temporary name (which the next run removes): never neither.
platform::Result KeepReplaced(JobRun& run, platform::Directory& to, const std::string& name,
                              const std::string& relativeDirectory, KeptVersion& version) {
  platform::Result kept = run.versions.Link(to, name, relativeDirectory);
  if (!kept && kept.NoHardLinks()) {
    kept = run.versions.Move(to, name, relativeDirectory);
    version.moved = static_cast<bool>(kept);
  }
  version.kept = static_cast<bool>(kept);
  version.failed = !kept;
  return kept;
}

// Puts a finished copy in place with `commit` (its argument: whether to replace), keeping what
// it replaces as a version first when the job keeps versions: nothing is replaced without its
// version. A copy that could not be placed after its old file was moved away puts that back.
template <typename Commit>
platform::Result PlaceKeepingVersion(JobRun& run, platform::Directory& to, const std::string& name,
                                     const std::string& relativeDirectory, KeptVersion& version,
                                     Commit commit) {
  if (!version.kept) {
    if (platform::Result kept = KeepReplaced(run, to, name, relativeDirectory, version); !kept) {
      platform::FileStatus status;
      if (run.fs.StatusIn(to, name, status))
        return kept;
      // Gone meanwhile: nothing is replaced.
      version.failed = false;
      return commit(false);
    }
  }
  platform::Result placed = commit(true);
  if (!placed && version.moved && run.versions.MoveBack(to, name, relativeDirectory))
    version = KeptVersion();
  return placed;
}

// Puts the finished copy in place under its name, replacing a regular file there (and nothing
// else) with Target::AFile, and only after looking with Target::Absent. What it replaces is kept
// as a version (told by `version`) when the job keeps versions.
platform::Result PlaceCopy(JobRun& run, platform::AtomicFile& copy, platform::Directory& to,
                           const std::string& name, Target target,
                           const std::string& relativeDirectory, KeptVersion& version) {
  if (!run.versions.On() || target == Target::Absent) {
    platform::Result placed = copy.Commit(target == Target::AFile && !run.versions.On());
    if (placed || !placed.NameTaken())
      return placed;
    // Something has come to be there since the scan: only a file is replaced.
    if (platform::Result may = MayReplace(run, to, name, platform::EntryKind::File); !may)
      return may;
    if (!run.versions.On())
      return copy.Commit(true);
  }
  return PlaceKeepingVersion(run, to, name, relativeDirectory, version,
                             [&copy](bool replace) { return copy.Commit(replace); });
}

// The copy of the regular file `name` from `from` to `to`: content, attributes and modification
// time, in two halves. Fill makes the whole copy without a name where the file system can (it
// needs no rename, and what fails or is cut short vanishes by itself), else under a temporary
// name that the scanners recognise; it may run on a copy thread. Place then gives it its name, on
// the walk's thread, in the walk's order. The copy gets its name only when it is complete, so a
// crash or a failure leaves the good file of that name, if any, as it was. Replaces nothing but a
// regular file (with Target::AFile it checks that before copying) and never writes through a
// link; nothing of a copy that was not put in place stays behind, also when the FileCopy is
// dropped unplaced. A source that changes while it is copied is copied once more; when it changes
// again, the copy fails and the next run tries again. Without `setAttributes` (a destination that
// keeps none) the copy's attributes are left as made.
class FileCopy {
 public:
  FileCopy(JobRun& run, TemporaryNames& names, platform::Directory& from, platform::Directory& to,
           std::string name, Target target, bool setAttributes, std::string relativeDirectory)
      : run_(run),
        names_(names),
        from_(from),
        to_(to),
        name_(std::move(name)),
        target_(target),
        setAttributes_(setAttributes),
        relativeDirectory_(std::move(relativeDirectory)) {}

  void Fill() { FillTwice(target_ == Target::Absent); }

  // `copied` is told the bytes of each fill copied so far (on the thread that fills).
  void TellCopiedBytes(CopiedBytes copied) { copied_ = std::move(copied); }

  platform::Result Place() {
    if (outcome_ == Outcome::Complete) {
      why_ = PlaceCopy(run_, *copy_, to_, name_, target_, relativeDirectory_, version_);
      if (!why_ && !version_.failed && copy_->NeedsNamedFile()) {
        // Made without a name that it cannot be given: copied once more as a named file.
        FillTwice(false);
        if (outcome_ == Outcome::Complete)
          why_ = PlaceCopy(run_, *copy_, to_, name_, target_, relativeDirectory_, version_);
      }
    }
    copy_.reset();
    in_.Close();
    if (outcome_ == Outcome::Changed)
      return CopyRefused(from_.Path() + name_, kSourceChanged);
    return why_;
  }

  // The bytes of the source file as it was copied.
  int64_t Size() const { return status_.size; }

  // After Place: how the entry it replaced was kept as a version (failed: it was not replaced).
  const KeptVersion& Version() const { return version_; }

  // After a Place that succeeded: the attributes or the date that could not be set, told with
  // the copy's own full path.
  platform::Result AttributesSet() const {
    if (attributesWhy_)
      return attributesWhy_;
    platform::Failure why = attributesWhy_.Why();
    why.path = to_.Path() + name_;
    return why;
  }

 private:
  void FillTwice(bool unnamed) {
    outcome_ = FillOnce(unnamed);
    if (outcome_ == Outcome::Changed)
      outcome_ = FillOnce(unnamed);
  }

  Outcome FillOnce(bool unnamed) {
    platform::FileSystem& fs = run_.fs;
    copy_.reset();
    in_ = fs.OpenEntryIn(from_, name_, status_);
    if (!in_.IsOpen()) {
      why_ = in_.Why();
      return Outcome::Failed;
    }
    // A directory, link or other entry of this name stays as it is.
    if (target_ == Target::AFile) {
      why_ = MayReplace(run_, to_, name_, platform::EntryKind::File);
      if (!why_)
        return Outcome::Failed;
    }
    copy_.emplace(
        fs, to_, name_, [this](int) { return names_.Next(); }, 8);
    why_ = copy_->Create(platform::FileAttributes::OwnerOnly(), unnamed);
    if (!why_)
      return Outcome::Failed;
    return FillCopy(fs, in_, status_, copy_->Out(), setAttributes_, why_, attributesWhy_,
                    copied_ ? &copied_ : nullptr);
  }

  JobRun& run_;
  TemporaryNames& names_;
  platform::Directory& from_;
  platform::Directory& to_;
  const std::string name_;
  const Target target_;
  const bool setAttributes_;
  const std::string relativeDirectory_;  // of the copy below the destination, for its version
  KeptVersion version_;
  CopiedBytes copied_;
  platform::File in_;
  platform::FileStatus status_;
  std::optional<platform::AtomicFile> copy_;
  Outcome outcome_ = Outcome::Failed;
  platform::Result why_;
  platform::Result attributesWhy_;
};

platform::Result CopyLinkIn(JobRun& run, TemporaryNames& names, platform::Directory& from,
                            const std::string& fromName, platform::Directory& to,
                            const std::string& name, const std::string& relativeDirectory,
                            KeptVersion& version) {
  std::string target;
  if (platform::Result read = run.fs.ReadLinkIn(from, fromName, target); !read)
    return read;
  if (platform::Result may = MayReplace(run, to, name, platform::EntryKind::Link); !may)
    return may;
  platform::AtomicFile copy(
      run.fs, to, name, [&names](int) { return names.Next(); }, 8);
  if (platform::Result made = copy.CreateLink(target); !made)
    return made;
  if (!run.versions.On())
    return copy.Commit(true);
  return PlaceKeepingVersion(run, to, name, relativeDirectory, version,
                             [&copy](bool replace) { return copy.Commit(replace); });
}

// Files up to this size are copied on the copy threads; larger ones on the walk's thread, where
// the kernel copies them without help.
constexpr int64_t kSmallFile = int64_t{1} << 20;
// At most this many actions wait for their turn (each holds its directories open, a copy its
// files too), and at most this many steps in all.
constexpr size_t kMaxWaitingActions = 64;
constexpr size_t kMaxSteps = 1024;

// The bytes of the files larger than kSmallFile that `list` and the lists below it copy: the
// walk's thread copies them itself and moves the progress while it does.
int64_t LargeCopyBytes(const FileTree& list) {
  int64_t bytes = 0;
  for (const TreeNode& node : list.Nodes) {
    if (node.Kind == NodeKind::File && node.Size > kSmallFile &&
        (node.Action == NodeAction::New || node.Action == NodeAction::Modified))
      bytes += node.Size;
    bytes += LargeCopyBytes(node.Children);
  }
  return bytes;
}

// The progress of the copy of one large file of `size` bytes (0: none to show) on the walk's
// thread: the bytes done go to the job's progress, and status line 2 shows them with the time
// left.
class LargeCopyProgress {
 public:
  LargeCopyProgress(JobRun& run, const std::string& path, int64_t size)
      : run_(run), path_(path), size_(size), start_(std::chrono::steady_clock::now()) {
    if (size_ > 0)
      run_.sink.Detail(CopyDetailText(path_, 0, size_, -1));
  }

  // The copy has ended, complete or not: the rest of its weight goes to the progress, and status
  // line 2 keeps what it last told.
  void Ended() {
    if (size_ > told_)
      run_.AdvanceCopyBytes(size_ - told_);
    told_ = size_;
  }

  // `done` bytes of the copy are done (a copy made once more starts again from 0).
  void Copied(int64_t done) {
    if (done > size_)
      done = size_;
    if (done <= told_)
      return;
    run_.AdvanceCopyBytes(done - told_);
    told_ = done;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    run_.sink.Detail(CopyDetailText(path_, done, size_, SecondsLeft(done, size_, elapsed.count())));
  }

 private:
  JobRun& run_;
  const std::string& path_;
  const int64_t size_;
  const std::chrono::steady_clock::time_point start_;
  int64_t told_ = 0;
};

void ReportError(JobRun& run, const char* kind, const std::string& path,
                 const platform::Result& why) {
  run.Outcome(RunOutcome::Error, kind, path, why.Why());
}

// The entry of the version that a copy, placed or not, left in the run folder.
void ReportVersion(JobRun& run, const KeptVersion& version, const std::string& path) {
  if (version.kept)
    run.Entry("VERSIONED", path);
}

// The entries of a copy put in place: the version of what it replaced, its own, then one for
// attributes or a date it lacks.
void ReportCopy(JobRun& run, FileCopy& copy, bool modified, const std::string& path) {
  ReportVersion(run, copy.Version(), path);
  run.tallies.bytesCopied.fetch_add(copy.Size(), std::memory_order_relaxed);
  run.Entry(modified ? "MODIFIED FILE" : "NEW FILE", path);
  if (platform::Result attributes = copy.AttributesSet(); !attributes)
    ReportError(run, "ATTRIBUTE ERROR", path, attributes);
}

// The walk of a destination tree. Each node's action is carried out, its entry written, its
// progress step added and the stop test made in the walk's order, as if one node were done after
// the other; only the copies of small files are filled on the copy threads meanwhile, and each is
// put in place when its turn comes. What waits for its turn is a queue of steps:
// - a copy handed to the copy threads, put in place in its turn;
// - an action of the walk's own thread (a deletion, a large copy, a link), carried out in its turn;
// - nodes without an action, whose progress steps come in their turn.
// A step opens the directories it needs when it is queued, on the walk's thread, and holds them
// open (a DirectoryPair opens a side through its parent, which the walk may have left by the
// step's turn). A new directory is made, and a directory to be deleted is worked on, only when
// every step before it is done: a copy is then never placed before its directory exists, and the
// deletions of a directory level come before its creations, as the list has them.
class Walk {
 public:
  explicit Walk(JobRun& run)
      : run(run),
        keepsAttributes(platform::KeepsAttributes(run.volume.timeRule)),
        pool_(run.volume.copyThreads) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  JobRun& run;
  TemporaryNames names;
  const bool keepsAttributes;  // the destination keeps the attributes of files and directories
  std::string relativePath;    // of the entry at hand; grows and shrinks
  int32_t depth = 0;           // of the list at hand, the base's being 0
  bool stopped = false;        // a stop request ended the walk

  // The node at hand has no action: its progress step, in its turn.
  void Tick() {
    if (stopped)
      return;
    if (steps_.empty()) {
      Advance(depth);
      return;
    }
    if (steps_.back().kind != Step::Kind::Ticks || steps_.back().depth != depth)
      steps_.emplace_back(Step::Kind::Ticks, depth);
    ++steps_.back().ticks;
  }

  // `act` carries out the action of the node at hand and writes its entry, in its turn. After a
  // stop it is carried out at once (the removal of a directory whose contents the stop cut short).
  void Then(std::function<void()> act) {
    if (stopped) {
      act();
      return;
    }
    Step step(Step::Kind::Act, depth);
    step.act = std::move(act);
    steps_.push_back(std::move(step));
    ++waitingActions_;
  }

  // `act` ends the work on a directory (its own attributes back), in its turn, without a progress
  // step of its own. It is carried out also when a stop drops the steps before it, after the copies
  // under way have ended.
  void Finally(std::function<void()> act) {
    if (stopped) {
      act();
      return;
    }
    Step step(Step::Kind::Finally, depth);
    step.act = std::move(act);
    steps_.push_back(std::move(step));
  }

  // The copy of the node at hand: filled on a copy thread, placed in its turn. `place` is held
  // open until then.
  void Copy(std::shared_ptr<DirectoryPair> place, const std::string& name, Target target) {
    Step step(Step::Kind::Copy, depth);
    step.path = relativePath;
    step.modified = target == Target::AFile;
    step.copy = std::make_shared<FileCopy>(run, names, place->Source(), place->Destination(), name,
                                           target, keepsAttributes, DirectoryOf(relativePath));
    step.place = std::move(place);
    step.ticket = pool_.Submit([copy = step.copy] { copy->Fill(); });
    steps_.push_back(std::move(step));
    ++waitingActions_;
  }

  // The error entry of the copy to the relative path `path`. Its echo names the file the copy was
  // to make (its full destination path), not the folder or the temporary entry where the host
  // failed; a failure on the source's side keeps the path it names.
  void ReportCopyError(const std::string& path, const platform::Result& why,
                       const KeptVersion& version = KeptVersion()) const {
    ReportVersion(run, version, path);
    // Kept as it was: what it would have replaced could not be kept as a version.
    platform::Failure failure = why.Why();
    if (version.failed) {
      failure.path = run.destinationBase + path;  // the file kept, not its place in the run folder
      run.Outcome(RunOutcome::Error, "VERSION ERROR", path, failure);
      return;
    }
    if (!failure.path.starts_with(run.sourceBase))
      failure.path = run.destinationBase + path;
    run.Outcome(RunOutcome::Error, "FILECOPY ERROR", path, failure);
  }

  // Finishes the steps in order: with `all`, every one; otherwise those whose turn has come
  // without waiting, waiting only while too many are pending.
  void Drain(bool all) {
    while (!steps_.empty() && !stopped) {
      Step& head = steps_.front();
      if (head.kind == Step::Kind::Copy && !pool_.IsDone(head.ticket)) {
        if (!all && waitingActions_ < kMaxWaitingActions && steps_.size() < kMaxSteps)
          return;
        pool_.Wait(head.ticket);
      }
      Step step = std::move(head);
      steps_.pop_front();
      Finish(step);
    }
  }

 private:
  struct Step {
    enum class Kind { Ticks, Act, Copy, Finally };
    Step(Kind k, int32_t d) : kind(k), depth(d) {}
    Kind kind;
    int32_t depth;  // of the list its nodes are in
    int64_t ticks = 0;
    std::function<void()> act;
    std::string path;
    bool modified = false;
    std::shared_ptr<FileCopy> copy;
    std::shared_ptr<DirectoryPair> place;
    CopyPool::Ticket ticket;
  };

  void Finish(Step& step) {
    switch (step.kind) {
      case Step::Kind::Ticks:
        for (int64_t i = 0; i < step.ticks && !stopped; ++i)
          Advance(step.depth);
        return;
      case Step::Kind::Act:
        --waitingActions_;
        step.act();
        break;
      case Step::Kind::Finally:
        step.act();
        return;
      case Step::Kind::Copy: {
        --waitingActions_;
        const platform::Result placed = step.copy->Place();
        if (!placed)
          ReportCopyError(step.path, placed, step.copy->Version());
        else
          ReportCopy(run, *step.copy, step.modified, step.path);
        break;
      }
    }
    Advance(step.depth);
  }

  // The progress step of a node of the list at `nodeDepth`, then the stop test. A stop ends the
  // walk as one done node by node would end: every list around that node adds the progress step
  // of its directory; the steps after it are dropped, the copies under way are waited for and
  // nothing of them is placed.
  void Advance(int32_t nodeDepth) {
    run.AdvanceProgress();
    if (!run.StopRequested())
      return;
    stopped = true;
    pool_.DropPending();
    // What is dropped goes first (a copy not placed takes its temporary file with it), then the
    // directories worked in get their own attributes back, the innermost first.
    std::deque<Step> finals;
    for (Step& step : steps_) {
      if (step.kind == Step::Kind::Finally)
        finals.push_back(std::move(step));
    }
    steps_.clear();
    waitingActions_ = 0;
    for (Step& step : finals)
      step.act();
    for (int32_t level = nodeDepth; level > 0; --level)
      run.AdvanceProgress();
  }

  std::deque<Step> steps_;
  size_t waitingActions_ = 0;  // copies and actions among the steps
  CopyPool pool_;  // ends first: no copy thread works on a step any more when the steps go
};

// The result of an operation on the entry `name` of `directory`, which may not be open.
template <typename Operation>
platform::Result InDirectory(platform::Directory& directory, Operation operation) {
  if (!directory.IsOpen())
    return directory.Why();
  return operation(directory);
}

void SyncList(Walk& w, const std::shared_ptr<DirectoryPair>& place, FileTree& list,
              const std::vector<platform::FileIdentity>& kept);

// Notes a write into the destination directory of `place`: once per directory, the first time.
void NoteWriteIn(JobRun& run, DirectoryPair& place) {
  if (place.FirstDestinationWrite())
    run.writes.Note(place.Destination());
}

// Walks the list of the subdirectory `name` of `place`.
void SyncSubdirectory(Walk& w, DirectoryPair& place, std::string name, FileTree& list,
                      const std::vector<platform::FileIdentity>& kept) {
  if (list.Nodes.empty())
    return;
  auto inner = std::make_shared<DirectoryPair>(place, std::move(name));
  ++w.depth;
  SyncList(w, inner, list, kept);
  --w.depth;
}

// Whether the walk does anything in or below a list.
bool HasActions(const FileTree& list) {
  for (const TreeNode& node : list.Nodes) {
    if (node.Action != NodeAction::None || HasActions(node.Children))
      return true;
  }
  return false;
}

// Gives the directory `name` of `parent` the attributes `attributes`.
platform::Result SetDirectoryAttributes(JobRun& run, platform::Directory& parent,
                                        const std::string& name,
                                        platform::FileAttributes attributes) {
  run.writes.Note(parent);
  return InDirectory(
      parent, [&](platform::Directory& d) { return run.fs.SetAttributesIn(d, name, attributes); });
}

// Gives the directory `name` of `place` its own attributes when the walk is done in it (also
// after a stop), with an "ATTRIBUTE ERROR" entry when that fails.
void SetAttributesWhenDone(Walk& w, const std::shared_ptr<DirectoryPair>& place,
                           const std::string& name, platform::FileAttributes attributes) {
  platform::Directory& parent = place->Destination();
  w.Finally([&run = w.run, place, &parent, name, attributes, path = w.relativePath] {
    if (platform::Result set = SetDirectoryAttributes(run, parent, name, attributes); !set)
      ReportError(run, "ATTRIBUTE ERROR", path, set);
  });
}

// A directory on both sides: its entries are walked. With Modified its attributes differ from
// the source's, which the node holds and which it gets: at once when its owner can work in it
// with them, else once the walk is done in it. One whose own attributes keep its owner from
// working in it is opened for the owner (and for nobody else) while the walk works below it.
void SyncMatchedDirectory(Walk& w, const std::shared_ptr<DirectoryPair>& place, TreeNode& node,
                          const std::vector<platform::FileIdentity>& kept) {
  std::string name = EntryName(node);
  const platform::FileAttributes attributes = node.Attributes;
  const bool catchUp = node.Action == NodeAction::Modified;
  const bool openForOwner =
      w.keepsAttributes && attributes.OpenForOwner() != attributes && HasActions(node.Children);
  bool restore = false;
  if (catchUp || openForOwner) {
    platform::Result set = SetDirectoryAttributes(
        w.run, place->Destination(), name, openForOwner ? attributes.OpenForOwner() : attributes);
    if (!set)  // its entry in its turn, before those of the entries below it
      w.Finally([&run = w.run, path = w.relativePath, set] {
        ReportError(run, "ATTRIBUTE ERROR", path, set);
      });
    restore = set && openForOwner;
  }
  SyncSubdirectory(w, *place, name, node.Children, kept);
  if (restore)
    SetAttributesWhenDone(w, place, name, attributes);
  w.Tick();
}

void SyncDirectory(Walk& w, const std::shared_ptr<DirectoryPair>& place, TreeNode& node,
                   const std::vector<platform::FileIdentity>& kept) {
  platform::FileSystem& fs = w.run.fs;
  switch (node.Action) {
    case NodeAction::None:
    case NodeAction::Modified:
      SyncMatchedDirectory(w, place, node, kept);
      break;
    case NodeAction::New: {
      // Made only when every copy before it is placed.
      w.Drain(true);
      if (w.stopped)
        return;
      std::string name = EntryName(node);
      NoteWriteIn(w.run, *place);
      platform::Result made = InDirectory(place->Destination(), [&](platform::Directory& d) {
        return fs.MakeDirectoryIn(d, name);
      });
      if (made) {
        w.run.Entry("NEW DIR", w.relativePath);
        // Made open to its owner alone: it gets the source's attributes at once when its owner
        // can work in it with them, else when it is filled.
        const platform::FileAttributes attributes = node.Attributes;
        const bool atOnce = attributes.OpenForOwner() == attributes;
        if (w.keepsAttributes && atOnce) {
          if (platform::Result set =
                  SetDirectoryAttributes(w.run, place->Destination(), name, attributes);
              !set)
            ReportError(w.run, "ATTRIBUTE ERROR", w.relativePath, set);
        }
        SyncSubdirectory(w, *place, name, node.Children, kept);
        if (w.keepsAttributes && !atOnce)
          SetAttributesWhenDone(w, place, name, attributes);
      } else {
        ReportError(w.run, "NEW DIR ERROR", w.relativePath, made);
      }
      w.Tick();
      break;
    }
    case NodeAction::Delete: {
      // Worked on only when every step before it is done. Each entry below gets its own action
      // and entry first; the removal then takes whatever is left, also after a stop during the
      // nested walk.
      w.Drain(true);
      if (w.stopped)
        return;
      std::string name = EntryName(node);
      // With versions, it moves into the run folder whole, unless it holds one of the job's own
      // files (or its versions folder), or the job's rules may have left something in it out:
      // then its entries go one by one, as below, and what the rules left out stays.
      if (w.run.versions.On() && !w.run.LeavesOut() &&
          !(place->Destination().IsOpen() && HoldsOwnFileIn(w.run, place->Destination(), name))) {
        NoteWriteIn(w.run, *place);
        w.Then([&run = w.run, place, name, path = w.relativePath, children = &node.Children] {
          platform::Result moved = InDirectory(place->Destination(), [&](platform::Directory& d) {
            return run.versions.Move(d, name, DirectoryOf(path));
          });
          if (moved)
            run.Entry("VERSIONED", path);
          else
            ReportError(run, "VERSION ERROR", path, moved);
          // The entries it held, as their deletion one by one would have written them.
          WriteMovedEntries(run, *children, path, static_cast<bool>(moved));
          if (moved)
            run.Entry("DELETE DIR", path);
        });
        w.Drain(true);
        break;
      }
      // One that keeps its owner out is opened for the owner, so that its entries can go.
      if (w.keepsAttributes && node.Attributes.OpenForOwner() != node.Attributes &&
          HasActions(node.Children))
        // What this could not open, the removal below reports.
        static_cast<void>(SetDirectoryAttributes(w.run, place->Destination(), name,
                                                 node.Attributes.OpenForOwner()));
      SyncSubdirectory(w, *place, name, node.Children, kept);
      w.Then([&run = w.run, &fs, place, &kept, name, path = w.relativePath] {
        platform::Directory& destination = place->Destination();
        // A directory that holds the job's report (or another file of its own) stays with that
        // file and without an entry; the walk above has dealt with the rest of what the scan read
        // in it.
        if (destination.IsOpen() && HoldsOwnFileIn(run, destination, name))
          return;
        NoteWriteIn(run, *place);
        // What the job's rules leave out stays, with the directories that hold it, without an
        // entry.
        bool keptSome = false;
        platform::Result removed = InDirectory(destination, [&](platform::Directory& d) {
          return run.exclusions.Empty() ? fs.RemoveTreeIn(d, name, kept)
                                        : RemoveKeepingExcluded(run, d, name, path, kept, keptSome);
        });
        if (removed && keptSome)
          return;
        if (removed)
          run.Entry("DELETE DIR", path);
        else
          ReportError(run, "DEL DIR ERROR", path, removed);
      });
      // Its turn is now: nothing is waiting before it.
      w.Drain(true);
      break;
    }
  }
}

void SyncEntry(Walk& w, const std::shared_ptr<DirectoryPair>& place, const TreeNode& node) {
  switch (node.Action) {
    case NodeAction::None:
      w.Tick();
      break;
    case NodeAction::New:
    case NodeAction::Modified: {
      NoteWriteIn(w.run, *place);
      std::string name = EntryName(node);
      const Target target = node.Action == NodeAction::New ? Target::Absent : Target::AFile;
      platform::Directory& from = place->Source();
      platform::Directory& to = place->Destination();
      if (node.Kind == NodeKind::File && from.IsOpen() && to.IsOpen() && node.Size <= kSmallFile) {
        w.Copy(place, name, target);
        break;
      }
      const bool large = node.Kind == NodeKind::File && node.Size > kSmallFile;
      w.Then([&w, &from, &to, place, name, target, link = node.Kind == NodeKind::Link,
              keepsAttributes = w.keepsAttributes, path = w.relativePath,
              size = large ? node.Size : 0] {
        LargeCopyProgress progress(w.run, path, size);
        std::optional<FileCopy> copy;
        KeptVersion linkVersion;
        platform::Result copied = InDirectory(from, [&](platform::Directory& f) {
          return InDirectory(to, [&](platform::Directory& t) {
            if (link)
              return CopyLinkIn(w.run, w.names, f, name, t, name, DirectoryOf(path), linkVersion);
            copy.emplace(w.run, w.names, f, t, name, target, keepsAttributes, DirectoryOf(path));
            if (size > 0)
              copy->TellCopiedBytes([&progress](int64_t done) { progress.Copied(done); });
            copy->Fill();
            return copy->Place();
          });
        });
        progress.Ended();
        const KeptVersion& version = copy ? copy->Version() : linkVersion;
        if (!copied) {
          w.ReportCopyError(path, copied, version);
        } else if (copy) {
          ReportCopy(w.run, *copy, target == Target::AFile, path);
        } else {
          ReportVersion(w.run, version, path);
          w.run.Entry(target == Target::Absent ? "NEW FILE" : "MODIFIED FILE", path);
        }
      });
      break;
    }
    case NodeAction::Delete: {
      NoteWriteIn(w.run, *place);
      platform::Directory& to = place->Destination();
      w.Then([&run = w.run, place, &to, name = EntryName(node), path = w.relativePath] {
        if (run.versions.On()) {
          // Moved into the run folder; one that cannot go there stays.
          platform::Result moved = InDirectory(to, [&](platform::Directory& d) {
            return run.versions.Move(d, name, DirectoryOf(path));
          });
          if (moved) {
            run.Entry("VERSIONED", path);
            run.Entry("DELETE FILE", path);
          } else {
            ReportError(run, "VERSION ERROR", path, moved);
          }
          return;
        }
        platform::Result removed =
            InDirectory(to, [&](platform::Directory& d) { return run.fs.UnlinkIn(d, name); });
        if (removed)
          run.Entry("DELETE FILE", path);
        else
          ReportError(run, "DEL FILE ERROR", path, removed);
      });
      break;
    }
  }
}

void SyncList(Walk& w, const std::shared_ptr<DirectoryPair>& place, FileTree& list,
              const std::vector<platform::FileIdentity>& kept) {
  for (TreeNode& node : list.Nodes) {
    size_t mark = w.relativePath.size();
    w.relativePath += node.Name;
    w.run.sink.Detail(w.relativePath);
    if (node.Kind == NodeKind::Directory)
      SyncDirectory(w, place, node, kept);
    else
      SyncEntry(w, place, node);
    w.relativePath.resize(mark);
    w.Drain(false);
    if (w.stopped)
      return;
  }
}

}  // namespace

bool HoldsOwnFileIn(JobRun& run, platform::Directory& directory, const std::string& name) {
  platform::FileStatus status;
  return run.fs.StatusIn(directory, name, status) &&
         status.kind == platform::EntryKind::Directory &&
         run.ownFiles.HoldsOwnFile(status.identity);
}

void WriteMovedEntries(JobRun& run, const FileTree& list, const std::string& path, bool moved) {
  for (const TreeNode& node : list.Nodes) {
    std::string inner = path;
    inner += node.Name.view();
    if (node.Kind == NodeKind::Directory) {
      WriteMovedEntries(run, node.Children, inner, moved);
      if (moved)
        run.Entry("DELETE DIR", inner);
    } else if (moved) {
      run.Entry("DELETE FILE", inner);
    }
    run.AdvanceProgress();
  }
}

bool SyncTree(JobRun& run, FileTree& list) {
  run.WeighCopyBytes(LargeCopyBytes(list));
  if (!run.versionsFolder.empty())
    run.versions.Start(run.versionsFolder, run.started, run.bases.destination.directory,
                       run.destinationBase, platform::KeepsAttributes(run.volume.timeRule));
  bool stopped;
  {
    Walk w(run);
    SyncList(w,
             std::make_shared<DirectoryPair>(run.fs, run.bases.source.directory,
                                             run.bases.destination.directory),
             list, run.bases.Kept());
    w.Drain(true);
    stopped = w.stopped;
  }
  run.versions.Finish();
  return !stopped;
}
