// The status board: the only channel from the backup engine to the screen. The worker writes plain
// values and never waits for the display; the main window reads a snapshot every 200 ms and
// updates only what changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// A text that one thread replaces while another reads it. Each access holds a lock for the
// length of one copy, so the writer never waits on the display for long and the reader never
// sees a partly written text.
class StatusText {
 public:
  void Set(std::string_view text);
  std::string Get() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A plain copy of the board, as the main window keeps what it showed last.
struct StatusSnapshot {
  int32_t JobNumber = 0;
  int32_t JobCount = 0;
  std::string Source;
  std::string Destination;
  std::string StatusLine1;
  std::string StatusLine2;
  int32_t Progress = 0;

  bool operator==(const StatusSnapshot&) const = default;
};

// One per program, owned by the run controller: the worker writes it, the main window reads it.
struct StatusBoard {
  std::atomic<int32_t> JobNumber{0};  // 1-based position of the running job; 0 before the first
  std::atomic<int32_t> JobCount{0};
  StatusText Source;
  StatusText Destination;
  StatusText StatusLine1;            // what the worker is doing
  StatusText StatusLine2;            // the entry last worked on, relative to the job's directories
  std::atomic<int32_t> Progress{0};  // 0..10000

  // StatusLine1 = text, then StatusLine2 = empty.
  void SetStatus(std::string_view text);
  // Reads every field whole.
  StatusSnapshot Snapshot() const;
};
