// The host's file system: POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/file_system_posix.h"
#include "platform/path.h"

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

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void FillStatus(const struct stat& st, FileStatus& status) {
  status.kind = KindOfMode(st.st_mode);
  status.size = status.kind == EntryKind::Directory ? 0 : static_cast<int64_t>(st.st_size);
  status.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modifiedNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  status.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  status.identity = IdentityOf(st);
  status.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  status.changedNanoseconds = static_cast<int32_t>(st.st_ctim.tv_nsec);
}

class PosixListing : public DirectoryListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir), fd_(dirfd(dir)) {}
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  int Handle() const override { return fd_; }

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

// A listing of the open directory `fd` (taken over, also on failure); null when it fails.
std::unique_ptr<DirectoryListing> ListingOf(int fd) {
  if (fd < 0)
    return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixListing>(dir);
}

// An open file descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr mode_t kOwnerAll = S_IRWXU;

// Opens the directory `name` relative to `at` for emptying it, never through a link, and gives
// its owner read, write and search permission first when it lacks any of them. -1 on failure.
int OpenDirectoryForRemoval(int at, const char* name) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & kOwnerAll) != kOwnerAll)
      fchmod(fd, (st.st_mode & 07777) | kOwnerAll);
    return fd;
  }
  if (errno != EACCES)
    return -1;
  // Not readable: take hold of the directory itself (still not through a link), change its
  // permissions through that hold, then open it for reading.
  Descriptor pathFd(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (pathFd.get() < 0)
    return -1;
  struct stat st;
  if (fstat(pathFd.get(), &st) != 0)
    return -1;
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", pathFd.get());
  if (chmod(procPath, (st.st_mode & 07777) | kOwnerAll) != 0)
    return -1;
  return openat(pathFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes everything in the open directory `fd`; results of single removals are not used.
// False when the directory could not be listed to its end.
bool EmptyDirectory(int fd) {
  // Names are collected first and removed afterwards, so that removing does not disturb the
  // listing on file systems that would skip entries.
  std::vector<std::string> names;
  {
    int listFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
      return false;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
      ::close(listFd);
      return false;
    }
    bool complete = true;
    for (;;) {
      errno = 0;
      struct dirent* d = readdir(dir);
      if (d == nullptr) {
        complete = errno == 0;
        break;
      }
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        continue;
      names.emplace_back(name);
    }
    closedir(dir);
    if (!complete)
      return false;
  }
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      Descriptor child(OpenDirectoryForRemoval(fd, name.c_str()));
      if (child.get() < 0 || !EmptyDirectory(child.get()))
        continue;
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);  // files, links and every other kind: the entry itself
    }
  }
  return true;
}

// Removes the directory `name` in `at` with everything below it; true when it is gone.
bool RemoveTreeAt(int at, const char* name) {
  {
    Descriptor fd(OpenDirectoryForRemoval(at, name));
    if (fd.get() < 0 || !EmptyDirectory(fd.get()))
      return false;
  }
  return unlinkat(at, name, AT_REMOVEDIR) == 0;
}

