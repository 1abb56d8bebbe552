#include "platform/file_system.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

const Failure& Result::Why() const {
  static const Failure none;
  return failure_ != nullptr ? *failure_ : none;
}

File::File(File&& other) noexcept
    : handle_(other.Release()), path_(std::move(other.path_)), opened_(std::move(other.opened_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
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

}  // namespace platform
