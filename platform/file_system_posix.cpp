// The host's file system: POSIX calls.
#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/file_system_types_posix.h"
#include "platform/mount_table_posix.h"
#include "platform/path.h"

namespace platform {

namespace {

// The host's text for `error`, in the C locale whatever locale the program runs in.
std::string ErrorText(int error) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale != static_cast<locale_t>(nullptr))
    return strerror_l(error, cLocale);
  return "error " + std::to_string(error);
}

// The failure of `operation` on `path` with the host's error `error`.
Failure HostFailure(const char* operation, std::string path, int error) {
  Failure failure{operation, std::move(path), ErrorText(error), error == EEXIST};
  return failure;
}

// The result of a call that set errno when it returned false.
Result Checked(bool done, const char* operation, const std::string& path) {
  if (done)
    return Result();
  return HostFailure(operation, path, errno);
}

int Fd(const File& file) {
  return static_cast<int>(file.Handle());
}

int Fd(const Directory& directory) {
  return static_cast<int>(directory.Handle());
}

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

mode_t ModeOf(FileAttributes attributes) {
  return static_cast<mode_t>(attributes.native & 07777);
}

void FillStatus(const struct stat& st, FileStatus& status) {
  status.kind = KindOfMode(st.st_mode);
  status.size = status.kind == EntryKind::Directory ? 0 : static_cast<int64_t>(st.st_size);
  status.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modifiedNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  status.attributes.native = static_cast<uint16_t>(st.st_mode & 07777);
  status.identity = IdentityOf(st);
  status.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  status.changedNanoseconds = static_cast<int32_t>(st.st_ctim.tv_nsec);
}

class PosixListing : public DirectoryListing {
 public:
  // Takes over `fd` (-1: the listing could not be opened, `why` tells why).
  PosixListing(int fd, std::string path, Failure why)
      : path_(std::move(path)), why_(std::move(why)) {
    if (fd < 0)
      return;
    dir_ = fdopendir(fd);
    if (dir_ == nullptr) {
      why_ = HostFailure("list", path_, errno);
      ::close(fd);
      return;
    }
    fd_ = fd;
  }
  ~PosixListing() override {
    if (dir_ != nullptr)
      closedir(dir_);
  }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  const Failure& Why() const override { return why_; }

  ListResult Next(DirectoryEntry& entry) override {
    if (dir_ == nullptr)
      return ListResult::Failed;
    for (;;) {
      errno = 0;
      struct dirent* d = readdir(dir_);
      if (d == nullptr) {
        if (errno == 0)
          return ListResult::End;
        why_ = HostFailure("list", path_, errno);
        return ListResult::Failed;
      }
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
        continue;
      struct stat st;
      if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
          continue;  // removed since it was listed
        why_ = HostFailure("status", path_ + name, errno);
        return ListResult::Failed;
      }
      entry.name.assign(name);
      FillStatus(st, entry.status);
      return ListResult::Entry;
    }
  }

 private:
  DIR* dir_ = nullptr;
  int fd_ = -1;
  std::string path_;  // of the directory, ending in the separator
  Failure why_;
};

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

// What a removal leaves alone: directories by identity, and whether it met one.
struct Keep {
  const std::vector<FileIdentity>& identities;
  bool met = false;

  // True when the directory of status `st` is to be kept (and notes that one was met).
  bool Holds(const struct stat& st) {
    for (const FileIdentity& identity : identities) {
      if (identity == IdentityOf(st)) {
        met = true;
        return true;
      }
    }
    return false;
  }
};

