// The one fault-injecting file system of the tests: it wraps the host's real file system (or
// another, such as the in-memory one) and
// can make single operations fail, by the operation's name and the path it works on, or alter
// what they do. Hooks run on the scanner threads too, so what they record must be safe to share.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

// One call as the fault file system sees it.
struct FsCall {
  std::string_view operation;  // the FileSystem function: "Open", "Write", "RenameIn", ...
  std::string_view path;       // the full path it works on: for a file's operations the file's path
  int number = 0;              // the how-manieth call of this operation it is, from 1
  std::optional<platform::OpenMode> mode;  // for Open
};

class FaultFileSystem : public platform::FileSystem {
 public:
  // The host's error text that an injected failure carries.
  static constexpr std::string_view kInjectedReason = "Input/output error";

  FaultFileSystem() = default;
  explicit FaultFileSystem(platform::FileSystem& wrapped) : real_(wrapped) {}

  // Asked first for every call; true makes it fail with kInjectedReason, without doing anything.
  std::function<bool(const FsCall&)> failIf;
  // Each call's "<operation> <path>" is added here, in order, while set.
  bool recordCalls = false;
  std::vector<std::string> Calls() const;

  // Hooks by path, for the engine's operations: each, when set, is asked first and may make the
  // operation fail (return false) or just watch it (return true). Directory-relative operations
  // pass the entry's full path.
  using PathHook = std::function<bool(const std::string& path)>;
  PathHook onOpenEntry, onList, onMakeDirectory, onUnlink, onRemoveTree, onMakeLink;
  // Every way a finished copy gets its name: a rename, or the link of a file made without one.
  PathHook onRename;
  // A hard link or a move from one directory into another, asked with the path of the entry
  // made (its new name).
  PathHook onLinkBetween, onMoveBetween;
  // Links and moves between directories fail as across two mounts (EXDEV), or links as on a file
  // system without them.
  bool betweenOtherVolumes = false;
  bool noHardLinks = false;
  // Asked before the identities of the entry and the directories above it are taken (also from
  // an open directory, with its path).
  PathHook onIdentityChain;
  PathHook onFlushVolume;  // the path of the directory whose volume is flushed
  PathHook onSetAttributes, onSetModified;
  // Called with the number of the call (1, 2, ...) for each Read, Write or CopyRange, before it
  // is carried out; false fails it.
  std::function<bool(int call)> onRead, onWrite, onCopyRange;
  // Called with the full path of each file that OpenEntryIn has opened.
  std::function<void(const std::string& path)> afterOpenEntry;

  // Alterations.
  std::optional<platform::DirectoryLockResult> lockResult;  // every directory lock gives this
  std::optional<platform::DirectoryLockLook> lookResult;    // every look at one gives this
  bool closeFails = false;            // every checked close fails (the file is closed all the same)
  bool copyRangeUnsupported = false;  // makes every copy take the block-by-block way
  bool copyRangeFails = false;        // a copy in kernel space fails (a full disk)
  bool unnamedUnsupported = false;    // no files without a name: every copy takes a named one
  bool unnamedNotLinkable = false;    // such files are made but cannot be given a name (no /proc)
  bool wholeSecondTimes = false;      // a time set keeps whole seconds only (as on sshfs)
  // Makes listings of that path (full, ending in the separator) break off after `breakAfter`
  // entries.
  std::string breakListingOf;
  int breakAfter = 0;

  std::atomic<int> openEntryCalls{0};
  std::atomic<int> flushVolumeCalls{0};

