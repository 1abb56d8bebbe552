/*
 * Holds the state of one job run, built from the job and its environment. Volume facts, mount
 * matches and questions go to the environment's functions when they are set, and to the host
 * otherwise. Each outcome and entry is tallied and counted as trouble before it reaches the sink.
 * Progress is computed from walked nodes and copied bytes and is only ever raised. LearnVolume
 * must run before the exclusion rules are matched, and StartProgress must run before any progress
 * is advanced.
 */
#include "engine/job_run.h"

#include "engine/copy_pool.h"
#include "platform/path.h"

VolumeFacts HostVolumeFacts(const std::string& directory) {
  VolumeFacts facts;
  facts.timeRule = platform::HostTimeRule(directory);
  facts.dateStepOfType = platform::HostDateStep(directory);
  facts.copyThreads = CopyThreadsFor(directory);
  facts.namesIgnoreCase = platform::HostNamesIgnoreCase(directory);
  return facts;
}

// The environment's functions and jobFilePath are held by reference, so the environment must
// outlive this run. A preview also makes the run unattended. The exclusion rules are read here, so
// exclusionProblem is set before any step runs.
JobRun::JobRun(const Job& job, const RunEnvironment& environment)
    : job(job),
      sourceBase(platform::WithSeparator(job.Source)),
      destinationBase(platform::WithSeparator(job.Destination)),
      recursive(job.Recursive != 0),
      append(job.Append != 0),
      deleteLimit(job.DeleteLimit),
      unattended(environment.unattended || environment.preview),
      preview(environment.preview),
      waitLimit(environment.waitLimit),
      jobFilePath(environment.jobFilePath),
      started(platform::CurrentLocalTime()),
      fs(environment.fs),
      sink(environment.sink),
      writes(environment.fs),
      skipMarked(job.SkipMarked != 0),
      versions(environment.fs, writes),
      runState_(environment.runState),
      volumeFacts_(environment.volumeFacts),
      ask_(environment.ask),
      mountMatch_(environment.mountMatch) {
  exclusions.Read(job.Exclude, exclusionProblem);
}

std::string JobRun::VersionsFolderNameAtTop() const {
  // With versionsFolder "/d/v/" and destinationBase "/d/", the folder is "/d/v" and its part up to
  // the last separator, "/d/", matches the base, so the result is "v". For "/d/x/v/" the part is
  // "/d/x/", which does not match, so the result is empty.
  if (versionsFolder.empty())
    return std::string();
  const std::string folder = platform::WithoutTrailingSeparators(versionsFolder);
  const size_t last = folder.find_last_of(platform::kPathSeparator);
  if (last == std::string::npos || platform::ComparablePath(folder.substr(0, last + 1)) !=
                                       platform::ComparablePath(destinationBase))
    return std::string();
  return platform::ComparablePath(folder.substr(last + 1));
}

void JobRun::LearnVolume() {
  volume = volumeFacts_ ? volumeFacts_(job.Destination) : HostVolumeFacts(job.Destination);
  // The source is asked about letter case only when rules or markers leave something out;
  // otherwise the rules' case is not changed.
  if (!LeavesOut())
    return;
  const bool sourceIgnoresCase = volumeFacts_ ? volumeFacts_(job.Source).namesIgnoreCase
                                              : platform::HostNamesIgnoreCase(job.Source);
  exclusions.IgnoreCase(volume.namesIgnoreCase || sourceIgnoresCase);
}

platform::MountMatch JobRun::MountMatchOf(const std::string& one, const std::string& other) const {
  return mountMatch_ ? mountMatch_(one, other) : platform::HostMountMatch(one, other);
}

bool JobRun::Ask(const std::string& title, const std::string& text,
                 const platform::QuestionLook& look) const {
  return ask_ ? ask_(title, text, look) : platform::AskYesNo(title, text, look);
}

// Error and Setting both count as errors, and only a "FLUSH ERROR" entry also sets flushFailed.
// ReportTrouble returns before troubleEntries_ is raised, so it alone never makes HadTrouble true.
void JobRun::NoteTrouble(RunOutcome outcome, std::string_view kind) {
  switch (outcome) {
    case RunOutcome::Error:
    case RunOutcome::Setting:
      tallies.errors.fetch_add(1);
      if (kind == "FLUSH ERROR")
        tallies.flushFailed.store(true);
      break;
    case RunOutcome::Cancel:
      tallies.cancelled.store(true);
      break;
    case RunOutcome::DeleteSkipped:
      tallies.deletionsSkipped.store(true);
      break;
    case RunOutcome::ReportTrouble:
      return;
  }
  troubleEntries_.fetch_add(1);
}

void JobRun::Tally(std::string_view kind) {
  if (kind == "NEW FILE")
    tallies.copied.fetch_add(1, std::memory_order_relaxed);
  else if (kind == "MODIFIED FILE")
    tallies.replaced.fetch_add(1, std::memory_order_relaxed);
  else if (kind == "DELETE FILE" || kind == "DELETE DIR")
    tallies.deleted.fetch_add(1, std::memory_order_relaxed);
  else if (kind == "VERSIONED")
    tallies.versions.fetch_add(1, std::memory_order_relaxed);
}

void JobRun::Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
                     const platform::Failure& why) {
  NoteTrouble(outcome, kind);
  sink.Outcome(outcome, kind, text, why);
}

// The kind is empty here, so a counted outcome can never set flushFailed.
void JobRun::Count(RunOutcome outcome) {
  NoteTrouble(outcome, std::string_view());
  sink.Count(outcome);
}

void JobRun::StartProgress(int64_t total) {
  progressTotal_ = total;
  progressWalked_ = 0;
  progressBytesTotal_ = 0;
  progressBytesDone_ = 0;
  progressShown_ = 0;
}

void JobRun::WeighCopyBytes(int64_t bytes) {
  progressBytesTotal_ = bytes;
}

void JobRun::AdvanceProgress() {
  ++progressWalked_;
  ShowProgress();
}

void JobRun::AdvanceCopyBytes(int64_t bytes) {
  progressBytesDone_ += bytes;
  if (progressBytesDone_ > progressBytesTotal_)
    progressBytesDone_ = progressBytesTotal_;
  ShowProgress();
}

void JobRun::ShowProgress() {
  // With no nodes, nothing is shown, which also keeps the division below from dividing by zero.
  if (progressTotal_ <= 0)
    return;
  // In doubles: a tree's bytes times 10000 may pass 64 bits.
  const double whole = static_cast<double>(progressTotal_) * kProgressEntryBytes +
                       static_cast<double>(progressBytesTotal_);
  const double done = static_cast<double>(progressWalked_) * kProgressEntryBytes +
                      static_cast<double>(progressBytesDone_);
  // With 4 nodes and no copy bytes, one walked node gives 1 × 10000 / 4 = 2500. With 2 nodes and a
  // 65536-byte copy, the whole weight is 196608; one node walked and no bytes copied gives 65536 ×
  // 10000 / 196608 = 3333.
  const int64_t value = progressBytesTotal_ == 0 ? progressWalked_ * 10000 / progressTotal_
                                                 : static_cast<int64_t>(done * 10000.0 / whole);
  const int32_t shown = static_cast<int32_t>(value < 10000 ? value : 10000);
  // A lower value, for example after WeighCopyBytes has raised the whole weight, is dropped
  // without telling the sink, so the shown progress never goes back.
  if (shown < progressShown_)
    return;
  progressShown_ = shown;
  sink.Progress(shown);
}
