// The file system as the program sees it: files, directory listings and the few operations the
// job store, the logs and the engine need. Every call goes through the FileSystem object returned
// by Fs(), so tests can wrap the real one and make single operations fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An open file. Closes itself; movable, not copyable.
class File {
 public:
  File() = default;
  explicit File(int handle) : handle_(handle) {}
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ >= 0; }
  int Handle() const { return handle_; }
  void Close();  // unchecked; FileSystem::Close tells whether the file was closed cleanly
  // Gives up the handle without closing it; the File is no longer open.
  int Release() {
    int handle = handle_;
    handle_ = -1;
    return handle;
  }

 private:
  int handle_ = -1;
};

// An open directory through which the entries in it are reached by name: no walk along a path,
// and never through a link that has taken the directory's place. Closes itself; movable.
class Directory {
 public:
  Directory() = default;
  Directory(int handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  bool IsOpen() const { return handle_.IsOpen(); }
  int Handle() const { return handle_.Handle(); }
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

struct FileStatus {
  EntryKind kind = EntryKind::Other;
  int64_t size = 0;             // bytes; 0 for directories
  int64_t modifiedSeconds = 0;  // last modification, UTC seconds since 1970-01-01
  int32_t modifiedNanoseconds = 0;
  uint32_t permissions = 0;  // the mode's permission bits (07777)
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
  // Entry: `entry` holds the next entry. End: no more entries. Failed: the listing broke off.
  virtual ListResult Next(DirectoryEntry& entry) = 0;
  // The host's handle of the open directory, through which its subdirectories are opened
  // relative to it; -1 when there is none (a listing made by a wrapper, for example).
  virtual int Handle() const { return -1; }
};

enum class OpenMode {
  Read,             // existing file, read only
  ReadWrite,        // existing file, read and write
  WriteOnly,        // existing file, write only
  Create,           // read and write; created when missing, kept when present
  CreateTruncate,   // read and write; created when missing, emptied when present
  CreateExclusive,  // write only; fails when the name exists
};

enum class FileLock { Shared, Exclusive };

// An exclusive lock on a directory itself, held until released or destroyed. Movable.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  explicit DirectoryLock(File handle) : handle_(std::move(handle)) {}

  bool IsHeld() const { return handle_.IsOpen(); }
  void Release() { handle_.Close(); }

 private:
  File handle_;  // the open directory that carries the lock
};

enum class DirectoryLockResult {
  Locked,
  HeldElsewhere,  // another holder has it locked
  Unsupported,    // it cannot be locked here (a file system without locks): go on without
};

// The result of giving an entry a name that may be taken.
enum class NameResult {
  Done,
  Taken,  // the name exists (and was not to be replaced): nothing was changed
  Failed,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Files. A failed open gives a File that is not open.
  virtual File Open(const std::string& path, OpenMode mode, uint32_t permissions = 0666) = 0;
  // Takes an advisory lock without waiting; false when another holder's lock conflicts.
  virtual bool Lock(File& file, FileLock lock) = 0;
  // Bytes read (0 at the end), or -1 on error.
  virtual int64_t Read(File& file, void* buffer, size_t size) = 0;
  // Writes all bytes; false on error (a short write counts as an error).
  virtual bool Write(File& file, const void* data, size_t size) = 0;
  virtual bool Seek(File& file, int64_t offset) = 0;
  virtual bool SeekToEnd(File& file) = 0;
  virtual bool Truncate(File& file, int64_t size) = 0;
  virtual bool Status(File& file, FileStatus& status) = 0;
  virtual bool SetPermissions(File& file, uint32_t permissions) = 0;
  virtual bool SetModified(File& file, int64_t seconds, int32_t nanoseconds) = 0;
  // Closes the file; false when the host reports that written data may not have reached the
  // file. The File is closed either way.
  virtual bool Close(File& file) = 0;
  // Writes the file's data and metadata to its storage and waits for it.
  virtual bool Flush(File& file) = 0;
  // Copies up to `size` bytes from the current positions in kernel space. Bytes copied (0 at the
  // end of `from`); kCopyUnsupported when the host cannot do it for these files (nothing was
  // copied, the caller falls back to Read and Write); kCopyFailed on a read or write error.
  static constexpr int64_t kCopyUnsupported = -1;
  static constexpr int64_t kCopyFailed = -2;
  virtual int64_t CopyRange(File& from, File& to, size_t size) = 0;
  // Opens an existing entry for reading without following a link and without waiting on a fifo
  // or a device: only a regular file opens.
  virtual File OpenEntry(const std::string& path) = 0;

