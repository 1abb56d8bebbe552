// A file system that reads through another and refuses every write: each operation that would
// make, change, move, remove or flush anything fails with `kReadOnlyReason` and touches nothing.
// Reads, listings, status queries and locks go to the file system beneath.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// The reason carried by every refusal in read_only_file_system.cpp. As an inline constexpr pointer
// it is a single definition shared by all translation units.
inline constexpr const char* kReadOnlyReason = "In einer Vorschau wird nichts geschrieben.";

// Methods defined inline here forward unchanged to `inner_`. Methods only declared here are
// defined in the .cpp file and refuse. Being final, no subclass can override a refusal back into a
// write.
class ReadOnlyFileSystem final : public FileSystem {
 public:
  // Holds only a reference and takes no ownership, so `inner` must outlive this object.
  explicit ReadOnlyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Open is the one forwarding method that checks its argument: a non-Read mode is refused, and a
  // Read open goes through.
  File Open(const std::string& path, OpenMode mode) override;
  Result Lock(File& file, FileLock lock) override { return inner_.Lock(file, lock); }
  Result Read(File& file, void* buffer, size_t size, size_t& count) override {
    return inner_.Read(file, buffer, size, count);
  }
  Result Write(File& file, const void* data, size_t size) override;
  Result Seek(File& file, int64_t offset) override { return inner_.Seek(file, offset); }
  Result SeekToEnd(File& file) override { return inner_.SeekToEnd(file); }
  Result Truncate(File& file, int64_t size) override;
  Result Status(File& file, FileStatus& status) override { return inner_.Status(file, status); }
  Result SetAttributes(File& file, FileAttributes attributes) override;
  Result SetModified(File& file, int64_t seconds, int32_t nanoseconds) override;
  // Close is forwarded, so handles opened through this wrapper are still released by the inner
  // file system.
  Result Close(File& file) override { return inner_.Close(file); }
  Result Flush(File& file) override;
  // CopyRange is refused as a whole, even though it would read `from`, because it would write
  // `to`.
  Result CopyRange(File& from, File& to, size_t size, int64_t& copied) override;

  Result StatusOf(const std::string& path, FileStatus& status) override {
    return inner_.StatusOf(path, status);
  }
  Result StatusFollowingLinks(const std::string& path, FileStatus& status) override {
    return inner_.StatusFollowingLinks(path, status);
  }
  Result ReadLink(const std::string& path, std::string& target) override {
    return inner_.ReadLink(path, target);
  }
  Result MakeDirectory(const std::string& path) override;
  Result IdentityChain(const std::string& path, std::vector<FileIdentity>& chain) override {
    return inner_.IdentityChain(path, chain);
  }
  // Taking a directory lock is forwarded the same way as LockOpenDirectory, so locks taken through
  // this view are real locks of the inner file system.
  DirectoryLockResult LockDirectory(const std::string& path, DirectoryLock& lock) override {
    return inner_.LockDirectory(path, lock);
  }
  // OpenVolumeOf is forwarded while FlushVolume is refused, so a volume can be opened but not
  // flushed.
  File OpenVolumeOf(Directory& directory) override { return inner_.OpenVolumeOf(directory); }
  Result FlushVolume(File& volume) override;
  Result FlushDirectoryOf(const std::string& path) override;
  // OpenDirectory and OpenSubdirectory return the inner file system's real handles. Those handles
  // then come back unchanged into the refusing *In methods.
  Directory OpenDirectory(const std::string& path) override { return inner_.OpenDirectory(path); }

  Result StatusOfDirectory(Directory& directory, FileStatus& status) override {
    return inner_.StatusOfDirectory(directory, status);
  }
  Result IdentityChainOf(Directory& directory, std::vector<FileIdentity>& chain) override {
    return inner_.IdentityChainOf(directory, chain);
  }
  DirectoryLockResult LockOpenDirectory(Directory& directory, DirectoryLock& lock) override {
    return inner_.LockOpenDirectory(directory, lock);
  }
  // A look at the lock writes nothing.
  DirectoryLockLook LookAtLock(Directory& directory) override {
    return inner_.LookAtLock(directory);
  }
  Result RealPathOf(Directory& directory, std::string& path) override {
    return inner_.RealPathOf(directory, path);
  }

  Directory OpenSubdirectory(Directory& parent, const std::string& name) override {
    return inner_.OpenSubdirectory(parent, name);
  }
  std::unique_ptr<DirectoryListing> List(Directory& directory) override {
    return inner_.List(directory);
  }
  // OpenEntryIn opens an existing entry through the inner file system. CreateIn beside it is the
  // refused way to get a new entry.
  File OpenEntryIn(Directory& directory, const std::string& name, FileStatus& status) override {
    return inner_.OpenEntryIn(directory, name, status);
  }
  File CreateIn(Directory& directory, const std::string& name, FileAttributes attributes) override;
  Result StatusIn(Directory& directory, const std::string& name, FileStatus& status) override {
    return inner_.StatusIn(directory, name, status);
  }
  Result SetAttributesIn(Directory& directory, const std::string& name,
                         FileAttributes attributes) override;
  Result SetModifiedIn(Directory& directory, const std::string& name, int64_t seconds,
                       int32_t nanoseconds) override;
  // Creating and linking an unnamed file are both refused, so a create-then-link sequence fails at
  // its first step.
  File CreateUnnamedIn(Directory& directory, FileAttributes attributes) override;
  Result LinkUnnamedIn(File& file, Directory& directory, const std::string& name) override;
  Result RenameIn(Directory& directory, const std::string& from, const std::string& to,
                  bool replace) override;
  Result UnlinkIn(Directory& directory, const std::string& name) override;
  Result MakeDirectoryIn(Directory& directory, const std::string& name) override;
  // `keep` plays no part in the refusal, because nothing is removed.
  Result RemoveTreeIn(Directory& directory, const std::string& name,
                      const std::vector<FileIdentity>& keep) override;
  Result HardLinkBetween(Directory& from, const std::string& name, Directory& to,
                         const std::string& toName) override;
  Result MoveBetween(Directory& from, const std::string& name, Directory& to,
                     const std::string& toName) override;
  Result MakeLinkIn(const std::string& target, Directory& directory,
                    const std::string& name) override;
  Result ReadLinkIn(Directory& directory, const std::string& name, std::string& target) override {
    return inner_.ReadLinkIn(directory, name, target);
  }

 private:
  // A reference member makes the class non-copy-assignable. Every forwarding call goes to this one
  // inner file system.
  FileSystem& inner_;
};

}  // namespace platform