// Opens the directory `name` relative to `at` for emptying it, never through a link, and gives
// its owner read, write and search permission first when it lacks any of them. -1 on failure,
// also for a directory that `keep` holds, which is left as it is.
int OpenDirectoryForRemoval(int at, const char* name, Keep& keep) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) != 0 || keep.Holds(st)) {
      ::close(fd);
      return -1;
    }
    if ((st.st_mode & kOwnerAll) != kOwnerAll)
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
  if (fstat(pathFd.get(), &st) != 0 || keep.Holds(st))
    return -1;
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", pathFd.get());
  if (chmod(procPath, (st.st_mode & 07777) | kOwnerAll) != 0)
    return -1;
  return openat(pathFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes everything in the open directory `fd` but what `keep` holds; results of single
// removals are not used. False when the directory could not be listed to its end.
bool EmptyDirectory(int fd, Keep& keep) {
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
    const int error = errno;
    closedir(dir);
    if (!complete) {
      errno = error;
      return false;
    }
  }
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      Descriptor child(OpenDirectoryForRemoval(fd, name.c_str(), keep));
      if (child.get() < 0 || !EmptyDirectory(child.get(), keep))
        continue;
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, name.c_str(), 0);  // files, links and every other kind: the entry itself
    }
  }
  return true;
}

// Removes the directory `name` in `at` with everything below it; true when it is gone (errno
// tells why when not, or keep.met that a directory to be kept was in the way).
bool RemoveTreeAt(int at, const char* name, Keep& keep) {
  {
    Descriptor fd(OpenDirectoryForRemoval(at, name, keep));
    if (fd.get() < 0 || !EmptyDirectory(fd.get(), keep))
      return false;
  }
  return !keep.met && unlinkat(at, name, AT_REMOVEDIR) == 0;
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

// 0 when `fd` is a regular file (`st` then holds its status), else the error that tells why not.
int NotRegularFile(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0)
    return errno;
  if (S_ISREG(st.st_mode))
    return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
}

// Opens the regular file `name` in `at` (full path `path`) for reading, never through a link and
// without waiting on a pipe; anything else in its place is refused. `status` receives the file's
// status.
File OpenRegularFileAt(int at, const char* name, const std::string& path, FileStatus& status) {
  int fd = OpenAt(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return File(HostFailure("open", path, errno));
  struct stat st;
  if (const int error = NotRegularFile(fd, st); error != 0) {
    ::close(fd);
    return File(HostFailure("open", path, error));
  }
  FillStatus(st, status);
  return File(fd, path);
}

// The directory above the entry held open by `entry`. A file, or a directory that may not be
// searched, has no ".." to follow: its parent is then found by the path the kernel keeps for it.
File ParentOf(const File& entry) {
  int fd = OpenAt(Fd(entry), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0)
    return File(fd, "..");
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", Fd(entry));
  std::string path;
  if (!ReadLinkAt(AT_FDCWD, procPath, path) || path.empty() || path.front() != '/')
    return File(HostFailure("open", "..", ENOENT));
  const size_t slash = path.rfind('/');
  path.resize(slash == 0 ? 1 : slash);
  fd = OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return File(HostFailure("open", path, errno));
  return File(fd, path);
}

bool IsCopyRangeUnsupported(int error) {
  // Errors that mean "not for these files" rather than a failed read or write.
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == EBADF || error == ETXTBSY || error == EOVERFLOW || error == EPERM;
}

Result SetModifiedAt(int at, const char* name, int64_t seconds, int32_t nanoseconds,
                     const std::string& path) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return Checked(utimensat(at, name, times, AT_SYMLINK_NOFOLLOW) == 0, "set time", path);
}

}  // namespace

FileAttributes FileAttributes::NewFile() {
  return FileAttributes{0666};
}

FileAttributes FileAttributes::OwnerOnly() {
  return FileAttributes{0600};
}

FileAttributes FileAttributes::HiddenFolder() {
  return FileAttributes{0700};
}

FileAttributes FileAttributes::OfDirectory() const {
  return FileAttributes{static_cast<uint16_t>(native & 07777)};
}

FileAttributes FileAttributes::OpenForOwner() const {
  return FileAttributes{static_cast<uint16_t>(native | S_IRWXU)};
}

void File::Close() {
  if (handle_ != kNoHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
  }
}

