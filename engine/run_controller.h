// The one owner of the program's backup runs: the run state word, the worker thread that runs the
// jobs, the status board the main window reads and the summary the exit code comes from. The
// program makes one at its start and lends it to the windows; nothing else holds any of it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/backup_run.h"
#include "engine/preview.h"
#include "engine/preview_run.h"
#include "engine/report_sink.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "jobs/job.h"
#include "logs/report_log.h"
#include "platform/file_system.h"

// Scans and compares every job of `jobs` as a run would and tells what it would do, writing
// nothing. Called on the worker thread.
using PreviewMaker =
    std::function<PreviewList(const JobList& jobs, PreviewEnvironment& environment)>;

class RunController {
 public:
  // Runs work on `fs`; `echo` (nullptr: none) takes the standard-error lines of unattended runs.
  RunController(platform::FileSystem& fs, TroubleEcho echo) : fs_(fs), echo_(echo) {}
  // Waits for a worker still running.
  ~RunController() { JoinWorker(); }
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // The run state word (values: RunStateValue): written whole by the main thread (Quit,
  // CancelRequested) and by the worker (Quit at the end of an unattended run).
  std::atomic<int32_t>& State() { return state_; }
  StatusBoard& Board() { return board_; }
  const RunSummary& Summary() const { return summary_; }

  // The run history of the job file, to which every real run appends a line per job (empty:
  // none). Set once by the program after the job file is open. Main thread only.
  void SetHistoryPath(std::string path) { historyPath_ = std::move(path); }
  const std::string& HistoryPath() const { return historyPath_; }
  // How long a run waits for a missing source or destination without asking (RunEnvironment's
  // `waitLimit`); zero: it asks. Set once by the program for a scheduled run. Main thread only.
  void SetWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }

  // Starts a backup run of `jobs` (with the job file `jobFilePath`, one of each job's own files)
  // on a worker thread, which works on its own copies. False when the thread could not be
  // started. Main thread only, and only while no worker runs.
  bool Start(JobList jobs, std::string jobFilePath, bool unattended);

  // Starts a preview of `jobs` on the worker thread, as Start does a run; its outcome is taken by
  // TakePreview once the worker has ended. The preview has its own stop (StopPreview), which
  // leaves the run state word alone. False when the thread could not be started.
  bool StartPreview(JobList jobs, std::string jobFilePath);
  // Asks the preview under way to stop; the program goes on. Main thread only.
  void StopPreview() { previewStop_.store(CancelRequested); }
  // Whether the worker started last is a preview. Main thread only.
  bool IsPreview() const { return previewing_; }
  // After JoinWorker: what the preview found; nullopt when it was stopped or no preview ran.
  // Empties it. Main thread only.
  std::optional<PreviewList> TakePreview();
  // Replaces what makes the previews (the tests' fakes).
  void SetPreviewMaker(PreviewMaker maker) { previewMaker_ = std::move(maker); }

  // Whether the worker thread is still working. Main thread only.
  bool IsWorking() const;
  // The worker's thread number (platform/threads.h); 0: none. Main thread only.
  int32_t Worker() const { return worker_; }
  // Whether a worker was started and not yet released. Main thread only.
  bool HasWorker() const { return worker_ > 0; }
  // Waits for the worker (when there is one) and releases it. Main thread only.
  void JoinWorker();

 private:
  platform::FileSystem& fs_;
  const TroubleEcho echo_;
  std::atomic<int32_t> state_{Running};
  StatusBoard board_;
  RunSummary summary_;
  std::string historyPath_;
  std::chrono::milliseconds waitLimit_{0};
  // The sink of the run under way, which the worker writes through until it ends.
  std::unique_ptr<ReportSink> sink_;
  int32_t worker_ = 0;  // the worker's thread number; 0: none
  PreviewMaker previewMaker_ = [](const JobList& jobs, PreviewEnvironment& environment) {
    return PreviewJobs(jobs, environment);
  };
  bool previewing_ = false;  // the worker is (or was) a preview
  std::atomic<int32_t> previewStop_{Running};
  // What the last preview found: written by its worker, read by the main thread after the join.
  std::optional<PreviewList> preview_;
};
