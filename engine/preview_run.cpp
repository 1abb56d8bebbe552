/*
 * Runs the job list as a preview. The real BackupRun drives every job on a read-only wrapper of
 * the given file system. Its outcomes go to a PreviewSink, and the previews are taken from that
 * sink once the run returns.
 */
#include "engine/preview_run.h"

#include "engine/backup_run.h"
#include "engine/preview_sink.h"
#include "platform/read_only_file_system.h"

PreviewList PreviewJobs(const JobList& jobs, const PreviewEnvironment& environment) {
  platform::ReadOnlyFileSystem fs(environment.fs);
  PreviewSink sink(environment.board);
  RunEnvironment run{fs, sink, environment.runState, true, environment.jobFilePath, {}, {},
                     {}, true};
  run.volumeFacts = environment.volumeFacts;
  run.mountMatch = environment.mountMatch;
  // Nobody is asked: the questions are answered as an unattended run answers them.
  run.ask = [](const std::string&, const std::string&, const platform::QuestionLook&) {
    return false;
  };
  BackupRun(jobs, std::move(run)).Run();
  return sink.Take();
}

bool PreviewClean(const PreviewList& previews) {
  for (const JobPreview& job : previews) {
    if (job.verdict != PreviewVerdict::Clean)
      return false;
  }
  // An empty list has no job that could end badly, so it counts as clean.
  return true;
}
