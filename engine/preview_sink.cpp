/*
 * Collects a preview's findings under one mutex. JobStarted appends a new JobPreview, and every
 * later entry, outcome and forecast lands on the last one through Current. Add keeps the counts in
 * step with the entries by their kind, Judge raises the job's verdict to the gravest outcome so
 * far, and Take hands the list over. Status, detail and progress only pass through to the board,
 * without the lock.
 */
#include "engine/preview_sink.h"

#include <utility>

PreviewList PreviewSink::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // std::exchange leaves an empty list behind, so a second Take does not return the same jobs
  // again.
  return std::exchange(jobs_, PreviewList());
}

JobPreview& PreviewSink::Current() {
  // Callers hold mutex_. An outcome that comes before any JobStarted gets a job with number 0 and
  // no paths.
  if (jobs_.empty())
    jobs_.emplace_back();
  return jobs_.back();
}

void PreviewSink::OpenJob(const std::string&, const std::string& source,
                          const std::string& destination) {
  std::lock_guard<std::mutex> lock(mutex_);
  JobPreview& job = Current();
  job.source = source;
  job.destination = destination;
}

// Called with mutex_ held. Only NEW FILE, MODIFIED FILE, DELETE FILE and DELETE DIR change the
// counts. Any positive size adds to bytesToCopy whatever the kind; the -1 from Entry and Outcome
// adds nothing.
void PreviewSink::Add(std::string_view kind, std::string_view text, int64_t size) {
  JobPreview& job = Current();
  job.entries.push_back(PreviewEntry{std::string(kind), std::string(text), size});
  PreviewCounts& counts = job.counts;
  if (kind == "NEW FILE")
    ++counts.toCopy;
  else if (kind == "MODIFIED FILE")
    ++counts.toReplace;
  else if (kind == "DELETE FILE" || kind == "DELETE DIR")
    ++counts.toDelete;
  if (size > 0)
    counts.bytesToCopy += size;
}

void PreviewSink::Entry(std::string_view kind, std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Add(kind, text, -1);
}

void PreviewSink::SizedEntry(std::string_view kind, std::string_view text, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Add(kind, text, size);
}

void PreviewSink::Judge(RunOutcome outcome) {
  PreviewVerdict verdict = PreviewVerdict::Clean;
  switch (outcome) {
    case RunOutcome::Cancel:
      verdict = PreviewVerdict::Cancelled;
      break;
    case RunOutcome::Error:
    case RunOutcome::Setting:
      verdict = PreviewVerdict::Errors;
      break;
    case RunOutcome::DeleteSkipped:
      verdict = PreviewVerdict::DeletionsSkipped;
      break;
    case RunOutcome::ReportTrouble:  // a preview writes no report
      return;
  }
  // The gravest one stands: a cancel, then errors, then deletions held back.
  auto rank = [](PreviewVerdict v) {
    switch (v) {
      case PreviewVerdict::Clean:
        return 0;
      case PreviewVerdict::DeletionsSkipped:
        return 1;
      case PreviewVerdict::Errors:
        return 2;
      case PreviewVerdict::Cancelled:
        return 3;
    }
    return 0;
  };
  JobPreview& job = Current();
  // Example: a DeleteSkipped (rank 1) after an Error (rank 2) leaves Errors, and a later Cancel
  // (rank 3) replaces it.
  if (rank(verdict) > rank(job.verdict))
    job.verdict = verdict;
}

void PreviewSink::Outcome(RunOutcome outcome, std::string_view kind, std::string_view text,
                          const platform::Failure&) {
  std::lock_guard<std::mutex> lock(mutex_);
  Judge(outcome);
  Add(kind, text, -1);
}

void PreviewSink::Count(RunOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  Judge(outcome);
}

void PreviewSink::Foresee(int64_t datesToFix, int64_t excluded) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Overwrites rather than adds, so the job's last forecast stands.
  Current().counts.datesToFix = datesToFix;
  Current().counts.excluded = excluded;
}

void PreviewSink::JobStarted(int32_t number, int32_t count, const std::string& source,
                             const std::string& destination) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    JobPreview job;
    job.number = number;
    job.source = source;
    job.destination = destination;
    jobs_.push_back(std::move(job));
  }
  // The job is recorded even without a board; only the display is skipped.
  if (board_ == nullptr)
    return;
  board_->JobNumber.store(number);
  board_->JobCount.store(count);
  board_->Source.Set(source);
  board_->Destination.Set(destination);
  board_->Progress.store(0);
}

void PreviewSink::Status(std::string_view text) {
  if (board_ != nullptr)
    board_->SetStatus(text);
}

void PreviewSink::Detail(std::string_view text) {
  if (board_ != nullptr)
    board_->StatusLine2.Set(text);
}

void PreviewSink::Progress(int32_t value) {
  if (board_ != nullptr)
    board_->Progress.store(value);
}