bool ReadLinkAt(int at, const char* name, std::string& target) {
  char small[256];
  ssize_t n = readlinkat(at, name, small, sizeof small);
  if (n < 0)
    return false;
  if (static_cast<size_t>(n) < sizeof small) {
    target.assign(small, static_cast<size_t>(n));
    return true;
  }
  std::vector<char> buffer(sizeof small * 2);
  for (;;) {
    n = readlinkat(at, name, buffer.data(), buffer.size());
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// An openat() that is tried again when a signal interrupts it.
int OpenAt(int at, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = openat(at, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the regular file `name` in `at` for reading, never through a link and without waiting on
// a pipe; anything else in its place is refused. `status` receives the file's status.
File OpenRegularFileAt(int at, const char* name, FileStatus& status) {
  int fd = OpenAt(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return File();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return File();
  }
  FillStatus(st, status);
  return File(fd);
}

// The directory above the entry held open by `entry`. A file, or a directory that may not be
// searched, has no ".." to follow: its parent is then found by the path the kernel keeps for it.
File ParentOf(const File& entry) {
  int fd = OpenAt(entry.Handle(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0)
    return File(fd);
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", entry.Handle());
  std::string path;
  if (!ReadLinkAt(AT_FDCWD, procPath, path) || path.empty() || path.front() != '/')
    return File();
  const size_t slash = path.rfind('/');
  path.resize(slash == 0 ? 1 : slash);
  return File(OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool IsCopyRangeUnsupported(int error) {
  // Errors that mean "not for these files" rather than a failed read or write.
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == EBADF || error == ETXTBSY || error == EOVERFLOW || error == EPERM;
}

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

File PosixFileSystem::Open(const std::string& path, OpenMode mode, uint32_t permissions) {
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
  // Without waiting: a named pipe in the file's place would block the open until somebody
  // opened its other end, and an unattended run would hang on it for ever.
  flags |= O_NONBLOCK;
  int fd = OpenAt(AT_FDCWD, path.c_str(), flags, static_cast<mode_t>(permissions));
  if (fd < 0)
    return File();
  if (mode != OpenMode::CreateExclusive) {
    // Only regular files are opened as files; a directory, pipe or device is refused.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return File();
    }
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd);
}

bool PosixFileSystem::Lock(File& file, FileLock lock) {
  int op = (lock == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int result;
  do {
    result = flock(file.Handle(), op);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int64_t PosixFileSystem::Read(File& file, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(file.Handle(), buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool PosixFileSystem::Write(File& file, const void* data, size_t size) {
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

bool PosixFileSystem::Seek(File& file, int64_t offset) {
  return lseek(file.Handle(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool PosixFileSystem::SeekToEnd(File& file) {
  return lseek(file.Handle(), 0, SEEK_END) >= 0;
}

bool PosixFileSystem::Truncate(File& file, int64_t size) {
  return ftruncate(file.Handle(), static_cast<off_t>(size)) == 0;
}

bool PosixFileSystem::Status(File& file, FileStatus& status) {
  struct stat st;
  if (fstat(file.Handle(), &st) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

bool PosixFileSystem::SetPermissions(File& file, uint32_t permissions) {
  return fchmod(file.Handle(), static_cast<mode_t>(permissions)) == 0;
}

bool PosixFileSystem::SetModified(File& file, int64_t seconds, int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return futimens(file.Handle(), times) == 0;
}

bool PosixFileSystem::Close(File& file) {
  if (!file.IsOpen())
    return true;
  // The descriptor is gone after any close(), also one that failed or was interrupted: it is
  // never closed twice. An interruption may have lost the data that was still to be written.
  return ::close(file.Release()) == 0;
}

bool PosixFileSystem::Flush(File& file) {
  int result;
  do {
    result = fsync(file.Handle());
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

int64_t PosixFileSystem::CopyRange(File& from, File& to, size_t size) {
  ssize_t n;
  do {
    n = copy_file_range(from.Handle(), nullptr, to.Handle(), nullptr, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0)
    return n;
  return IsCopyRangeUnsupported(errno) ? kCopyUnsupported : kCopyFailed;
}

File PosixFileSystem::OpenEntry(const std::string& path) {
  FileStatus unused;
  return OpenRegularFileAt(AT_FDCWD, path.c_str(), unused);
}

bool PosixFileSystem::StatusOf(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

bool PosixFileSystem::StatusFollowingLinks(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

std::unique_ptr<DirectoryListing> PosixFileSystem::List(const std::string& directory) {
  return ListingOf(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::unique_ptr<DirectoryListing> PosixFileSystem::ListSubdirectory(DirectoryListing& parent,
                                                                    const std::string& name,
                                                                    const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (parent.Handle() >= 0)
    return ListingOf(openat(parent.Handle(), name.c_str(), kFlags));
  return ListingOf(::open(WithoutTrailingSeparators(path).c_str(), kFlags));
}

bool PosixFileSystem::UnlinkListed(DirectoryListing& listing, const std::string& name,
                                   const std::string& path) {
  if (listing.Handle() >= 0)
    return unlinkat(listing.Handle(), name.c_str(), 0) == 0;
  return Unlink(path);
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool PosixFileSystem::MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool PosixFileSystem::RemoveTree(const std::string& path) {
  return RemoveTreeAt(AT_FDCWD, WithoutTrailingSeparators(path).c_str());
}

bool PosixFileSystem::SetModifiedOf(const std::string& path, int64_t seconds, int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PosixFileSystem::ReadLink(const std::string& path, std::string& target) {
  return ReadLinkAt(AT_FDCWD, path.c_str(), target);
}

bool PosixFileSystem::IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) {
  chain.clear();
  if (path.empty())
    return false;
  File entry(OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (!entry.IsOpen() || fstat(entry.Handle(), &st) != 0)
    return false;
  chain.push_back(IdentityOf(st));
  // Up through ".." until a directory is its own parent: the root (of this process's view).
  constexpr size_t kDeepest = 65536;
  while (chain.size() < kDeepest) {
    File parent = ParentOf(entry);
    if (!parent.IsOpen() || fstat(parent.Handle(), &st) != 0)
      return false;
    const FileIdentity identity = IdentityOf(st);
    if (identity == chain.back())
      return true;
    chain.push_back(identity);
    entry = std::move(parent);
  }
  return false;
}

DirectoryLockResult PosixFileSystem::LockDirectory(const std::string& path, DirectoryLock& lock) {
  lock.Release();
  File directory(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.IsOpen())
    return DirectoryLockResult::Unsupported;
  int result;
  do {
    result = flock(directory.Handle(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return errno == EWOULDBLOCK ? DirectoryLockResult::HeldElsewhere
                                : DirectoryLockResult::Unsupported;
  lock = DirectoryLock(std::move(directory));
  return DirectoryLockResult::Locked;
}

bool PosixFileSystem::FlushVolume(const std::string& path) {
  Descriptor fd(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && syncfs(fd.get()) == 0;
}

bool PosixFileSystem::FlushDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Descriptor fd(OpenAt(AT_FDCWD, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0)
    return false;
  int result;
  do {
    result = fsync(fd.get());
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The directory handles hold a place in the tree, not an open listing (O_PATH): they need no
// permission to list the directory, only to reach it, as a path would.
Directory PosixFileSystem::OpenDirectory(const std::string& path) {
  std::string withSeparator = path;
  if (withSeparator.empty() || withSeparator.back() != '/')
    withSeparator += '/';
  int fd = OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? Directory() : Directory(fd, std::move(withSeparator));
}

Directory PosixFileSystem::OpenSubdirectory(Directory& parent, const std::string& name) {
  int fd = OpenAt(parent.Handle(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? Directory() : Directory(fd, parent.Path() + name + '/');
}

File PosixFileSystem::OpenEntryIn(Directory& directory, const std::string& name,
                                  FileStatus& status) {
  return OpenRegularFileAt(directory.Handle(), name.c_str(), status);
}

File PosixFileSystem::CreateIn(Directory& directory, const std::string& name,
                               uint32_t permissions) {
  return File(OpenAt(directory.Handle(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(permissions)));
}

bool PosixFileSystem::StatusIn(Directory& directory, const std::string& name, FileStatus& status) {
  struct stat st;
  if (fstatat(directory.Handle(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  FillStatus(st, status);
  return true;
}

bool PosixFileSystem::SetPermissionsIn(Directory& directory, const std::string& name,
                                       uint32_t permissions) {
  return fchmodat(directory.Handle(), name.c_str(), static_cast<mode_t>(permissions),
                  AT_SYMLINK_NOFOLLOW) == 0;
}

bool PosixFileSystem::SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                                    int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return utimensat(directory.Handle(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

File PosixFileSystem::CreateUnnamedIn(Directory& directory, uint32_t permissions) {
  return File(OpenAt(directory.Handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                     static_cast<mode_t>(permissions)));
}

NameResult PosixFileSystem::LinkUnnamedIn(File& file, Directory& directory,
                                          const std::string& name) {
  // Linking the open file itself needs a privilege that a plain user lacks; the file's entry in
  // /proc serves everybody.
  static std::atomic<bool> byDescriptorRefused{false};
  if (!byDescriptorRefused.load(std::memory_order_relaxed)) {
    if (linkat(file.Handle(), "", directory.Handle(), name.c_str(), AT_EMPTY_PATH) == 0)
      return NameResult::Done;
    if (errno == EEXIST)
      return NameResult::Taken;
    if (errno != ENOENT && errno != EPERM)
      return NameResult::Failed;
    byDescriptorRefused.store(true, std::memory_order_relaxed);
  }
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", file.Handle());
  if (linkat(AT_FDCWD, procPath, directory.Handle(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return NameResult::Done;
  return errno == EEXIST ? NameResult::Taken : NameResult::Failed;
}

NameResult PosixFileSystem::RenameIn(Directory& directory, const std::string& from,
                                     const std::string& to, bool replace) {
  const int fd = directory.Handle();
  if (replace)
    return renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? NameResult::Done : NameResult::Failed;
  if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
    return NameResult::Done;
  if (errno == EEXIST)
    return NameResult::Taken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return NameResult::Failed;
  // A file system that cannot refuse to replace in one step: look first.
  struct stat st;
  if (fstatat(fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return NameResult::Taken;
  return renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? NameResult::Done : NameResult::Failed;
}

bool PosixFileSystem::UnlinkIn(Directory& directory, const std::string& name) {
  return unlinkat(directory.Handle(), name.c_str(), 0) == 0;
}

bool PosixFileSystem::MakeDirectoryIn(Directory& directory, const std::string& name) {
  return mkdirat(directory.Handle(), name.c_str(), 0777) == 0;
}

bool PosixFileSystem::RemoveTreeIn(Directory& directory, const std::string& name) {
  return RemoveTreeAt(directory.Handle(), name.c_str());
}

bool PosixFileSystem::MakeLinkIn(const std::string& target, Directory& directory,
                                 const std::string& name) {
  return symlinkat(target.c_str(), directory.Handle(), name.c_str()) == 0;
}

bool PosixFileSystem::ReadLinkIn(Directory& directory, const std::string& name,
                                 std::string& target) {
  return ReadLinkAt(directory.Handle(), name.c_str(), target);
}

FileSystem& HostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform
