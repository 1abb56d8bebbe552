// The file system as the program sees it: files, directories and the few operations the job
// store, the logs and the engine need, the same on every host. Every call goes through the
// FileSystem object returned by Fs(), so tests can wrap the real one and make single operations
// fail. Each host has a backend of its own (file_system_posix.cpp); handles and attributes are the
// host's own values, which only the backend reads.
//
// Inside a job's trees an entry is always reached by its name in an open Directory, never by a
// path: a link that has taken a directory's place is never followed. Paths are for what lies
// outside the trees (the job file, the logs, a job's base directories).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Why an operation failed.
struct Failure {
  std::string operation;     // what was tried: "open", "read", "rename", ...
  std::string path;          // the full path of the entry it was tried on
  std::string reason;        // the host's error text, as "Permission denied"
  bool nameTaken = false;    // the name that was to be made or given exists
  bool otherVolume = false;  // a link or move that would cross from one mount to another
  bool noHardLinks = false;  // the file system keeps no hard links (FAT, exFAT)
};

// The outcome of an operation: true when it succeeded, else Why() tells why.
class [[nodiscard]] Result {
 public:
  Result() = default;  // success
  Result(Failure failure) : failure_(std::make_shared<const Failure>(std::move(failure))) {}

  explicit operator bool() const { return failure_ == nullptr; }
  // The failure; empty fields after a success.
  const Failure& Why() const;
  // Failed because the name to be made or given exists.
  bool NameTaken() const { return failure_ != nullptr && failure_->nameTaken; }
  // Failed because it would have crossed from one mount to another.
  bool OtherVolume() const { return failure_ != nullptr && failure_->otherVolume; }
  // Failed because the file system keeps no hard links.
  bool NoHardLinks() const { return failure_ != nullptr && failure_->noHardLinks; }

 private:
  std::shared_ptr<const Failure> failure_;
};

// The host's handle of an open file or directory: wide enough for a descriptor or a HANDLE. Only
// a backend reads it.
using NativeHandle = intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// An open file, or the failure to open one. Closes itself; movable, not copyable.
class File {
 public:
  File() = default;
  File(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  explicit File(Failure failure) : opened_(std::move(failure)) {}
  ~File() { Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ != kNoHandle; }
  // Why the file is not open (empty fields when it is, or was closed).
  const Failure& Why() const { return opened_.Why(); }
  // The full path the file was opened by (for messages).
  const std::string& Path() const { return path_; }
  NativeHandle Handle() const { return handle_; }  // for backends
  void Close();  // unchecked; FileSystem::Close tells whether the file was closed cleanly
  // Gives up the handle without closing it; the File is no longer open.
  NativeHandle Release() {
    NativeHandle handle = handle_;
    handle_ = kNoHandle;
    return handle;
  }

 private:
  NativeHandle handle_ = kNoHandle;
  std::string path_;
  Result opened_;
};

// An open directory through which the entries in it are reached by name: no walk along a path,
// and never through a link that has taken the directory's place. Closes itself; movable.
class Directory {
 public:
  Directory() = default;
  Directory(NativeHandle handle, std::string path)
      : handle_(handle, path), path_(std::move(path)) {}
  explicit Directory(Failure failure) : handle_(std::move(failure)) {}

  bool IsOpen() const { return handle_.IsOpen(); }
  const Failure& Why() const { return handle_.Why(); }
  NativeHandle Handle() const { return handle_.Handle(); }  // for backends
  // The full path the directory was reached by, ending in the separator; a name in it is
  // Path() + name (for messages and for the hooks of a wrapping file system).
  const std::string& Path() const { return path_; }
  void Close() { handle_.Close(); }

