#include "engine/run_controller.h"

#include <utility>

#include "platform/threads.h"

bool RunController::Start(JobList jobs, std::string jobFilePath, bool unattended) {
  JoinWorker();
  sink_ = std::make_unique<ReportSink>(fs_, board_, summary_, echo_);
  RunEnvironment environment{fs_, *sink_, state_, unattended, std::move(jobFilePath), {}, {}, {}};
  worker_ = platform::StartThread(
      [run = std::make_shared<BackupRun>(std::move(jobs), std::move(environment))] { run->Run(); });
  return worker_ != 0;
}

bool RunController::IsWorking() const {
  return platform::IsThreadRunning(worker_);
}

void RunController::JoinWorker() {
  if (worker_ > 0)
    platform::JoinThread(worker_);
  worker_ = 0;
}
