// The POSIX backend of the file system: descriptors, mode bits and the *at() calls.
#pragma once

#include "platform/file_system.h"

namespace platform {

// Each member overrides a virtual of FileSystem, so its signature must stay the same as the
// base's; a mismatch stops the build instead of adding an overload.
class PosixFileSystem : public FileSystem {
 public:
  // 0666 is an octal literal (438 in decimal): read and write for owner, group and others. A
  // default argument on a virtual comes from the static type at the call, so a call made through a
  // FileSystem reference uses the base's default, not this one.
  File Open(const std::string& path, OpenMode mode, uint32_t permissions = 0666) override;
  bool Lock(File& file, FileLock lock) override;
  int64_t Read(File& file, void* buffer, size_t size) override;
  bool Write(File& file, const void* data, size_t size) override;
  bool Seek(File& file, int64_t offset) override;
  bool SeekToEnd(File& file) override;
  bool Truncate(File& file, int64_t size) override;
  bool Status(File& file, FileStatus& status) override;
  bool SetPermissions(File& file, uint32_t permissions) override;
  // The time is given as whole seconds plus a separate nanosecond part, as in the seconds and
  // nanoseconds fields of FileStatus.
  bool SetModified(File& file, int64_t seconds, int32_t nanoseconds) override;
  bool Close(File& file) override;
  bool Flush(File& file) override;
  int64_t CopyRange(File& from, File& to, size_t size) override;
  File OpenEntry(const std::string& path) override;
  bool StatusOf(const std::string& path, FileStatus& status) override;
  bool StatusFollowingLinks(const std::string& path, FileStatus& status) override;
  std::unique_ptr<DirectoryListing> List(const std::string& directory) override;
  std::unique_ptr<DirectoryListing> ListSubdirectory(DirectoryListing& parent,
                                                     const std::string& name,
                                                     const std::string& path) override;
  bool UnlinkListed(DirectoryListing& listing, const std::string& name,
                    const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Unlink(const std::string& path) override;
  bool MakeDirectory(const std::string& path) override;
  bool RemoveTree(const std::string& path) override;
  // Takes the time in the same seconds and nanoseconds form as SetModified, but names the entry by
  // path instead of an open File.
  bool SetModifiedOf(const std::string& path, int64_t seconds, int32_t nanoseconds) override;
  bool ReadLink(const std::string& path, std::string& target) override;
  bool IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) override;
  DirectoryLockResult LockDirectory(const std::string& path, DirectoryLock& lock) override;
  bool FlushVolume(const std::string& path) override;
  bool FlushDirectoryOf(const std::string& path) override;
  Directory OpenDirectory(const std::string& path) override;
  Directory OpenSubdirectory(Directory& parent, const std::string& name) override;
  File OpenEntryIn(Directory& directory, const std::string& name, FileStatus& status) override;
  File CreateIn(Directory& directory, const std::string& name, uint32_t permissions) override;
  bool StatusIn(Directory& directory, const std::string& name, FileStatus& status) override;
  bool SetPermissionsIn(Directory& directory, const std::string& name,
                        uint32_t permissions) override;
  bool SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                     int32_t nanoseconds) override;
  File CreateUnnamedIn(Directory& directory, uint32_t permissions) override;
  NameResult LinkUnnamedIn(File& file, Directory& directory, const std::string& name) override;
  NameResult RenameIn(Directory& directory, const std::string& from, const std::string& to,
                      bool replace) override;
  bool UnlinkIn(Directory& directory, const std::string& name) override;
  bool MakeDirectoryIn(Directory& directory, const std::string& name) override;
  bool RemoveTreeIn(Directory& directory, const std::string& name) override;
  bool MakeLinkIn(const std::string& target, Directory& directory,
                  const std::string& name) override;
  bool ReadLinkIn(Directory& directory, const std::string& name, std::string& target) override;
};

}  // namespace platform