 private:
  File handle_;  // the host's handle of the directory, closed with it
  std::string path_;
};

enum class EntryKind : int32_t { File = 1, Directory = 2, Link = 3, Other = 4 };

// Which file an entry is, whatever path reached it: entries with equal identities are one and the
// same file or directory (a hard link, a second path through a link or "..", a bind mount).
struct FileIdentity {
  uint64_t volume = 0;  // the file system holding it
  uint64_t file = 0;    // the file within that file system
  bool operator==(const FileIdentity&) const = default;
};

// A file's attributes as the host keeps them (permission bits here, attribute flags on Windows).
// Callers copy them from one entry to another and compare them; only a backend reads them.
struct FileAttributes {
  uint16_t native = 0;  // every bit a host keeps fits: a tree node holds it in two bytes
  bool operator==(const FileAttributes&) const = default;

  // What a new file gets when nothing else is asked for (here 0666, less the umask).
  static FileAttributes NewFile();
  // A file that only its owner may open, until its own attributes are copied onto it.
  static FileAttributes OwnerOnly();
  // A folder of the program's own that nobody else may open and that a listing does not show
  // (here only its owner's bits, a name with a dot hiding it; on Windows the hidden flag).
  static FileAttributes HiddenFolder();

  // What a mirrored directory takes over from its source directory's attributes: here every
  // permission bit; on Windows the hidden and system flags.
  FileAttributes OfDirectory() const;
  // These attributes, with whatever more the owner needs to make, replace and remove entries in
  // a directory (here read, write and search for the owner; on Windows nothing more): what a
  // directory holds while a run writes into it. Never more open for anybody else.
  FileAttributes OpenForOwner() const;
};

struct FileStatus {
  EntryKind kind = EntryKind::Other;
  int64_t size = 0;             // bytes; 0 for directories
  int64_t modifiedSeconds = 0;  // last modification, UTC seconds since 1970-01-01
  int32_t modifiedNanoseconds = 0;
  FileAttributes attributes;
  FileIdentity identity;
  // Last change of the entry's content or metadata (on Windows its change or last-write time):
  // moves with every write, truncation or time stamp, also one that puts the old date back.
  int64_t changedSeconds = 0;
  int32_t changedNanoseconds = 0;
};

struct DirectoryEntry {
  std::string name;
  FileStatus status;  // of the entry itself; links are not followed
};

enum class ListResult { Entry, End, Failed };

// An open directory listing; yields every entry but "." and "..", in the file system's order.
class DirectoryListing {
 public:
  virtual ~DirectoryListing() = default;
  // Entry: `entry` holds the next entry. End: no more entries. Failed: the listing could not be
  // opened or broke off; Why() tells why.
  virtual ListResult Next(DirectoryEntry& entry) = 0;
  virtual const Failure& Why() const = 0;
};

enum class OpenMode {
  Read,             // existing file, read only
  ReadWrite,        // existing file, read and write
  WriteOnly,        // existing file, write only
  Create,           // read and write; created when missing, kept when present
  CreateShared,     // as Create, and others may open it to write as well (writers take turns
                    // under a lock on it)
  CreateTruncate,   // read and write; created when missing, emptied when present
  CreateExclusive,  // write only; fails when the name exists; made as FileAttributes::OwnerOnly
};

enum class FileLock { Shared, Exclusive };

// An exclusive lock on a directory itself, held until released or destroyed. Movable.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  explicit DirectoryLock(File handle) : handle_(std::move(handle)) {}

  void Release() { handle_.Close(); }

 private:
  File handle_;  // the open directory that carries the lock
};

