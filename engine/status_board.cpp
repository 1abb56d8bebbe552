#include "engine/status_board.h"

#include <utility>

StatusBoardRecord StatusBoard;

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

void SetStatus(std::string_view text) {
  StatusBoard.StatusLine1.Set(text);
  StatusBoard.StatusLine2.Set("");
}

StatusSnapshot TakeStatusSnapshot() {
  StatusSnapshot snapshot;
  snapshot.JobNumber = StatusBoard.JobNumber.load();
  snapshot.JobCount = StatusBoard.JobCount.load();
  snapshot.Source = StatusBoard.Source.Get();
  snapshot.Destination = StatusBoard.Destination.Get();
  snapshot.StatusLine1 = StatusBoard.StatusLine1.Get();
  snapshot.StatusLine2 = StatusBoard.StatusLine2.Get();
  snapshot.Progress = StatusBoard.Progress.load();
  return snapshot;
}

void ResetStatusBoard() {
  StatusBoard.JobNumber.store(0);
  StatusBoard.JobCount.store(0);
  StatusBoard.Source.Set("");
  StatusBoard.Destination.Set("");
  StatusBoard.StatusLine1.Set("");
  StatusBoard.StatusLine2.Set("");
  StatusBoard.Progress.store(0);
}
