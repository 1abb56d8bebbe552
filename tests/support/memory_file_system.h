// A file system held in memory, for the tests: a tree of nodes behind the same FileSystem
// interface as the host's, with the host's rules switchable (names equal regardless of case,
// coarse dates, no links), for the whole tree or for a volume below a directory. Everything the
// engine asks of a file system behaves as on the host's own; the failures carry the POSIX host's
// reasons. Permission bits are kept but never refuse anything (as for root). All calls are safe
// from several threads at once.
//
// The handles it gives out are real handles of the host, each on one small file that the object
// keeps beside it: File closes them with the host's own call when it is closed or destroyed,
// and a closed one is told from an open one by asking the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

// The rules of the file system that the in-memory one plays.
struct HostRules {
  bool namesIgnoreCase = false;  // "A.TXT" reaches "a.txt" (ASCII), which keeps its spelling
  int32_t dateStep = 1;          // nanoseconds a modification time is kept to (floored)
  bool links = true;             // symbolic links can be made
  bool unnamedFiles = true;      // files without a name can be made and linked in
  bool hardLinks = true;         // a file can have a second name
};

inline constexpr HostRules kLinuxRules{};
inline constexpr HostRules kNtfsRules{true, 100, true, false, true};
inline constexpr HostRules kFatRules{true, 2'000'000'000, false, false, false};

class MemoryFileSystem : public platform::FileSystem {
 public:
  explicit MemoryFileSystem(HostRules rules = kLinuxRules);
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // The root directory's path: "/" here, "M:\\" on Windows.
  static std::string Root();
  // Makes the directory `path` the top of a volume of its own with `rules`, as a disk mounted
  // there: what is made below it keeps that volume's rules and identities. False when `path`
  // exists or its parent does not.
  bool MakeVolume(const std::string& path, HostRules rules);
  // The rules of the volume that holds `path` (links followed); the whole tree's when it is not
  // there.
  HostRules RulesAt(const std::string& path) const;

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

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Conveniences over any file system, by path. Each makes what is missing on the way.
bool MakeDirectories(platform::FileSystem& fs, const std::string& path);
// Writes `content` as the whole file (made or replaced in place).
bool WriteWhole(platform::FileSystem& fs, const std::string& path, std::string_view content);
// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWhole(platform::FileSystem& fs, const std::string& path);
// The names in the directory, sorted; empty when it cannot be listed.
std::vector<std::string> NamesIn(platform::FileSystem& fs, const std::string& directory);

}  // namespace testing_support
