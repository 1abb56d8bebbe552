// What a job has written to its destination, and on which volumes: the job flushes each of them
// once, and none when nothing was written. Every operation that may change the destination notes
// itself here, with the open directory it works in, before it is tried (a failed one may have
// changed something all the same): the copies, deletions and new directories of the
// synchronizer, the dates and attributes the comparison corrects, the leftover temporary files
// the destination scanner removes. A disk mounted inside the destination is a volume of its own
// and is flushed as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_system.h"

// One per job run.
class DestinationWrites {
 public:
  explicit DestinationWrites(platform::FileSystem& fs) : fs_(fs) {}
  DestinationWrites(const DestinationWrites&) = delete;
  DestinationWrites& operator=(const DestinationWrites&) = delete;

  // Notes a write in `directory` (not open: nothing can be written there). The first write on a
  // volume keeps a handle on that volume for the flush. Safe from any thread.
  void Note(platform::Directory& directory);

  // Whether a write was noted.
  bool Written() const { return written_.load(std::memory_order_relaxed); }

  // Flushes each volume written to, once, and lets go of them; the failures, each naming the
  // directory through which its volume was reached (also a volume that could not be held for the
  // flush).
  std::vector<platform::Failure> Flush();

 private:
  struct WrittenVolume {
    uint64_t volume;
    platform::File handle;  // from OpenVolumeOf
  };

  platform::FileSystem& fs_;
  // Noted by the worker, the destination scanner and the copy threads; read by the worker after
  // they have ended.
  std::atomic<bool> written_{false};
  std::mutex mutex_;
  std::vector<WrittenVolume> volumes_;
  // A directory written to whose volume could not be held: that volume may go unflushed.
  std::optional<platform::Failure> notHeld_;
};