File PosixFileSystem::Open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  mode_t created = ModeOf(FileAttributes::NewFile());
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
    case OpenMode::CreateShared:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::CreateTruncate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case OpenMode::CreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      created = ModeOf(FileAttributes::OwnerOnly());
      break;
  }
  // Without waiting: a named pipe in the file's place would block the open until somebody
  // opened its other end, and an unattended run would hang on it for ever.
  flags |= O_NONBLOCK;
  int fd = OpenAt(AT_FDCWD, path.c_str(), flags, created);
  if (fd < 0)
    return File(HostFailure("open", path, errno));
  if (mode != OpenMode::CreateExclusive) {
    // Only regular files are opened as files; a directory, pipe or device is refused.
    struct stat st;
    if (const int error = NotRegularFile(fd, st); error != 0) {
      ::close(fd);
      return File(HostFailure("open", path, error));
    }
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd, path);
}

Result PosixFileSystem::Lock(File& file, FileLock lock) {
  int op = (lock == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int result;
  do {
    result = flock(Fd(file), op);
  } while (result != 0 && errno == EINTR);
  return Checked(result == 0, "lock", file.Path());
}

Result PosixFileSystem::Read(File& file, void* buffer, size_t size, size_t& count) {
  ssize_t n;
  do {
    n = ::read(Fd(file), buffer, size);
  } while (n < 0 && errno == EINTR);
  count = n > 0 ? static_cast<size_t>(n) : 0;
  return Checked(n >= 0, "read", file.Path());
}

Result PosixFileSystem::Write(File& file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(Fd(file), p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return HostFailure("write", file.Path(), errno);
    }
    if (n == 0)
      return HostFailure("write", file.Path(), EIO);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Result();
}

Result PosixFileSystem::Seek(File& file, int64_t offset) {
  return Checked(lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) >= 0, "seek", file.Path());
}

Result PosixFileSystem::SeekToEnd(File& file) {
  return Checked(lseek(Fd(file), 0, SEEK_END) >= 0, "seek", file.Path());
}

Result PosixFileSystem::Truncate(File& file, int64_t size) {
  return Checked(ftruncate(Fd(file), static_cast<off_t>(size)) == 0, "truncate", file.Path());
}

Result PosixFileSystem::Status(File& file, FileStatus& status) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0)
    return HostFailure("status", file.Path(), errno);
  FillStatus(st, status);
  return Result();
}

Result PosixFileSystem::SetAttributes(File& file, FileAttributes attributes) {
  return Checked(fchmod(Fd(file), ModeOf(attributes)) == 0, "set attributes", file.Path());
}

Result PosixFileSystem::SetModified(File& file, int64_t seconds, int32_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return Checked(futimens(Fd(file), times) == 0, "set time", file.Path());
}

Result PosixFileSystem::Close(File& file) {
  if (!file.IsOpen())
    return Result();
  // The descriptor is gone after any close(), also one that failed or was interrupted: it is
  // never closed twice. An interruption may have lost the data that was still to be written.
  return Checked(::close(static_cast<int>(file.Release())) == 0, "close", file.Path());
}

Result PosixFileSystem::Flush(File& file) {
  int result;
  do {
    result = fsync(Fd(file));
  } while (result != 0 && errno == EINTR);
  return Checked(result == 0, "flush", file.Path());
}

Result PosixFileSystem::CopyRange(File& from, File& to, size_t size, int64_t& copied) {
  ssize_t n;
  do {
    n = copy_file_range(Fd(from), nullptr, Fd(to), nullptr, size, 0);
  } while (n < 0 && errno == EINTR);
  copied = n >= 0 ? static_cast<int64_t>(n) : kCopyUnsupported;
  if (n >= 0 || IsCopyRangeUnsupported(errno))
    return Result();
  // Which side failed is not told; a full destination is the usual case.
  return HostFailure("copy", errno == ENOSPC || errno == EDQUOT ? to.Path() : from.Path(), errno);
}

Result PosixFileSystem::StatusOf(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return HostFailure("status", path, errno);
  FillStatus(st, status);
  return Result();
}

Result PosixFileSystem::StatusFollowingLinks(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return HostFailure("status", path, errno);
  FillStatus(st, status);
  return Result();
}

Result PosixFileSystem::ReadLink(const std::string& path, std::string& target) {
  return Checked(ReadLinkAt(AT_FDCWD, path.c_str(), target), "read link", path);
}

Result PosixFileSystem::MakeDirectory(const std::string& path) {
  return Checked(::mkdir(path.c_str(), 0777) == 0, "make directory", path);
}

namespace {

// The identities of the entry held open by `entry` (reached by `path`) and of every directory
// above it.
Result ChainFrom(File entry, const std::string& path, std::vector<FileIdentity>& chain) {
  struct stat st;
  if (fstat(Fd(entry), &st) != 0)
    return HostFailure("identify", path, errno);
  chain.push_back(IdentityOf(st));
  // Up through ".." until a directory is its own parent: the root (of this process's view).
  constexpr size_t kDeepest = 65536;
  while (chain.size() < kDeepest) {
    File parent = ParentOf(entry);
    if (!parent.IsOpen())
      return Failure{"identify", path, parent.Why().reason};
    if (fstat(Fd(parent), &st) != 0)
      return HostFailure("identify", path, errno);
    const FileIdentity identity = IdentityOf(st);
    if (identity == chain.back())
      return Result();
    chain.push_back(identity);
    entry = std::move(parent);
  }
  return HostFailure("identify", path, ELOOP);
}

// Opens the directory held by `directory` once more, for reading: what a lock or a flush needs,
// which a bare hold on its place cannot carry. -1 on failure (errno tells why).
int ReopenForReading(Directory& directory) {
  return OpenAt(Fd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DirectoryLockResult LockDescriptor(int fd, const std::string& path, DirectoryLock& lock) {
  File directory(fd, path);
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return errno == EWOULDBLOCK ? DirectoryLockResult::HeldElsewhere
                                : DirectoryLockResult::Unsupported;
  lock = DirectoryLock(std::move(directory));
  return DirectoryLockResult::Locked;
}

// The look at a directory's lock reads the kernel's table of locks, /proc/locks, where a lock
// taken with flock shows as "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
// (major and minor in hex) and a holder waiting for one as "1: -> FLOCK ...". The device there
// is that of the file system's super block, which /proc/self/mountinfo gives for the directory's
// mount; stat may give another (btrfs gives each subvolume a device of its own, while their inode
// numbers repeat on the one super block). Where the table cannot tell, the look says so, and the
// caller decides (a preview then takes the lock and lets it go at once).

// File system types whose flock locks live in this kernel alone, so that every holder shows in its
// table. On a network file system a holder on another machine would not show.
constexpr unsigned long kLocalLockTypes[] = {
    fs_type::kExt4,  fs_type::kXfs,   fs_type::kBtrfs, fs_type::kTmpfs,
    fs_type::kRamfs, fs_type::kF2fs,  fs_type::kZfs,   fs_type::kBcachefs,
    fs_type::kFat,   fs_type::kExfat, fs_type::kNtfs,
};

// How the kernel's table names the lock of a directory.
struct LockKey {
  unsigned major = 0, minor = 0;
  unsigned long long inode = 0;
  bool inodeIsUnique = false;  // no other directory of the file system shows under this key
};

// The words after "name:" on its line in the file `path`; empty when there is no such line.
std::vector<std::string> ProcLine(const std::string& path, const std::string& name) {
  std::ifstream file(path);
  std::vector<std::string> words;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(name + ":")) {
      std::istringstream value(line.substr(name.size() + 1));
      for (std::string word; value >> word;)
        words.push_back(word);
      break;
    }
  }
  return words;
}

// The key of the open directory `fd` in the kernel's table of locks; false when it cannot be told.
bool LockKeyOf(int fd, LockKey& key) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return false;
  const std::string info = "/proc/self/fdinfo/" + std::to_string(fd);
  const std::vector<std::string> mount = ProcLine(info, "mnt_id");
  const std::vector<std::string> inode = ProcLine(info, "ino");  // the kernel's own, where shown
  key.inode = inode.empty() ? st.st_ino : std::strtoull(inode[0].c_str(), nullptr, 10);
  MountEntry entry;
  if (mount.empty() ||
      !FindMount([&](const MountEntry& each) { return each.id == mount[0]; }, entry))
    return false;
  key.major = entry.major;
  key.minor = entry.minor;
  key.inodeIsUnique =
      makedev(key.major, key.minor) == st.st_dev && (inode.empty() || key.inode == st.st_ino);
  return true;
}

