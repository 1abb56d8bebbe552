// One run of one job: everything the job's steps share from its start to its report's footer,
// owned by the backup run for that job and handed to the guards, the scanners, the comparison, the
// delete guard and the synchronizer as a parameter. Nothing of it outlives the job, and two job
// runs share nothing but the file system they work on and the sink their outcomes go to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/destination_writes.h"
#include "engine/exclusion_rules.h"
#include "engine/file_tree.h"
#include "engine/job_bases.h"
#include "engine/job_guard.h"
#include "engine/run_control.h"
#include "engine/run_sink.h"
#include "engine/version_store.h"
#include "jobs/job.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/volume.h"

// What a job learns of its destination's volume once, at its start.
struct VolumeFacts {
  platform::TimeRule timeRule = platform::TimeRule::Exact;
  int32_t dateStepOfType = 0;  // 0: a type not known, its step is learnt when it matters
  int32_t copyThreads = 2;
  bool namesIgnoreCase = false;  // its names are the same regardless of their letters' case
};

// The host's answers for the destination `directory`.
VolumeFacts HostVolumeFacts(const std::string& directory);

// What every job of a run works with: the file system, the sink, the run state the stop test
// reads, and how the run was started.
struct RunEnvironment {
  platform::FileSystem& fs;
  RunSink& sink;
  // The run state word (values: RunStateValue); only read by the job's steps.
  std::atomic<int32_t>& runState;
  bool unattended = false;  // started by "/r" or "/s": asks nobody about deletions
  std::string jobFilePath;  // one of each job's own files; empty: none
  // The destination's volume as the job sees it; the host's own answers when empty.
  std::function<VolumeFacts(const std::string& destination)> volumeFacts;
  // Who answers the run's questions (a folder to connect, deletions to confirm); the user through
  // platform/message_box.h when empty.
  platform::QuestionHandler ask;
  // Whether two existing directories lie on one mount; the host's own answer when empty.
  std::function<platform::MountMatch(const std::string& one, const std::string& other)> mountMatch;
  // A preview: nothing is written, nobody is asked (as in an unattended run), no lock is held,
  // and each action is recorded through the sink as the entry it would write instead of being
  // carried out. Its file system refuses every write (platform/read_only_file_system.h).
  bool preview = false;
  // The run history's file, to which each job of a real run appends its line; empty: none.
  std::string historyPath = std::string();
  // A run the schedule started asks nobody about a missing source or destination (its Wait
  // option): it looks again every second for at most this long, then cancels the job. Zero: the
  // user is asked until the directory is there or the answer is No.
  std::chrono::milliseconds waitLimit = std::chrono::milliseconds(0);
};

class JobRun {
 public:
  JobRun(const Job& job, const RunEnvironment& environment);
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // The job as resolved once, at its start.
  const Job& job;
  const std::string sourceBase;       // the source's path, ending in the separator
  const std::string destinationBase;  // the destination's, likewise
  const bool recursive;
  const bool append;  // nothing in the destination is deleted
  const int32_t deleteLimit;
  const bool unattended;                      // also in a preview: nobody is asked
  const bool preview;                         // see RunEnvironment
  const std::chrono::milliseconds waitLimit;  // see RunEnvironment
  const std::string& jobFilePath;
  const platform::LocalDateTime started;  // local time at the job's start: names its run folder

  platform::FileSystem& fs;
  RunSink& sink;

  // The destination's volume, learnt by LearnVolume (the host's defaults before).
  VolumeFacts volume;
  JobBases bases;  // opened once, at the start
  FileTree sourceTree;
  FileTree destinationTree;
  DestinationWrites writes;
  OwnFiles ownFiles;
  platform::DirectoryLock destinationLock;
  // The versions folder's full path, ending in the separator, once the job's start has found it
  // fit; empty: the job keeps no versions.
  std::string versionsFolder;
  // The job's exclusion rules, read at its start; when they could not be read, `exclusionProblem`
  // tells why and the job must not run. Their letter case follows LearnVolume.
  ExclusionRules exclusions;
  std::string exclusionProblem;
  // Source directories marked as not to be backed up ("CACHEDIR.TAG", ".nobackup") are left out.
  const bool skipMarked;
  // The entries each scan left out by the rules or a marker (not those below them).
  std::atomic<int64_t> leftOutOfSource{0};
  std::atomic<int64_t> leftOutOfDestination{0};
  // The dates that the run caught up without a copy; in a preview, the dates and attributes that
  // it would catch up.
  std::atomic<int64_t> datesToFix{0};
  // In a preview: the entries the run would keep as versions.
  int64_t versionsToKeep = 0;

