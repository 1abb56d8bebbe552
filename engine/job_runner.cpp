#include "engine/job_runner.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/delete_guard.h"
#include "engine/destination_writes.h"
#include "engine/file_tree.h"
#include "engine/job_bases.h"
#include "engine/job_guard.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "engine/synchronizer.h"
#include "engine/tree_comparer.h"
#include "jobs/job_values.h"
#include "logs/report_log.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/threads.h"

int32_t WorkerThread = 0;

namespace {

constexpr const char* kUnavailable = "Quell-/Zielverzeichnis nicht verfügbar.";
constexpr const char* kOverlapping = "Quelle und Ziel überschneiden sich.";

// Asks, for as long as `directory` is missing and nobody declined, to make it reachable.
void WaitForDirectory(const std::string& directory, const char* title, const char* text,
                      bool& declined) {
  while (!declined && !IsAvailableDirectory(directory)) {
    if (!platform::AskYesNo(title, text))
      declined = true;
  }
}

// The three phases of `job`, once its report is open and its directories are open as `bases`:
// reading both trees, comparing them, bringing the destination up to date. False, with nothing
// changed (not even the destination's leftovers), when a scanner met the other base.
bool RunJobPhases(const Job& job, const std::string& jobFilePath, JobBases& bases,
                  bool unattended) {
  SetStatus("Dateibäume einlesen ...");
  ForgetDestinationWrites();
  TakeOwnFiles(job, jobFilePath);
  const ScanOutcome scan = ScanTrees(job, bases);
  if (scan == ScanOutcome::Overlapping)
    return false;
  const bool scanned = scan == ScanOutcome::Read;
  WritePhaseLine("Einlesen:");

  // Trees cut short by a stop must not lead to any deletion or overwrite: the comparison and the
  // synchronisation run only on trees read to their end, and the latter only on a finished
  // comparison.
  SetStatus("Dateibäume abgleichen ...");
  bool compared = false;
  bool sourceWasEmpty = false;
  std::vector<CatchUpFailure> catchUpFailures;
  if (scanned && IsRunning()) {
    sourceWasEmpty = SourceTree.Nodes.empty();  // the comparison empties the tree
    catchUpFailures = CompareTrees(SourceTree, DestinationTree, "", job, bases);
    StartSyncProgress(CountNodes(DestinationTree));
    compared = IsRunning();
  }
  WritePhaseLine("Abgleichen:");
  // The dates and attributes the comparison caught up come first among the actions.
  ReportCatchUpFailures(catchUpFailures);
  // Deleting everything, or a large share, waits for the user's word; its entry comes before
  // those of the synchronisation.
  if (compared) {
    GuardDeletions(DestinationTree, sourceWasEmpty, job, unattended);
    compared = IsRunning();  // a stop requested while the question waited for its answer
  }

  SetStatus("Dateien synchronisieren ...");
  if (compared) {
    SyncTree(DestinationTree, job, bases);
    // What the job wrote reaches the disk before the report's footer says it ended: one flush of
    // each volume written to (a disk mounted inside the destination is one of its own) instead of
    // one per file. A run cut short by a stop is
    // flushed as well (its entry is lost when the stop closed the report); a job that wrote
    // nothing has nothing to flush.
    if (DestinationWritten()) {
      for (const platform::Failure& failed : FlushDestinationWrites())
        WriteOutcomeEntry(RunOutcome::Error, "FLUSH ERROR", failed.path, failed);
    }
  } else {
    CheckCancel();  // after a stop: its "CANCEL" entry, as the synchronisation would have written
  }
  return true;
}

// Ends a job before anything is read: its one "CANCEL" entry, then the footer.
void CancelJob(const char* text) {
  WriteOutcomeEntry(RunOutcome::Cancel, "CANCEL", text);
  CloseJobReport();
}

// Ends a job whose directories cannot be worked on: the "CANCEL" entry with the folder and the
// reason after the fixed text, then the footer. Standard error names the folder, also when its
// field is empty.
void CancelUnavailable(const Job& job, const std::string& why) {
  const std::string text = kUnavailable + why;
  CountOutcome(RunOutcome::Cancel);
  WriteReportEntry("CANCEL", text);
  EchoJobTrouble(job.Destination.empty() ? "Ziel" : job.Destination, "CANCEL " + text);
  CloseJobReport();
}

// The guards of a job whose directories are open, in order: source and destination must not
// overlap, and no other run may be working on the destination. False when the job is to end
// (its report is then closed); otherwise `lock` holds the destination's lock, when the file
// system has locks.
bool PassJobGuards(const Job& job, JobBases& bases, platform::DirectoryLock& lock) {
  std::string why;
  switch (BasesOverlap(bases, why)) {
    case Overlap::Apart:
      break;
    case Overlap::Overlapping:
      CancelJob(kOverlapping);
      return false;
    case Overlap::Unknown:
      // Where one of them lies cannot be told: as good as not there.
      CancelUnavailable(job, why);
      return false;
  }
  if (platform::Fs().LockOpenDirectory(bases.destination.directory, lock) ==
      platform::DirectoryLockResult::HeldElsewhere) {
    CancelJob("Das Ziel wird gerade von einem anderen Lauf gesichert.");
    return false;
  }
  return true;
}

// Opens the job's report and writes what its settings make doubtful. A job one of whose path keys
// holds what no path can (a NUL, at which the path would end and name another folder; a line
// break) is not run:
// its "CANCEL" entry names the key; when that key is the report's own, no report is made and the
// entry goes to standard error only. False when the job ends here.
bool StartJobReport(const Job& job) {
  PathValueProblem problem = PathValueProblem::None;
  const char* badKey = FirstBadPathKey(job, problem, false);
  const bool reportIsBad = badKey != nullptr && std::string_view(badKey) == "Report";
  if (!OpenReport(reportIsBad ? std::string() : job.Report, job.Source, job.Destination))
    CountOutcome(RunOutcome::ReportTrouble);
  if (badKey != nullptr) {
    CancelJob(("Ungültiger Wert für '" + std::string(badKey) + "': " + DescribePathProblem(problem))
                  .c_str());
    return false;
  }
  for (const UnreadValue& unread : job.Unread)
    WriteOutcomeEntry(RunOutcome::Setting, "CONFIG ERROR", DescribeUnreadNumber(unread));
  return true;
}

}  // namespace