// Whether processes outside this one's process namespace may hold locks: the kernel's table shows
// only the locks of processes that this namespace sees. (Nor does it show a lock whose taker has
// ended while a process it handed the handle to keeps it; a run holds its lock in its own process.)
bool HoldersMayBeHidden() {
  return ProcLine("/proc/self/status", "NSpid").size() != 1;  // one number: the first namespace
}

// What the kernel's table tells of the lock with `key`.
DirectoryLockLook LookUpLock(const LockKey& key) {
  std::ifstream table("/proc/locks");
  if (!table)
    return DirectoryLockLook::CannotTell;
  for (std::string line; std::getline(table, line);) {
    // id: [->] kind mode access pid major:minor:inode start end
    std::istringstream fields(line);
    std::string id, kind, mode, access, pid, place;
    if (!(fields >> id >> kind) || kind != "FLOCK")
      continue;  // another kind of lock, or a holder that only waits ("->")
    if (!(fields >> mode >> access >> pid >> place) || (access != "WRITE" && access != "READ"))
      continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
      continue;
    if (major == key.major && minor == key.minor && inode == key.inode) {
      // Either kind of holder keeps an exclusive lock out. Where the number is shared, the holder
      // may have another directory locked.
      return key.inodeIsUnique ? DirectoryLockLook::HeldElsewhere : DirectoryLockLook::CannotTell;
    }
  }
  if (table.bad())
    return DirectoryLockLook::CannotTell;
  return HoldersMayBeHidden() ? DirectoryLockLook::CannotTell : DirectoryLockLook::Free;
}

}  // namespace

Result PosixFileSystem::IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) {
  chain.clear();
  if (path.empty())
    return HostFailure("identify", path, ENOENT);
  const int fd = OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0)
    return HostFailure("identify", path, errno);
  return ChainFrom(File(fd, path), path, chain);
}

Result PosixFileSystem::IdentityChainOf(Directory& directory, std::vector<FileIdentity>& chain) {
  chain.clear();
  const int fd = fcntl(Fd(directory), F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return HostFailure("identify", directory.Path(), errno);
  return ChainFrom(File(fd, directory.Path()), directory.Path(), chain);
}

Result PosixFileSystem::StatusOfDirectory(Directory& directory, FileStatus& status) {
  struct stat st;
  if (fstat(Fd(directory), &st) != 0)
    return HostFailure("status", directory.Path(), errno);
  FillStatus(st, status);
  return Result();
}

DirectoryLockResult PosixFileSystem::LockOpenDirectory(Directory& directory, DirectoryLock& lock) {
  lock.Release();
  const int fd = ReopenForReading(directory);
  if (fd < 0)
    return DirectoryLockResult::Unsupported;
  return LockDescriptor(fd, directory.Path(), lock);
}

DirectoryLockLook PosixFileSystem::LookAtLock(Directory& directory) {
  struct statfs volume;
  if (fstatfs(Fd(directory), &volume) != 0)
    return DirectoryLockLook::CannotTell;
  bool local = false;
  for (unsigned long type : kLocalLockTypes)
    local = local || static_cast<unsigned long>(volume.f_type) == type;
  LockKey key;
  if (!local || !LockKeyOf(Fd(directory), key))
    return DirectoryLockLook::CannotTell;
  return LookUpLock(key);
}

Result PosixFileSystem::RealPathOf(Directory& directory, std::string& path) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", Fd(directory));
  if (!ReadLinkAt(AT_FDCWD, procPath, path))
    return HostFailure("resolve", directory.Path(), errno);
  if (path.empty() || path.front() != '/')
    return HostFailure("resolve", directory.Path(), ENOENT);  // no longer reachable by a path
  return Result();
}