  platform::File Open(const std::string& path, platform::OpenMode mode) override;
  platform::Result Lock(platform::File& file, platform::FileLock lock) override;
  platform::Result Read(platform::File& file, void* buffer, size_t size, size_t& count) override;
  platform::Result Write(platform::File& file, const void* data, size_t size) override;
  platform::Result Seek(platform::File& file, int64_t offset) override;
  platform::Result SeekToEnd(platform::File& file) override;
  platform::Result Truncate(platform::File& file, int64_t size) override;
  platform::Result Status(platform::File& file, platform::FileStatus& status) override;
  platform::Result SetAttributes(platform::File& file,
                                 platform::FileAttributes attributes) override;
  platform::Result SetModified(platform::File& file, int64_t seconds, int32_t nanoseconds) override;
  platform::Result Close(platform::File& file) override;
  platform::Result Flush(platform::File& file) override;
  platform::Result CopyRange(platform::File& from, platform::File& to, size_t size,
                             int64_t& copied) override;
  platform::Result StatusOf(const std::string& path, platform::FileStatus& status) override;
  platform::Result StatusFollowingLinks(const std::string& path,
                                        platform::FileStatus& status) override;
  platform::Result ReadLink(const std::string& path, std::string& target) override;
  platform::Result MakeDirectory(const std::string& path) override;
  platform::Result IdentityChain(const std::string& path,
                                 std::vector<platform::FileIdentity>& chain) override;
  platform::DirectoryLockResult LockDirectory(const std::string& path,
                                              platform::DirectoryLock& lock) override;
  platform::File OpenVolumeOf(platform::Directory& directory) override;
  platform::Result FlushVolume(platform::File& volume) override;
  platform::Result FlushDirectoryOf(const std::string& path) override;
  platform::Directory OpenDirectory(const std::string& path) override;
  platform::Result StatusOfDirectory(platform::Directory& directory,
                                     platform::FileStatus& status) override;
  platform::Result IdentityChainOf(platform::Directory& directory,
                                   std::vector<platform::FileIdentity>& chain) override;
  platform::DirectoryLockResult LockOpenDirectory(platform::Directory& directory,
                                                  platform::DirectoryLock& lock) override;
  platform::DirectoryLockLook LookAtLock(platform::Directory& directory) override;
  platform::Result RealPathOf(platform::Directory& directory, std::string& path) override;
  platform::Directory OpenSubdirectory(platform::Directory& parent,
                                       const std::string& name) override;
  std::unique_ptr<platform::DirectoryListing> List(platform::Directory& directory) override;
  platform::File OpenEntryIn(platform::Directory& directory, const std::string& name,
                             platform::FileStatus& status) override;
  platform::File CreateIn(platform::Directory& directory, const std::string& name,
                          platform::FileAttributes attributes) override;
  platform::Result StatusIn(platform::Directory& directory, const std::string& name,
                            platform::FileStatus& status) override;
  platform::Result SetAttributesIn(platform::Directory& directory, const std::string& name,
                                   platform::FileAttributes attributes) override;
  platform::Result SetModifiedIn(platform::Directory& directory, const std::string& name,
                                 int64_t seconds, int32_t nanoseconds) override;
  platform::File CreateUnnamedIn(platform::Directory& directory,
                                 platform::FileAttributes attributes) override;
  platform::Result LinkUnnamedIn(platform::File& file, platform::Directory& directory,
                                 const std::string& name) override;
  platform::Result RenameIn(platform::Directory& directory, const std::string& from,
                            const std::string& to, bool replace) override;
  platform::Result UnlinkIn(platform::Directory& directory, const std::string& name) override;
  platform::Result HardLinkBetween(platform::Directory& from, const std::string& name,
                                   platform::Directory& to, const std::string& toName) override;
  platform::Result MoveBetween(platform::Directory& from, const std::string& name,
                               platform::Directory& to, const std::string& toName) override;
  platform::Result MakeDirectoryIn(platform::Directory& directory,
                                   const std::string& name) override;
  platform::Result RemoveTreeIn(platform::Directory& directory, const std::string& name,
                                const std::vector<platform::FileIdentity>& keep) override;
  platform::Result MakeLinkIn(const std::string& target, platform::Directory& directory,
                              const std::string& name) override;
  platform::Result ReadLinkIn(platform::Directory& directory, const std::string& name,
                              std::string& target) override;

 private:
  // Counts and records the call; a failure when failIf or `hook` (asked with `path`) says so.
  platform::Result Ask(std::string_view operation, const std::string& path,
                       const PathHook& hook = nullptr,
                       std::optional<platform::OpenMode> mode = std::nullopt);
  int Count(std::string_view operation);

  platform::FileSystem& real_ = platform::HostFileSystem();
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int>> counts_;
  std::vector<std::string> calls_;
};

// The failure that FaultFileSystem injects for an operation on `path`.
platform::Failure InjectedFailure(std::string_view operation, const std::string& path);

// Installs a file system for the lifetime of the object; then the one installed before it.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(platform::FileSystem& fs) : previous_(&platform::Fs()) {
    platform::SetFileSystem(&fs);
  }
  ~ScopedFileSystem() {
    platform::SetFileSystem(previous_ == &platform::HostFileSystem() ? nullptr : previous_);
  }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  platform::FileSystem* previous_;
};

}  // namespace testing_support
