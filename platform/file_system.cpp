#include "platform/file_system.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

FileSystem& Fs() {
  FileSystem* fs = installed.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : HostFileSystem();
}

void SetFileSystem(FileSystem* fs) {
  installed.store(fs, std::memory_order_release);
}

}  // namespace platform
