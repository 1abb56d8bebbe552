/*
 * Holds what no backend owns: the FileSystem a test may install in place of the host's, Result's
 * failure access, File's moves and a polling lock wait.
 */
#include "platform/file_system.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// Null until a test installs one; the release store in SetFileSystem pairs with the acquire load
// in Fs().
std::atomic<FileSystem*> installed{nullptr};

}  // namespace

const Failure& Result::Why() const {
  // A success carries no failure object, so a shared empty one is returned.
  static const Failure none;
  return failure_ != nullptr ? *failure_ : none;
}

File::File(File&& other) noexcept
    : handle_(other.Release()), path_(std::move(other.path_)), opened_(std::move(other.opened_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes what this File held first, so that handle is not leaked.
    Close();
    handle_ = other.Release();
    path_ = std::move(other.path_);
    opened_ = std::move(other.opened_);
  }
  return *this;
}

FileSystem& Fs() {
  FileSystem* fs = installed.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : HostFileSystem();
}

void SetFileSystem(FileSystem* fs) {
  installed.store(fs, std::memory_order_release);
}

Result LockWaiting(FileSystem& fs, File& file, FileLock lock, int32_t milliseconds) {
  // With milliseconds at 0 or less the deadline has already passed, so Lock is tried only once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    Result locked = fs.Lock(file, lock);
    if (locked || std::chrono::steady_clock::now() >= until)
      return locked;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
