#include "engine/destination_writes.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace {

struct WrittenVolume {
  uint64_t volume;
  platform::File handle;  // from OpenVolumeOf
};

// Noted by the worker, the destination scanner and the copy threads; read by the worker after they
// have ended.
std::atomic<bool> written{false};
std::mutex volumesMutex;
std::vector<WrittenVolume> volumes;
// A directory written to whose volume could not be held: that volume may go unflushed.
std::optional<platform::Failure> notHeld;

}  // namespace

void NoteDestinationWrite(platform::Directory& directory) {
  written.store(true, std::memory_order_relaxed);
  if (!directory.IsOpen())
    return;
  platform::FileSystem& fs = platform::Fs();
  platform::File handle = fs.OpenVolumeOf(directory);
  platform::FileStatus status;
  platform::Result known = handle.IsOpen() ? fs.Status(handle, status) : handle.Why();
  std::lock_guard<std::mutex> lock(volumesMutex);
  if (!known) {
    if (!notHeld)
      notHeld = known.Why();
    return;
  }
  for (const WrittenVolume& seen : volumes) {
    if (seen.volume == status.identity.volume)
      return;
  }
  volumes.push_back(WrittenVolume{status.identity.volume, std::move(handle)});
}

bool DestinationWritten() {
  return written.load(std::memory_order_relaxed);
}

std::vector<platform::Failure> FlushDestinationWrites() {
  std::lock_guard<std::mutex> lock(volumesMutex);
  std::vector<platform::Failure> failures;
  for (WrittenVolume& each : volumes) {
    if (platform::Result flushed = platform::Fs().FlushVolume(each.handle); !flushed)
      failures.push_back(flushed.Why());
  }
  if (notHeld)
    failures.push_back(*notHeld);
  // Held no longer than needed: a disk in the destination can be unmounted after the job.
  volumes.clear();
  notHeld.reset();
  return failures;
}

void ForgetDestinationWrites() {
  std::lock_guard<std::mutex> lock(volumesMutex);
  written.store(false, std::memory_order_relaxed);
  volumes.clear();
  notHeld.reset();
}