  // Whether the job leaves anything out: rules or marked directories.
  bool LeavesOut() const { return !exclusions.Empty() || skipMarked; }

  // The versions this run keeps (nothing until the synchronisation starts it).
  VersionStore versions;

  // The name that the versions folder has at the top of the destination, as the host compares
  // names; empty when it lies elsewhere or the job keeps no versions. A source entry of that name
  // at the source's top level is not mirrored.
  std::string VersionsFolderNameAtTop() const;

  // Whether a stop was requested: a query, nothing is written.
  bool StopRequested() const { return runState_.load(std::memory_order_relaxed) != Running; }

  // Asks the environment (or the host) what the destination's volume is like, and whether either
  // side takes names regardless of case (the exclusion rules then do as well).
  void LearnVolume();

  // Whether the existing directories `one` and `other` lie on one mount (see RunEnvironment).
  platform::MountMatch MountMatchOf(const std::string& one, const std::string& other) const;

  // A Yes/No question of the job; true for Yes.
  bool Ask(const std::string& title, const std::string& text,
           const platform::QuestionLook& look = {}) const;

  // Counts and writes an outcome through the sink (see RunSink::Outcome), and notes it among the
  // job's trouble entries when it leaves one.
  void Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
               const platform::Failure& why = platform::Failure());
  // Counts an outcome without an entry, likewise.
  void Count(RunOutcome outcome);
  // An entry without trouble.
  void Entry(std::string_view kind, std::string_view text) {
    Tally(kind);
    sink.Entry(kind, text);
  }

  // The job's one "CANCEL" entry after a stop request ended one of its steps.
  void WriteStopEntry() { Outcome(RunOutcome::Cancel, "CANCEL", "Kopiervorgang unterbrochen"); }

  // Whether the job left an error, cancel or skipped-deletion entry.
  bool HadTrouble() const { return troubleEntries_.load() != 0; }

  // What the job did, tallied from its entries as they are written (on any of its threads), for
  // its line in the run history.
  struct Tallies {
    std::atomic<int64_t> copied{0};    // "NEW FILE" (files and links)
    std::atomic<int64_t> replaced{0};  // "MODIFIED FILE"
    std::atomic<int64_t> deleted{0};   // "DELETE FILE", "DELETE DIR"
    std::atomic<int64_t> versions{0};  // "VERSIONED"
    std::atomic<int64_t> errors{0};    // error and "CONFIG ERROR" entries
    std::atomic<int64_t> bytesCopied{0};
    std::atomic<bool> cancelled{false};         // a "CANCEL" entry or a counted cancel
    std::atomic<bool> deletionsSkipped{false};  // "DELETE SKIPPED"
    std::atomic<bool> flushFailed{false};       // "FLUSH ERROR"
    std::atomic<bool> unavailable{false};       // its source or destination was not there
  };
  Tallies tallies;

  // The progress of the synchronisation over `total` nodes and the bytes of the files that the
  // walk copies itself: each node weighs kProgressEntryBytes, each such file its size besides, and
  // progress = weight done x 10000 / whole weight, never going back. Without such files it is
  // nodes walked x 10000 / total. The walk's thread only.
  static constexpr int64_t kProgressEntryBytes = 64 * 1024;
  void StartProgress(int64_t total);
  // The files the walk copies itself weigh `bytes` in all (0 before the walk says so).
  void WeighCopyBytes(int64_t bytes);
  // A node walked; `bytes` more of a copy done (the whole weight is never passed).
  void AdvanceProgress();
  void AdvanceCopyBytes(int64_t bytes);

 private:
  // Counts an outcome that leaves the job with trouble (all but the report's own), and tallies it.
  void NoteTrouble(RunOutcome outcome, std::string_view kind);
  // Tallies an entry of `kind` that is no trouble.
  void Tally(std::string_view kind);

  const std::atomic<int32_t>& runState_;
  const std::function<VolumeFacts(const std::string&)>& volumeFacts_;
  const platform::QuestionHandler& ask_;
  const std::function<platform::MountMatch(const std::string&, const std::string&)>& mountMatch_;
  std::atomic<int64_t> troubleEntries_{0};
  void ShowProgress();

  int64_t progressTotal_ = 0;
  int64_t progressWalked_ = 0;
  int64_t progressBytesTotal_ = 0;
  int64_t progressBytesDone_ = 0;
  int32_t progressShown_ = 0;
};