enum class DirectoryLockResult {
  Locked,
  HeldElsewhere,  // another holder has it locked
  Unsupported,    // it cannot be locked here (a file system without locks): go on without
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Open files. Created files get FileAttributes::NewFile(). Only regular files open.
  virtual File Open(const std::string& path, OpenMode mode) = 0;
  // Takes an advisory lock without waiting; fails when another holder's lock conflicts.
  virtual Result Lock(File& file, FileLock lock) = 0;
  // `count` receives the bytes read (0 at the end).
  virtual Result Read(File& file, void* buffer, size_t size, size_t& count) = 0;
  // Writes all bytes (a short write counts as a failure).
  virtual Result Write(File& file, const void* data, size_t size) = 0;
  virtual Result Seek(File& file, int64_t offset) = 0;
  virtual Result SeekToEnd(File& file) = 0;
  virtual Result Truncate(File& file, int64_t size) = 0;
  virtual Result Status(File& file, FileStatus& status) = 0;
  virtual Result SetAttributes(File& file, FileAttributes attributes) = 0;
  virtual Result SetModified(File& file, int64_t seconds, int32_t nanoseconds) = 0;
  // Closes the file; fails when the host reports that written data may not have reached the
  // file. The File is closed either way.
  virtual Result Close(File& file) = 0;
  // Writes the file's data and metadata to its storage and waits for it.
  virtual Result Flush(File& file) = 0;
  // Copies up to `size` bytes from the current positions in kernel space; `copied` receives the
  // bytes copied (0 at the end of `from`), or kCopyUnsupported when the host cannot do it for
  // these files (nothing was copied, the caller falls back to Read and Write). Fails on a read or
  // write error.
  static constexpr int64_t kCopyUnsupported = -1;
  virtual Result CopyRange(File& from, File& to, size_t size, int64_t& copied) = 0;

