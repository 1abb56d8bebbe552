// The Windows backend of the file system: handles, attribute flags, the wide Win32 API for paths
// and the native calls inside open directories (platform/nt_file_win32.h).
#pragma once

#include "platform/file_system.h"

namespace platform {

// Overrides FileSystem's operations in two styles: ones that take a path string, and ones that
// take an open Directory plus a name inside it; most return a Result and pass data back through
// reference parameters.
class Win32FileSystem : public FileSystem {
 public:
  File Open(const std::string& path, OpenMode mode) override;
  Result Lock(File& file, FileLock lock) override;
  // The number of bytes read comes back through count, apart from the Result.
  Result Read(File& file, void* buffer, size_t size, size_t& count) override;
  Result Write(File& file, const void* data, size_t size) override;
  Result Seek(File& file, int64_t offset) override;
  Result SeekToEnd(File& file) override;
  Result Truncate(File& file, int64_t size) override;
  Result Status(File& file, FileStatus& status) override;
  Result SetAttributes(File& file, FileAttributes attributes) override;
  // The modification time is split into whole seconds and a separate nanosecond part.
  Result SetModified(File& file, int64_t seconds, int32_t nanoseconds) override;
  Result Close(File& file) override;
  Result Flush(File& file) override;
  // The amount copied is reported through copied as a 64-bit value, apart from the requested size.
  Result CopyRange(File& from, File& to, size_t size, int64_t& copied) override;
  Result StatusOf(const std::string& path, FileStatus& status) override;
  Result StatusFollowingLinks(const std::string& path, FileStatus& status) override;
  Result ReadLink(const std::string& path, std::string& target) override;
  Result MakeDirectory(const std::string& path) override;
  Result IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) override;
  // Locks a directory by its path; LockOpenDirectory does the same for a Directory that is already
  // open, and both return DirectoryLockResult rather than Result.
  DirectoryLockResult LockDirectory(const std::string& path, DirectoryLock& lock) override;
  // The File returned here is the kind of handle that FlushVolume takes as its volume parameter.
  File OpenVolumeOf(Directory& directory) override;
  Result FlushVolume(File& volume) override;
  Result FlushDirectoryOf(const std::string& path) override;
  Directory OpenDirectory(const std::string& path) override;
  Result StatusOfDirectory(Directory& directory, FileStatus& status) override;
  Result IdentityChainOf(Directory& directory, std::vector<FileIdentity>& chain) override;
  DirectoryLockResult LockOpenDirectory(Directory& directory, DirectoryLock& lock) override;
  DirectoryLockLook LookAtLock(Directory& directory) override;
  Result RealPathOf(Directory& directory, std::string& path) override;
  Directory OpenSubdirectory(Directory& parent, const std::string& name) override;
  std::unique_ptr<DirectoryListing> List(Directory& directory) override;
  File OpenEntryIn(Directory& directory, const std::string& name, FileStatus& status) override;
  File CreateIn(Directory& directory, const std::string& name, FileAttributes attributes) override;
  Result StatusIn(Directory& directory, const std::string& name, FileStatus& status) override;
  Result SetAttributesIn(Directory& directory, const std::string& name,
                         FileAttributes attributes) override;
  Result SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                       int32_t nanoseconds) override;
  // The File returned has no name given, so a name is attached only through LinkUnnamedIn, which
  // takes the file, a directory and a name.
  File CreateUnnamedIn(Directory& directory, FileAttributes attributes) override;
  Result LinkUnnamedIn(File& file, Directory& directory, const std::string& name) override;
  Result RenameIn(Directory& directory, const std::string& from, const std::string& to,
                  bool replace) override;
  Result UnlinkIn(Directory& directory, const std::string& name) override;
  Result HardLinkBetween(Directory& from, const std::string& name, Directory& to,
                         const std::string& toName) override;
  Result MoveBetween(Directory& from, const std::string& name, Directory& to,
                     const std::string& toName) override;
  Result MakeDirectoryIn(Directory& directory, const std::string& name) override;
  Result RemoveTreeIn(Directory& directory, const std::string& name,
                      const std::vector<FileIdentity>& keep) override;
  // The link's target comes first and the new name last, while ReadLinkIn returns the target
  // through its last parameter.
  Result MakeLinkIn(const std::string& target, Directory& directory,
                    const std::string& name) override;
  Result ReadLinkIn(Directory& directory, const std::string& name, std::string& target) override;
};

}  // namespace platform
