#include "engine/status_board.h"

#include <utility>

void StatusText::Set(std::string_view text) {
  // The copy is made before the lock and the old text released after it, so the lock is held
  // only for the swap.
  std::string fresh(text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.swap(fresh);
  }
}

std::string StatusText::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void StatusBoard::SetStatus(std::string_view text) {
  StatusLine1.Set(text);
  StatusLine2.Set("");
}

StatusSnapshot StatusBoard::Snapshot() const {
  StatusSnapshot snapshot;
  snapshot.JobNumber = JobNumber.load();
  snapshot.JobCount = JobCount.load();
  snapshot.Source = Source.Get();
  snapshot.Destination = Destination.Get();
  snapshot.StatusLine1 = StatusLine1.Get();
  snapshot.StatusLine2 = StatusLine2.Get();
  snapshot.Progress = Progress.load();
  return snapshot;
}