  // Paths.
  virtual bool StatusOf(const std::string& path, FileStatus& status) = 0;  // does not follow links
  virtual bool StatusFollowingLinks(const std::string& path, FileStatus& status) = 0;
  virtual std::unique_ptr<DirectoryListing> List(const std::string& directory) = 0;  // null: failed
  // Lists the subdirectory `name` of the directory that `parent` lists, opened relative to it and
  // never through a link (an entry that has become a link fails). `path` is the subdirectory's
  // full path: it is listed by that path when `parent` has no handle. Null: failed.
  virtual std::unique_ptr<DirectoryListing> ListSubdirectory(DirectoryListing& parent,
                                                             const std::string& name,
                                                             const std::string& path) = 0;
  // Removes the non-directory entry `name` of the directory that `listing` lists, relative to it,
  // so never through a link that has taken the directory's place; by its full path `path` when
  // `listing` has no handle.
  virtual bool UnlinkListed(DirectoryListing& listing, const std::string& name,
                            const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Unlink(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path) = 0;  // mode 0777, the umask applies
  // Removes the directory `path` with everything below it. Each directory is made readable,
  // writable and searchable for its owner before it is emptied; links are removed, never
  // followed, and a `path` that is a link is not removed. True when the directory is gone.
  virtual bool RemoveTree(const std::string& path) = 0;
  virtual bool SetModifiedOf(const std::string& path, int64_t seconds, int32_t nanoseconds) = 0;
  virtual bool ReadLink(const std::string& path, std::string& target) = 0;
  // The identities of the entry at `path` (links followed) and of every directory above it, the
  // entry's own first and the root's last. False when the entry cannot be reached or the way up
  // breaks off; `chain` then holds what was found.
  virtual bool IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) = 0;
  // Takes an exclusive lock on the directory `path` itself (not on a file in it) without waiting;
  // with Locked, `lock` holds it.
  virtual DirectoryLockResult LockDirectory(const std::string& path, DirectoryLock& lock) = 0;
  // Writes everything of the volume that holds the directory `path` to its storage and waits
  // for it: one call after many files instead of a flush per file.
  virtual bool FlushVolume(const std::string& path) = 0;
  // Writes the entries of the directory that holds `path` (its names, a rename in it) to storage.
  virtual bool FlushDirectoryOf(const std::string& path) = 0;

  // Entries by name within an open directory. A name is one entry's name: no separator in it or
  // at its end. None of these follows a link in the entry's place.
  // Opens a directory for working in it: `path` is followed as given (a job's base directory is
  // the user's own choice). Needs no permission to list it.
  virtual Directory OpenDirectory(const std::string& path) = 0;
  // The subdirectory `name` of `parent`; fails when the entry is not a directory (a link is not).
  virtual Directory OpenSubdirectory(Directory& parent, const std::string& name) = 0;
  // As OpenEntry; `status` receives the status of the file opened.
  virtual File OpenEntryIn(Directory& directory, const std::string& name, FileStatus& status) = 0;
  // Creates a file for writing with these permission bits (the umask applies); fails when the
  // name exists.
  virtual File CreateIn(Directory& directory, const std::string& name, uint32_t permissions) = 0;
  virtual bool StatusIn(Directory& directory, const std::string& name, FileStatus& status) = 0;
  // Set the permission bits or the modification time of the entry itself: a link in its place is
  // never followed (a link's permissions are refused, its own time is the one set).
  virtual bool SetPermissionsIn(Directory& directory, const std::string& name,
                                uint32_t permissions) = 0;
  virtual bool SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                             int32_t nanoseconds) = 0;
  // Creates a file without a name in the directory, for writing, with these permission bits (the
  // umask applies). It vanishes when closed unless LinkUnnamedIn gave it a name first. Not open
  // when the file system cannot make such a file (the caller then takes a named one).
  virtual File CreateUnnamedIn(Directory& directory, uint32_t permissions) = 0;
  // Gives the file made by CreateUnnamedIn in this directory the name `name`; Taken when the name
  // exists.
  virtual NameResult LinkUnnamedIn(File& file, Directory& directory, const std::string& name) = 0;
  // Renames `from` to `to` within the directory. With `replace` an existing `to` is replaced in
  // one step; without it, an existing `to` gives Taken and stays as it is.
  virtual NameResult RenameIn(Directory& directory, const std::string& from, const std::string& to,
                              bool replace) = 0;
  // Removes a non-directory entry.
  virtual bool UnlinkIn(Directory& directory, const std::string& name) = 0;
  virtual bool MakeDirectoryIn(Directory& directory, const std::string& name) = 0;  // mode 0777
  // As RemoveTree, for the subdirectory `name`.
  virtual bool RemoveTreeIn(Directory& directory, const std::string& name) = 0;
  virtual bool MakeLinkIn(const std::string& target, Directory& directory,
                          const std::string& name) = 0;
  virtual bool ReadLinkIn(Directory& directory, const std::string& name, std::string& target) = 0;
};

// The host's own file system (each host's backend defines it).
FileSystem& HostFileSystem();
// The file system in use: the host's own unless a test installed another.
FileSystem& Fs();
// Installs `fs` (not owned) for every later Fs() call; nullptr restores the host's own.
void SetFileSystem(FileSystem* fs);

}  // namespace platform