DirectoryLockResult PosixFileSystem::LockDirectory(const std::string& path, DirectoryLock& lock) {
  lock.Release();
  const int fd = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return DirectoryLockResult::Unsupported;
  return LockDescriptor(fd, path, lock);
}

// The directory handles are O_PATH, on which syncfs does not work: the directory is opened again,
// for reading, through its handle.
File PosixFileSystem::OpenVolumeOf(Directory& directory) {
  int fd = OpenAt(Fd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return File(HostFailure("flush", directory.Path(), errno));
  return File(fd, directory.Path());
}

Result PosixFileSystem::FlushVolume(File& volume) {
  return Checked(syncfs(Fd(volume)) == 0, "flush", volume.Path());
}

Result PosixFileSystem::FlushDirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Descriptor fd(OpenAt(AT_FDCWD, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0)
    return HostFailure("flush", directory, errno);
  int result;
  do {
    result = fsync(fd.get());
  } while (result != 0 && errno == EINTR);
  return Checked(result == 0, "flush", directory);
}

// The directory handles hold a place in the tree, not an open listing (O_PATH): they need no
// permission to list the directory, only to reach it, as a path would.
Directory PosixFileSystem::OpenDirectory(const std::string& path) {
  int fd = OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return Directory(HostFailure("open", path, errno));
  return Directory(fd, WithSeparator(path.empty() ? std::string(".") : path));
}

Directory PosixFileSystem::OpenSubdirectory(Directory& parent, const std::string& name) {
  const std::string path = parent.Path() + name + kPathSeparator;
  int fd = OpenAt(Fd(parent), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return Directory(HostFailure("open", path, errno));
  return Directory(fd, path);
}

std::unique_ptr<DirectoryListing> PosixFileSystem::List(Directory& directory) {
  int fd = -1;
  Failure why;
  if (!directory.IsOpen()) {
    why = directory.Why();
  } else {
    fd = OpenAt(Fd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      why = HostFailure("list", directory.Path(), errno);
  }
  return std::make_unique<PosixListing>(fd, directory.Path(), std::move(why));
}

File PosixFileSystem::OpenEntryIn(Directory& directory, const std::string& name,
                                  FileStatus& status) {
  return OpenRegularFileAt(Fd(directory), name.c_str(), directory.Path() + name, status);
}

File PosixFileSystem::CreateIn(Directory& directory, const std::string& name,
                               FileAttributes attributes) {
  const std::string path = directory.Path() + name;
  int fd = OpenAt(Fd(directory), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  ModeOf(attributes));
  if (fd < 0)
    return File(HostFailure("create", path, errno));
  return File(fd, path);
}

Result PosixFileSystem::StatusIn(Directory& directory, const std::string& name,
                                 FileStatus& status) {
  struct stat st;
  if (fstatat(Fd(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return HostFailure("status", directory.Path() + name, errno);
  FillStatus(st, status);
  return Result();
}

Result PosixFileSystem::SetAttributesIn(Directory& directory, const std::string& name,
                                        FileAttributes attributes) {
  return Checked(
      fchmodat(Fd(directory), name.c_str(), ModeOf(attributes), AT_SYMLINK_NOFOLLOW) == 0,
      "set attributes", directory.Path() + name);
}

Result PosixFileSystem::SetModifiedIn(Directory& directory, const std::string& name,
                                      int64_t seconds, int32_t nanoseconds) {
  return SetModifiedAt(Fd(directory), name.c_str(), seconds, nanoseconds, directory.Path() + name);
}

File PosixFileSystem::CreateUnnamedIn(Directory& directory, FileAttributes attributes) {
  int fd = OpenAt(Fd(directory), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, ModeOf(attributes));
  if (fd < 0)
    return File(HostFailure("create", directory.Path(), errno));
  return File(fd, directory.Path());
}

Result PosixFileSystem::LinkUnnamedIn(File& file, Directory& directory, const std::string& name) {
  const std::string path = directory.Path() + name;
  // Linking the open file itself needs a privilege that a plain user lacks; the file's entry in
  // /proc serves everybody.
  static std::atomic<bool> byDescriptorRefused{false};
  if (!byDescriptorRefused.load(std::memory_order_relaxed)) {
    if (linkat(Fd(file), "", Fd(directory), name.c_str(), AT_EMPTY_PATH) == 0)
      return Result();
    if (errno != ENOENT && errno != EPERM)
      return HostFailure("link", path, errno);
    byDescriptorRefused.store(true, std::memory_order_relaxed);
  }
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", Fd(file));
  return Checked(linkat(AT_FDCWD, procPath, Fd(directory), name.c_str(), AT_SYMLINK_FOLLOW) == 0,
                 "link", path);
}

Result PosixFileSystem::RenameIn(Directory& directory, const std::string& from,
                                 const std::string& to, bool replace) {
  const int fd = Fd(directory);
  const std::string path = directory.Path() + to;
  if (replace)
    return Checked(renameat(fd, from.c_str(), fd, to.c_str()) == 0, "rename", path);
  if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
    return Result();
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return HostFailure("rename", path, errno);
  // A file system that cannot refuse to replace in one step: look first.
  struct stat st;
  if (fstatat(fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return HostFailure("rename", path, EEXIST);
  return Checked(renameat(fd, from.c_str(), fd, to.c_str()) == 0, "rename", path);
}

Result PosixFileSystem::HardLinkBetween(Directory& from, const std::string& name, Directory& to,
                                        const std::string& toName) {
  if (linkat(Fd(from), name.c_str(), Fd(to), toName.c_str(), 0) == 0)
    return Result();
  const int error = errno;
  Failure failure = HostFailure("link", to.Path() + toName, error);
  failure.otherVolume = error == EXDEV;
  // FAT and exFAT refuse a second name: EPERM from vfat, EOPNOTSUPP or ENOTSUP elsewhere. A plain
  // refusal of the right to link (protected hard links) is taken the same way: the caller then
  // moves instead, which keeps the file just as well.
  failure.noHardLinks = error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
  return failure;
}

Result PosixFileSystem::MoveBetween(Directory& from, const std::string& name, Directory& to,
                                    const std::string& toName) {
  if (renameat2(Fd(from), name.c_str(), Fd(to), toName.c_str(), RENAME_NOREPLACE) == 0)
    return Result();
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // A file system that cannot refuse to replace in one step: look first.
    struct stat st;
    if (fstatat(Fd(to), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return HostFailure("move", to.Path() + toName, EEXIST);
    if (renameat(Fd(from), name.c_str(), Fd(to), toName.c_str()) == 0)
      return Result();
    error = errno;
  }
  Failure failure = HostFailure("move", from.Path() + name, error);
  failure.otherVolume = error == EXDEV;
  return failure;
}

Result PosixFileSystem::UnlinkIn(Directory& directory, const std::string& name) {
  return Checked(unlinkat(Fd(directory), name.c_str(), 0) == 0, "remove", directory.Path() + name);
}

Result PosixFileSystem::MakeDirectoryIn(Directory& directory, const std::string& name) {
  return Checked(mkdirat(Fd(directory), name.c_str(), S_IRWXU) == 0, "make directory",
                 directory.Path() + name);
}

Result PosixFileSystem::RemoveTreeIn(Directory& directory, const std::string& name,
                                     const std::vector<FileIdentity>& keep) {
  const std::string path = directory.Path() + name + kPathSeparator;
  Keep kept{keep};
  if (RemoveTreeAt(Fd(directory), name.c_str(), kept))
    return Result();
  if (kept.met)
    return Failure{"remove", path, kKeptReason, false};
  return HostFailure("remove", path, errno);
}

Result PosixFileSystem::MakeLinkIn(const std::string& target, Directory& directory,
                                   const std::string& name) {
  return Checked(symlinkat(target.c_str(), Fd(directory), name.c_str()) == 0, "make link",
                 directory.Path() + name);
}

Result PosixFileSystem::ReadLinkIn(Directory& directory, const std::string& name,
                                   std::string& target) {
  return Checked(ReadLinkAt(Fd(directory), name.c_str(), target), "read link",
                 directory.Path() + name);
}

FileSystem& HostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace platform