  // Paths, for what lies outside the trees.
  virtual Result StatusOf(const std::string& path, FileStatus& status) = 0;  // links not followed
  virtual Result StatusFollowingLinks(const std::string& path, FileStatus& status) = 0;
  virtual Result ReadLink(const std::string& path, std::string& target) = 0;
  virtual Result MakeDirectory(const std::string& path) = 0;  // a new directory's attributes
  // The identities of the entry at `path` (links followed) and of every directory above it, the
  // entry's own first and the root's last. Fails when the entry cannot be reached or the way up
  // breaks off; `chain` then holds what was found.
  virtual Result IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) = 0;
  // Takes an exclusive lock on the directory `path` itself (not on a file in it) without waiting;
  // with Locked, `lock` holds it.
  virtual DirectoryLockResult LockDirectory(const std::string& path, DirectoryLock& lock) = 0;
  // A handle on the volume that holds the open directory: its Status tells which volume it is
  // (identity.volume), and FlushVolume writes that volume to its storage.
  virtual File OpenVolumeOf(Directory& directory) = 0;
  // Writes everything of the volume of `volume` (from OpenVolumeOf) to its storage and waits for
  // it: one call after many files instead of a flush per file.
  virtual Result FlushVolume(File& volume) = 0;
  // Writes the entries of the directory that holds `path` (its names, a rename in it) to storage.
  virtual Result FlushDirectoryOf(const std::string& path) = 0;
  // Opens a directory for working in it: `path` is followed as given (a job's base directory is
  // the user's own choice). Needs no permission to list it.
  virtual Directory OpenDirectory(const std::string& path) = 0;

  // The open directory itself, whatever its path has come to mean since it was opened: a job's
  // base directories are opened once and then only reached through their handles.
  virtual Result StatusOfDirectory(Directory& directory, FileStatus& status) = 0;
  // As IdentityChain, from the open directory up through "..".
  virtual Result IdentityChainOf(Directory& directory, std::vector<FileIdentity>& chain) = 0;
  // As LockDirectory, on the open directory.
  virtual DirectoryLockResult LockOpenDirectory(Directory& directory, DirectoryLock& lock) = 0;
  // The full path by which the host now reaches the open directory, with every link resolved
  // (its spelling as the host keeps it, which on a file system that ignores case may differ from
  // the entries' own).
  virtual Result RealPathOf(Directory& directory, std::string& path) = 0;

  // Entries by name within an open directory. A name is one entry's name: no separator in it or
  // at its end. None of these follows a link in the entry's place.
  // The subdirectory `name`; fails when the entry is not a directory (a link is not).
  virtual Directory OpenSubdirectory(Directory& parent, const std::string& name) = 0;
  // The listing of the directory; one that cannot be opened fails at its first Next.
  virtual std::unique_ptr<DirectoryListing> List(Directory& directory) = 0;
  // Opens an existing entry for reading without waiting on a fifo or a device: only a regular
  // file opens. `status` receives the status of the file opened.
  virtual File OpenEntryIn(Directory& directory, const std::string& name, FileStatus& status) = 0;
  // Creates a file for writing with `attributes`; fails (NameTaken) when the name exists.
  virtual File CreateIn(Directory& directory, const std::string& name,
                        FileAttributes attributes) = 0;
  virtual Result StatusIn(Directory& directory, const std::string& name, FileStatus& status) = 0;
  // Set the attributes or the modification time of the entry itself: a link in its place is
  // never followed (a link's attributes are refused, its own time is the one set).
  virtual Result SetAttributesIn(Directory& directory, const std::string& name,
                                 FileAttributes attributes) = 0;
  virtual Result SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                               int32_t nanoseconds) = 0;
  // Creates a file without a name in the directory, for writing, with `attributes`. It vanishes
  // when closed unless LinkUnnamedIn gave it a name first. Not open when the file system cannot
  // make such a file (the caller then takes a named one).
  virtual File CreateUnnamedIn(Directory& directory, FileAttributes attributes) = 0;
  // Gives the file made by CreateUnnamedIn in this directory the name `name`; NameTaken when the
  // name exists.
  virtual Result LinkUnnamedIn(File& file, Directory& directory, const std::string& name) = 0;
  // Renames `from` to `to` within the directory. With `replace` an existing `to` is replaced in
  // one step; without it, an existing `to` fails with NameTaken and stays as it is.
  virtual Result RenameIn(Directory& directory, const std::string& from, const std::string& to,
                          bool replace) = 0;
  // Removes a non-directory entry.
  virtual Result UnlinkIn(Directory& directory, const std::string& name) = 0;
  // Makes a directory that only its owner may open (on Windows: without attribute flags), until
  // its own attributes are set.
  virtual Result MakeDirectoryIn(Directory& directory, const std::string& name) = 0;
  // Removes the subdirectory `name` with everything below it. Each directory is made readable,
  // writable and searchable for its owner before it is emptied; links are removed, never
  // followed, and a `name` that is a link is not removed. A directory whose identity is in
  // `keep` (reached, say, through a second mount) is neither entered, changed nor removed, and
  // the removal then fails with kKeptReason. Succeeds when the directory is gone.
  virtual Result RemoveTreeIn(Directory& directory, const std::string& name,
                              const std::vector<FileIdentity>& keep) = 0;
  // Entries from one open directory into another, on one mount; neither replaces what is there
  // (NameTaken), and neither follows a link in the entry's place. Across two mounts they fail
  // with OtherVolume, whatever the two file systems are.
  // Gives the file `name` of `from` a second name `toName` in `to` (a hard link); NoHardLinks
  // where the file system has none.
  virtual Result HardLinkBetween(Directory& from, const std::string& name, Directory& to,
                                 const std::string& toName) = 0;
  // Moves the entry `name` of `from`, a directory with everything in it, to `toName` in `to`.
  virtual Result MoveBetween(Directory& from, const std::string& name, Directory& to,
                             const std::string& toName) = 0;
  virtual Result MakeLinkIn(const std::string& target, Directory& directory,
                            const std::string& name) = 0;
  virtual Result ReadLinkIn(Directory& directory, const std::string& name, std::string& target) = 0;
};

// Why RemoveTreeIn left a directory: one that was to be kept lies in it, or it is one.
inline constexpr const char* kKeptReason = "Quelle oder Ziel des Auftrags liegt darin.";

// The host's own file system (each host's backend defines it).
FileSystem& HostFileSystem();
// The file system in use: the host's own unless a test installed another.
FileSystem& Fs();
// Installs `fs` (not owned) for every later Fs() call; nullptr restores the host's own.
void SetFileSystem(FileSystem* fs);

// Locks `file` as FileSystem::Lock does, and while another holder has it, tries again every few
// milliseconds for at most `milliseconds`. The last try's outcome.
Result LockWaiting(FileSystem& fs, File& file, FileLock lock, int32_t milliseconds);

}  // namespace platform
