#include "engine/backup_run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/delete_guard.h"
#include "engine/file_tree.h"
#include "engine/job_bases.h"
#include "engine/job_guard.h"
#include "engine/preview_walk.h"
#include "engine/synchronizer.h"
#include "engine/tree_comparer.h"
#include "engine/tree_scanner.h"
#include "engine/version_names.h"
#include "engine/version_pruning.h"
#include "engine/versions_folder.h"
#include "jobs/job_values.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/threads.h"

namespace {

constexpr const char* kUnavailable = "Quell-/Zielverzeichnis nicht verfügbar.";
constexpr const char* kOverlapping = "Quelle und Ziel überschneiden sich.";

// Asks, for as long as `directory` is missing and nobody declined, to make it reachable; a
// scheduled run looks again, without asking, until its time is up.
void WaitForDirectory(JobRun& run, const std::string& directory, const char* title,
                      const std::string& text, bool& declined) {
  if (run.waitLimit.count() > 0) {
    using std::chrono::milliseconds;
    const auto end = std::chrono::steady_clock::now() + run.waitLimit;
    const milliseconds step = std::clamp(run.waitLimit / 20, milliseconds(1), milliseconds(1000));
    // Its time up, the job meets the missing directory as one without the option does; the
    // run's other jobs still get their own wait.
    while (!declined && !IsAvailableDirectory(run.fs, directory) && !run.StopRequested() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(step);
    return;
  }
  while (!declined && !IsAvailableDirectory(run.fs, directory)) {
    if (!run.Ask(title, text))
      declined = true;
  }
}

// The three phases of the job of `run`, once its report is open and its directories are open:
// reading both trees, comparing them, bringing the destination up to date. False, with nothing
// changed (not even the destination's leftovers), when a scanner met the other base. A stop
// ends the phases with the "CANCEL" entry; true then says whether it was written.
bool RunJobPhases(JobRun& run, bool& stopWritten) {
  run.sink.Status("Dateibäume einlesen ...");
  run.ownFiles.Take(run.fs, run.job.Report, run.jobFilePath);
  if (!run.versionsFolder.empty())
    run.ownFiles.TakeFolder(run.fs, run.versionsFolder);
  const ScanOutcome scan = ScanTrees(run);
  if (scan == ScanOutcome::Overlapping)
    return false;
  const bool scanned = scan == ScanOutcome::Read;
  run.sink.Phase("Einlesen:");

  // Trees cut short by a stop must not lead to any deletion or overwrite: the comparison and the
  // synchronisation run only on trees read to their end, and the latter only on a finished
  // comparison.
  run.sink.Status("Dateibäume abgleichen ...");
  bool compared = false;
  bool sourceWasEmpty = false;
  std::vector<CatchUpFailure> catchUpFailures;
  if (scanned && !run.StopRequested()) {
    sourceWasEmpty = run.sourceTree.Nodes.empty();  // the comparison empties the tree
    catchUpFailures = CompareTrees(run);
    run.StartProgress(CountNodes(run.destinationTree));
    compared = !run.StopRequested();
  }
  run.sink.Phase("Abgleichen:");
  // The dates and attributes the comparison caught up come first among the actions.
  ReportCatchUpFailures(run, catchUpFailures);
  // Deleting everything, or a large share, waits for the user's word; its entry comes before
  // those of the synchronisation.
  bool keptNothingBack = true;
  if (compared) {
    keptNothingBack = GuardDeletions(run, run.destinationTree, sourceWasEmpty);
    compared = !run.StopRequested();  // a stop requested while the question waited for its answer
  }

  run.sink.Status("Dateien synchronisieren ...");
  bool stopped = !compared && run.StopRequested();
  if (compared && run.preview) {
    // The preview's executor records what the synchronisation and the pruning would write.
    stopped = !RecordTree(run, run.destinationTree);
    if (!stopped && keptNothingBack && !run.StopRequested())
      PruneVersions(run);
  } else if (compared) {
    stopped = !SyncTree(run, run.destinationTree);
    // What the job wrote reaches the disk before the report's footer says it ended: one flush of
    // each volume written to (a disk mounted inside the destination is one of its own) instead of
    // one per file. A run cut short by a stop is flushed as well; a job that wrote nothing has
    // nothing to flush.
    bool flushed = true;
    if (run.writes.Written()) {
      for (const platform::Failure& failed : run.writes.Flush()) {
        run.Outcome(RunOutcome::Error, "FLUSH ERROR", failed.path, failed);
        flushed = false;
      }
    }
    // Old versions go only after a job that reached its end with everything it wrote on the
    // disk and nothing held back: never to make room, never after a stop.
    if (!stopped && keptNothingBack && flushed && !run.StopRequested())
      PruneVersions(run);
  }
  if (stopped) {
    run.WriteStopEntry();
    stopWritten = true;
  }
  return true;
}

// A destination that is not there yet, in a run started by hand whose source is there, is made
// on the user's word when the folder it is to lie in exists: that one level, open to its owner
// alone, never through a link put in its place, with its "NEW DIR" entry (the full path). True
// when it was made and opened. An unattended run never makes it: an empty mount point must stay
// empty. When the making fails, `why` names the destination and the reason.
bool OfferNewDestination(JobRun& run, std::string& why) {
  if (run.unattended || !run.bases.source.directory.IsOpen() ||
      run.bases.destination.directory.IsOpen())
    return false;
  platform::Directory parent;
  std::string name;
  if (!FindPlaceOfMissingBase(run.fs, run.job.Destination, parent, name))
    return false;
  if (!run.Ask("Zielverzeichnis nicht vorhanden",
               "Das Ziel " + run.job.Destination + " gibt es noch nicht. Anlegen ?",
               platform::QuestionLook{platform::DefaultButton::No, platform::BoxIcon::None}))
    return false;
  const platform::Result made = MakeBaseIn(run.fs, parent, name, run.bases.destination);
  if (!made) {
    why = " Ziel '" + run.job.Destination + "': " + made.Why().reason;
    return false;
  }
  run.Entry("NEW DIR", run.destinationBase);
  why.clear();
  return true;
}

// Ends a job before anything is read: its one "CANCEL" entry, then the footer.
void CancelJob(JobRun& run, const std::string& text) {
  run.Outcome(RunOutcome::Cancel, "CANCEL", text);
  run.sink.CloseJob();
}

// Ends a job whose directories cannot be worked on: the "CANCEL" entry with the folder and the
// reason after the fixed text, then the footer. Standard error names the folder, also when its
// field is empty.
void CancelUnavailable(JobRun& run, const std::string& why) {
  const std::string text = kUnavailable + why;
  run.tallies.unavailable.store(true);
  run.Count(RunOutcome::Cancel);
  run.Entry("CANCEL", text);
  run.sink.Echo(run.job.Destination.empty() ? "Ziel" : run.job.Destination, "CANCEL " + text);
  run.sink.CloseJob();
}

// Whether another run holds the destination. A run takes its lock, kept until the run ends. A
// preview only looks, so that a run starting meanwhile is never refused because of it; only where
// the host cannot show the lock does it take it and give it back at once.
bool DestinationHeldElsewhere(JobRun& run) {
  platform::Directory& destination = run.bases.destination.directory;
  if (run.preview) {
    switch (run.fs.LookAtLock(destination)) {
      case platform::DirectoryLockLook::Free:
        return false;
      case platform::DirectoryLockLook::HeldElsewhere:
        return true;
      case platform::DirectoryLockLook::CannotTell:
        break;
    }
  }
  const bool held = run.fs.LockOpenDirectory(destination, run.destinationLock) ==
                    platform::DirectoryLockResult::HeldElsewhere;
  if (run.preview)
    run.destinationLock.Release();
  return held;
}

// The guards of a job whose directories are open, in order: source and destination must not
// overlap, and no other run may be working on the destination. False when the job is to end
// (its report is then closed); otherwise `lock` holds the destination's lock, when the file
// system has locks.
bool PassJobGuards(JobRun& run) {
  std::string why;
  switch (BasesOverlap(run.fs, run.bases, why)) {
    case Overlap::Apart:
      break;
    case Overlap::Overlapping:
      CancelJob(run, kOverlapping);
      return false;
    case Overlap::Unknown:
      // Where one of them lies cannot be told: as good as not there.
      CancelUnavailable(run, why);
      return false;
  }
  if (DestinationHeldElsewhere(run)) {
    CancelJob(run, "Das Ziel wird gerade von einem anderen Lauf gesichert.");
    return false;
  }
  return true;
}

// Opens the job's report and writes what its settings make doubtful. A job one of whose path keys
// holds what no path can (a NUL, at which the path would end and name another folder; a line
// break) is not run:
// its "CANCEL" entry names the key; when that key is the report's own, no report is made and the
// entry goes to standard error only. False when the job ends here.
bool StartJobReport(JobRun& run) {
  const Job& job = run.job;
  PathValueProblem problem = PathValueProblem::None;
  const char* badKey = FirstBadPathKey(job, problem, false);
  const bool reportIsBad = badKey != nullptr && std::string_view(badKey) == "Report";
  run.sink.OpenJob(reportIsBad ? std::string() : job.Report, job.Source, job.Destination);
  if (badKey != nullptr) {
    CancelJob(run,
              "Ungültiger Wert für '" + std::string(badKey) + "': " + DescribePathProblem(problem));
    return false;
  }
  for (const UnreadValue& unread : job.Unread)
    run.Outcome(RunOutcome::Setting, "CONFIG ERROR", DescribeUnreadNumber(unread));
  // Nothing is read, copied or deleted under rules that the user did not mean.
  if (!run.exclusionProblem.empty()) {
    CancelJob(run, "Ungültiger Wert für 'Exclude': " + run.exclusionProblem);
    return false;
  }
  return true;
}

}  // namespace

bool IsAvailableDirectory(platform::FileSystem& fs, const std::string& path) {
  if (path.empty())
    return false;
  // The base directory itself may be reached through a link: it is the user's own choice of path.
  platform::FileStatus status;
  return fs.StatusFollowingLinks(platform::WithoutTrailingSeparators(path), status) &&
         status.kind == platform::EntryKind::Directory;
}

namespace {

// The end of a run: "Fertig", and in the second line the numbers of the jobs that left an error
// or "CANCEL" entry in their reports (also those without a report file), so that a failed run
// does not look like a good one: "Fehler in Auftrag 2 und 5 – siehe Logdatei". Beyond five jobs,
// the first four and how many more.
void ShowRunEnd(RunSink& sink, const std::vector<int32_t>& troubledJobs) {
  sink.Status("Fertig");
  if (troubledJobs.empty())
    return;
  constexpr size_t kNamed = 5;
  const size_t named = troubledJobs.size() <= kNamed ? troubledJobs.size() : kNamed - 1;
  std::string line = "Fehler in Auftrag ";
  for (size_t i = 0; i < named; ++i) {
    if (i > 0)
      line += i + 1 == troubledJobs.size() ? " und " : ", ";
    line += std::to_string(troubledJobs[i]);
  }
  if (named < troubledJobs.size())
    line += " und " + std::to_string(troubledJobs.size() - named) + " weiteren";
  sink.Detail(line + " – siehe Logdatei");
}

// The footer's line of a job that leaves entries out: how many each side's scan left out.
std::string LeftOutLine(const JobRun& run) {
  std::string line = "Ausgelassen: ";
  line += std::to_string(run.leftOutOfSource.load());
  line += " in der Quelle, ";
  line += std::to_string(run.leftOutOfDestination.load());
  line += " im Ziel";
  return line;
}

// How a job ended.
struct JobEnd {
  bool reachedPhases = false;  // its guards let it through to the scan
  bool ranPhases = false;      // its trees were worked on
  bool stopWritten = false;    // a stop ended it, and its "CANCEL" entry was written
};

// How the job of `run` ended, the worst first: not there, stopped or cancelled, its writes not
// flushed, its deletions held back, errors; else clean.
HistoryResult ResultOf(const JobRun& run, bool stopped) {
  const JobRun::Tallies& tally = run.tallies;
  if (tally.unavailable.load())
    return HistoryResult::NotAvailable;
  if (stopped || tally.cancelled.load())
    return HistoryResult::Cancelled;
  if (tally.flushFailed.load())
    return HistoryResult::FlushFailed;
  if (tally.deletionsSkipped.load())
    return HistoryResult::DeletionsSkipped;
  if (tally.errors.load() != 0)
    return HistoryResult::Errors;
  return HistoryResult::Clean;
}

// The history line of job `number` (1-based) that `run` ran.
HistoryRecord RecordOf(const JobRun& run, int32_t number, bool stopped) {
  HistoryRecord record;
  record.start = run.started;
  record.end = platform::CurrentLocalTime();
  record.jobNumber = number;
  record.source = run.job.Source;
  record.destination = run.job.Destination;
  record.result = ResultOf(run, stopped);
  const JobRun::Tallies& tally = run.tallies;
  record.errors = tally.errors.load();
  record.copied = tally.copied.load();
  record.replaced = tally.replaced.load();
  record.deleted = tally.deleted.load();
  record.datesFixed = run.datesToFix.load();
  record.versions = tally.versions.load();
  record.excluded = run.leftOutOfSource.load() + run.leftOutOfDestination.load();
  record.bytesCopied = tally.bytesCopied.load();
  record.report = run.job.Report;
  return record;
}

// One job, number `self` (from 0) of `jobs`, from its report's header to its footer.
JobEnd RunOneJob(JobRun& run, const JobList& jobs, size_t self, bool& declined) {
  JobEnd end;
  const Job& job = run.job;
  if (!StartJobReport(run))
    return end;
  // A preview waits for nobody: a folder not there is the cancel an unattended run would get.
  if (job.Wait != 0 && !run.preview) {
    WaitForDirectory(run, job.Source, "Quellverzeichnis nicht verfügbar",
                     "Bitte stellen Sie die Verbindung zum Quellverzeichnis " + job.Source +
                         " her. Mit dem Backup fortfahren ?",
                     declined);
    WaitForDirectory(run, job.Destination, "Zielverzeichnis nicht verfügbar",
                     "Bitte stellen Sie die Verbindung zum Zielverzeichnis " + job.Destination +
                         " her. Mit dem Backup fortfahren ?",
                     declined);
  }
  // Each base is looked up once, here; every later step works through the open directories.
  std::string why;
  bool opened = OpenJobBases(run.fs, job, run.bases, why);
  if (!opened && !declined)
    opened = OfferNewDestination(run, why);
  if (!opened || declined) {
    CancelUnavailable(run, why);
    return end;
  }
  // The destination's lock is held from before the scan until after the footer.
  if (!PassJobGuards(run))
    return end;
  // Where the job keeps its versions is settled before anything is read.
  if (std::string refusal; !SetUpVersionsFolder(run, jobs, self, refusal)) {
    CancelJob(run, refusal);
    return end;
  }
  run.LearnVolume();
  end.reachedPhases = true;
  end.ranPhases = RunJobPhases(run, end.stopWritten);
  if (!end.ranPhases) {
    CancelJob(run, kOverlapping);
  } else {
    if (run.LeavesOut())
      run.sink.Footer(LeftOutLine(run));
    if (!run.versions.RunFolder().empty())
      run.sink.Footer("Versionen: " + run.versions.RunFolder());
    if (run.preview)
      run.sink.Foresee(run.datesToFix.load(),
                       run.leftOutOfSource.load() + run.leftOutOfDestination.load());
    run.sink.CloseJob();
  }
  run.destinationLock.Release();
  return end;
}

}  // namespace

void BackupRun::Record(const HistoryRecord& record) {
  environment_.sink.JobRecorded(record);
  if (environment_.historyPath.empty())
    return;
  std::string why;
  if (!AppendHistory(environment_.historyPath, record, why))
    environment_.sink.HistoryTrouble(why);
}

void BackupRun::Run() {
  RunSink& sink = environment_.sink;
  bool declined = false;
  bool stopCounted = false;
  std::vector<int32_t> troubledJobs;
  const int32_t count = static_cast<int32_t>(jobs_.size());
  for (int32_t i = 0; i < count; ++i) {
    const Job& job = jobs_[static_cast<size_t>(i)];
    sink.JobStarted(i + 1, count, job.Source, job.Destination);
    JobRun run(job, environment_);
    const JobEnd end = RunOneJob(run, jobs_, static_cast<size_t>(i), declined);
    stopCounted = stopCounted || end.stopWritten;
    if (run.HadTrouble())
      troubledJobs.push_back(i + 1);
    // A stop ends the run after a job that got as far as its scan; a job that ended before it
    // leaves the stop to the next one, whose scan meets it.
    const bool stopped = end.reachedPhases && run.StopRequested();
    if (!environment_.preview)
      Record(RecordOf(run, i + 1, stopped || end.stopWritten));
    if (stopped) {
      // One stop, one counted cancel: a stop that came after the job's last stop test is counted
      // here, without an entry.
      if (!stopCounted)
        sink.Count(RunOutcome::Cancel);
      return;
    }
    if (end.ranPhases)
      sink.Progress(10000);
  }
  ShowRunEnd(sink, troubledJobs);
  if (environment_.unattended && !environment_.preview)
    environment_.runState.store(Quit);
}
