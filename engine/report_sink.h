// The sink of a real run: the job's report log, the status board the main window reads, the
// standard-error line of an unattended run and the run summary.
#pragma once

#include "engine/run_sink.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "logs/report_log.h"

class ReportSink final : public RunSink {
 public:
  // `echo` (nullptr: none) takes the standard-error lines of an unattended run.
  ReportSink(platform::FileSystem& fs, StatusBoard& board, RunSummary& summary, TroubleEcho echo)
      : report_(fs, echo), board_(board), summary_(summary), echo_(echo) {}

  void OpenJob(const std::string& reportPath, const std::string& source,
               const std::string& destination) override;
  void Entry(std::string_view kind, std::string_view text) override;
  void Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
               const platform::Failure& why) override;
  void Count(RunOutcome outcome) override;
  void Echo(std::string_view about, std::string_view text) override;
  void Phase(std::string_view label) override;
  void Footer(std::string_view line) override;
  void CloseJob() override;

  void JobStarted(int32_t number, int32_t count, const std::string& source,
                  const std::string& destination) override;
  void Status(std::string_view text) override;
  void Detail(std::string_view text) override;
  void Progress(int32_t value) override;

  void JobRecorded(const HistoryRecord& record) override;
  void HistoryTrouble(std::string_view why) override;

 private:
  ReportLog report_;
  StatusBoard& board_;
  RunSummary& summary_;
  const TroubleEcho echo_;
};
