// A preview: every job of a list scanned, guarded and compared as a real run would, and what its
// real run would write collected instead of done (engine/preview.h). Nothing is written anywhere:
// the jobs run on a file system that refuses every write, with the preview's executor in place of
// the synchronisation, and a sink that collects instead of writing the report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/job_run.h"
#include "engine/preview.h"
#include "engine/status_board.h"
#include "jobs/job.h"
#include "platform/file_system.h"

struct PreviewEnvironment {
  platform::FileSystem& fs;  // read through, never written
  // The preview's own run state word: a stop ends the preview, not the program.
  std::atomic<int32_t>& runState;
  std::string jobFilePath;       // one of each job's own files; empty: none
  StatusBoard* board = nullptr;  // the job, status lines and progress, when given
  // As in RunEnvironment: the host's own answers when empty.
  std::function<VolumeFacts(const std::string& destination)> volumeFacts = {};
  std::function<platform::MountMatch(const std::string& one, const std::string& other)> mountMatch =
      {};
};

// Works on the calling thread; the jobs as they come in `jobs`.
PreviewList PreviewJobs(const JobList& jobs, const PreviewEnvironment& environment);

// Whether the real run of every job would end clean.
bool PreviewClean(const PreviewList& previews);
