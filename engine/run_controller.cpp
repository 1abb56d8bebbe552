/*
 * Starts backup runs and previews on a single worker thread, joining any earlier worker first. A
 * run writes through a fresh ReportSink, while a preview leaves what it found in preview_ for
 * TakePreview once the worker has been joined.
 */
#include "engine/run_controller.h"

#include <utility>

#include "platform/threads.h"

bool RunController::Start(JobList jobs, std::string jobFilePath, bool unattended) {
  JoinWorker();
  previewing_ = false;
  preview_.reset();
  // Made anew for each run and kept as a member, so it outlives the worker writing through it; the
  // next Start joins that worker before replacing it.
  sink_ = std::make_unique<ReportSink>(fs_, board_, summary_, echo_);
  summary_.Records.clear();  // this run's lines only; no worker runs now
  RunEnvironment environment{fs_, *sink_, state_, unattended, std::move(jobFilePath), {}, {}, {}};
  environment.historyPath = historyPath_;
  environment.waitLimit = waitLimit_;
  worker_ = platform::StartThread(
      [run = std::make_shared<BackupRun>(std::move(jobs), std::move(environment))] { run->Run(); });
  return worker_ != 0;
}

bool RunController::StartPreview(JobList jobs, std::string jobFilePath) {
  JoinWorker();
  previewing_ = true;
  preview_.reset();
  // Reset so that a stop left over from an earlier preview does not end this one at once.
  previewStop_.store(Running);
  board_.SetStatus("Vorschau: Aufträge werden geprüft ...");
  worker_ = platform::StartThread(
      [this, jobs = std::move(jobs), jobFilePath = std::move(jobFilePath)]() mutable {
        PreviewEnvironment environment{fs_, previewStop_, std::move(jobFilePath), &board_};
        PreviewList found = previewMaker_(jobs, environment);
        // A stopped preview leaves preview_ empty, so TakePreview then returns nullopt.
        if (previewStop_.load() == CancelRequested) {
          board_.SetStatus("Vorschau abgebrochen");
          return;
        }
        board_.SetStatus("Vorschau fertig");
        preview_ = std::move(found);
      });
  return worker_ != 0;
}

std::optional<PreviewList> RunController::TakePreview() {
  std::optional<PreviewList> found = std::move(preview_);
  preview_.reset();
  return found;
}

bool RunController::IsWorking() const {
  return platform::IsThreadRunning(worker_);
}

void RunController::JoinWorker() {
  if (worker_ > 0)
    platform::JoinThread(worker_);
  worker_ = 0;
}
