/*
 * Records which volumes a job's destination writes reached, keeping one open handle per volume so
 * that Flush can flush each of them once and then let every handle go.
 */
#include "engine/destination_writes.h"

#include <utility>

void DestinationWrites::Note(platform::Directory& directory) {
  // Set before the open check, so a write in a directory that could not be opened still counts for
  // Written.
  written_.store(true, std::memory_order_relaxed);
  if (!directory.IsOpen())
    return;
  platform::File handle = fs_.OpenVolumeOf(directory);
  platform::FileStatus status;
  platform::Result known = handle.IsOpen() ? fs_.Status(handle, status) : handle.Why();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!known) {
    if (!notHeld_)
      notHeld_ = known.Why();
    return;
  }
  // A volume already held keeps its first handle; the handle opened for this call is not kept.
  for (const WrittenVolume& seen : volumes_) {
    if (seen.volume == status.identity.volume)
      return;
  }
  volumes_.push_back(WrittenVolume{status.identity.volume, std::move(handle)});
}

std::vector<platform::Failure> DestinationWrites::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<platform::Failure> failures;
  for (WrittenVolume& each : volumes_) {
    if (platform::Result flushed = fs_.FlushVolume(each.handle); !flushed)
      failures.push_back(flushed.Why());
  }
  if (notHeld_)
    failures.push_back(*notHeld_);
  // Held no longer than needed: a disk in the destination can be unmounted after the job.
  volumes_.clear();
  notHeld_.reset();
  return failures;
}
