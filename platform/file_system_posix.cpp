// The host's file system: POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_system.h"

namespace platform {

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode))
    return EntryKind::File;
  if (S_ISDIR(mode))
    return EntryKind::Directory;
  if (S_ISLNK(mode))
    return EntryKind::Link;
  return EntryKind::Other;
}

void FillStatus(const struct stat& st, FileStatus& status) {
  status.kind = KindOfMode(st.st_mode);
  status.size = status.kind == EntryKind::Directory ? 0 : static_cast<int64_t>(st.st_size);
  status.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modifiedNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  status.permissions = static_cast<uint32_t>(st.st_mode & 07777);
}

class PosixListing : public DirectoryListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir), fd_(dirfd(dir)) {}
  ~PosixListing() override { closedir(dir_); }

  ListResult Next(DirectoryEntry& entry) override {
    for (;;) {
      errno = 0;
      struct dirent* d = readdir(dir_);
      if (d == nullptr)
        return errno == 0 ? ListResult::End : ListResult::Failed;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        continue;
      struct stat st;
      if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
          continue;  // removed since it was listed
        return ListResult::Failed;
      }
      entry.name.assign(name);
      FillStatus(st, entry.status);
      return ListResult::Entry;
    }
  }

 private:
  DIR* dir_;
  int fd_;
};

class PosixFileSystem : public FileSystem {};

PosixFileSystem& HostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

std::atomic<FileSystem*> installed{nullptr};

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

void File::Close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

File FileSystem::Open(const std::string& path, OpenMode mode, uint32_t permissions) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read:
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::WriteOnly:
      flags |= O_WRONLY;
      break;
    case OpenMode::Create:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::CreateTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case OpenMode::CreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && mode != OpenMode::CreateExclusive) {
    // Only regular files are opened as files; a directory or device is refused.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return File();
    }
  }
  return File(fd);
}

bool FileSystem::Lock(File& file, FileLock lock) {
  int op = (lock == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int result;
  do {
    result = flock(file.Handle(), op);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int64_t FileSystem::Read(File& file, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(file.Handle(), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileSystem::Write(File& file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(file.Handle(), p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileSystem::Seek(File& file, int64_t offset) {
  return lseek(file.Handle(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileSystem::SeekToEnd(File& file) {
  return lseek(file.Handle(), 0, SEEK_END) >= 0;
}

bool FileSystem::Truncate(File& file, int64_t size) {
  return ftruncate(file.Handle(), static_cast<off_t>(size)) == 0;
}

bool FileSystem::Status(File& file, FileStatus& status) {
  struct stat st;
  if (fstat(file.Handle(), &st) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

bool FileSystem::SetPermissions(File& file, uint32_t permissions) {
  return fchmod(file.Handle(), static_cast<mode_t>(permissions)) == 0;
}

bool FileSystem::SetModified(File& file, int64_t seconds, int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return futimens(file.Handle(), times) == 0;
}

int64_t FileSystem::CopyRange(File& from, File& to, size_t size) {
  ssize_t n;
  do {
    n = copy_file_range(from.Handle(), nullptr, to.Handle(), nullptr, size, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileSystem::StatusOf(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

std::unique_ptr<DirectoryListing> FileSystem::List(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixListing>(dir);
}

bool FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystem::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool FileSystem::MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool FileSystem::RemoveDirectory(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

bool FileSystem::SetPermissionsOf(const std::string& path, uint32_t permissions) {
  return ::chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool FileSystem::SetModifiedOf(const std::string& path, int64_t seconds, int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FileSystem::MakeLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str()) == 0;
}

bool FileSystem::ReadLink(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

FileSystem& Fs() {
  FileSystem* fs = installed.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : HostFileSystem();
}

void SetFileSystem(FileSystem* fs) {
  installed.store(fs, std::memory_order_release);
}

}  // namespace platform