bool IsAvailableDirectory(const std::string& path) {
  if (path.empty())
    return false;
  // The base directory itself may be reached through a link: it is the user's own choice of path.
  platform::FileStatus status;
  return platform::Fs().StatusFollowingLinks(platform::WithoutTrailingSeparators(path), status) &&
         status.kind == platform::EntryKind::Directory;
}

namespace {

// The end of a run: "Fertig", and in the second line how many jobs left an error or "CANCEL"
// entry in their reports (also those without a report file), so that a failed run does not look
// like a good one.
void ShowRunEnd(int32_t troubledJobs) {
  SetStatus("Fertig");
  if (troubledJobs == 1)
    StatusBoard.StatusLine2.Set("1 Auftrag mit Fehlern – siehe Logdatei");
  else if (troubledJobs > 1)
    StatusBoard.StatusLine2.Set(std::to_string(troubledJobs) +
                                " Aufträge mit Fehlern – siehe Logdatei");
}

}  // namespace

void BackupWorker(const JobList& jobs, const std::string& jobFilePath, bool unattended) {
  bool declined = false;
  int32_t troubledJobs = 0;
  const int32_t count = static_cast<int32_t>(jobs.size());
  for (int32_t i = 0; i < count; ++i) {
    const Job& job = jobs[static_cast<size_t>(i)];
    StatusBoard.JobNumber.store(i + 1);
    StatusBoard.JobCount.store(count);
    StatusBoard.Source.Set(job.Source);
    StatusBoard.Destination.Set(job.Destination);
    StatusBoard.Progress.store(0);

    const int64_t troubleBefore = TheRunSummary.TroubleEntries();
    if (!StartJobReport(job)) {
      ++troubledJobs;
      continue;
    }
    if (job.Wait != 0) {
      WaitForDirectory(job.Source, "Quellverzeichnis nicht verfügbar",
                       "Bitte stellen Sie die Verbindung zum Quellverzeichnis her. Mit dem "
                       "Backup fortfahren ?",
                       declined);
      WaitForDirectory(job.Destination, "Zielverzeichnis nicht verfügbar",
                       "Bitte stellen Sie die Verbindung zum Zielverzeichnis her. Mit dem "
                       "Backup fortfahren ?",
                       declined);
    }
    // Each base is looked up once, here; every later step works through the open directories.
    JobBases bases;
    std::string why;
    if (!OpenJobBases(job, bases, why) || declined) {
      CancelUnavailable(job, why);
      ++troubledJobs;
      continue;
    }
    // Held from before the scan until after the footer.
    platform::DirectoryLock destinationLock;
    if (!PassJobGuards(job, bases, destinationLock)) {
      ++troubledJobs;
      continue;
    }

    if (!RunJobPhases(job, jobFilePath, bases, unattended)) {
      CancelJob(kOverlapping);
      destinationLock.Release();
      ForgetOwnFiles();
      ++troubledJobs;
      if (CheckCancel())
        return;  // a stop requested meanwhile ends the run as after any job
      continue;
    }
    CloseJobReport();
    destinationLock.Release();
    ForgetOwnFiles();
    if (CheckCancel())
      return;
    StatusBoard.Progress.store(10000);
    if (TheRunSummary.TroubleEntries() != troubleBefore)
      ++troubledJobs;
  }
  ShowRunEnd(troubledJobs);
  if (unattended)
    RunStateWord().store(Quit);
}

int32_t StartBackupWorker(JobList jobs, std::string jobFilePath, bool unattended) {
  return platform::StartThread([jobs = std::move(jobs), jobFilePath = std::move(jobFilePath),
                                unattended] { BackupWorker(jobs, jobFilePath, unattended); });
}
