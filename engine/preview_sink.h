// The sink of a preview: it collects, per job, the entries its real run would write (with the
// size of each file to be copied), the counts and the verdict, instead of writing a report. What
// the window shows of a run (job, status lines, progress) goes to a status board when given one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/preview.h"
#include "engine/run_sink.h"
#include "engine/status_board.h"

class PreviewSink final : public RunSink {
 public:
  explicit PreviewSink(StatusBoard* board = nullptr) : board_(board) {}

  // What was collected so far; taken once the run has ended.
  PreviewList Take();

  void OpenJob(const std::string& reportPath, const std::string& source,
               const std::string& destination) override;
  void Entry(std::string_view kind, std::string_view text) override;
  void SizedEntry(std::string_view kind, std::string_view text, int64_t size) override;
  void Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
               const platform::Failure& why) override;
  void Count(RunOutcome outcome) override;
  void Foresee(int64_t datesToFix, int64_t excluded) override;
  void Echo(std::string_view, std::string_view) override {}
  void Phase(std::string_view) override {}
  void Footer(std::string_view) override {}
  void CloseJob() override {}

  void JobStarted(int32_t number, int32_t count, const std::string& source,
                  const std::string& destination) override;
  void Status(std::string_view text) override;
  void Detail(std::string_view text) override;
  void Progress(int32_t value) override;

 private:
  // The job at hand (one is made when an outcome comes before any job began).
  JobPreview& Current();
  void Add(std::string_view kind, std::string_view text, int64_t size);
  void Judge(RunOutcome outcome);

  std::mutex mutex_;  // the scanner threads write entries too
  PreviewList jobs_;
  StatusBoard* board_;
};
