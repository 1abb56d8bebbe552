// Shared by the engine tests: a source and a destination directory with a job over them, a file
// system wrapper whose single operations can be made to fail or to watch, and report parsing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_tree.h"
#include "engine/job_guard.h"
#include "engine/job_runner.h"
#include "engine/run_control.h"
#include "engine/run_summary.h"
#include "engine/status_board.h"
#include "jobs/job.h"
#include "logs/report_log.h"
#include "platform/file_system_posix.h"
#include "platform/message_box.h"
#include "platform/threads.h"
#include "test_support.h"

// Names in test messages.
inline std::ostream& operator<<(std::ostream& out, const NodeName& name) {
  return out << name.view();
}

namespace engine_test {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The host's file system with hooks: each hook, when set, is asked first and may make the
// operation fail (return false) or just watch it (return true). Hooks run on the scanner threads
// too, so what they record must be safe to share.
class HookedFileSystem : public platform::PosixFileSystem {
 public:
  using PathHook = std::function<bool(const std::string& path)>;

  PathHook onOpenEntry, onList, onMakeDirectory, onUnlink, onRemoveTree, onRename, onMakeLink;
  // Asked before the identities of the entry and the directories above it are taken.
  PathHook onIdentityChain;
  // When set, every directory lock gives this result without locking anything.
  std::optional<platform::DirectoryLockResult> lockResult;
  // Called with the number of the call (1, 2, ...) for each Read, Write or CopyRange, before it
  // is carried out; false fails it.
  std::function<bool(int call)> onRead, onWrite, onCopyRange;
  // Called with the path of each volume flush; false fails it. Also counted.
  PathHook onFlushVolume;
  std::atomic<int> flushVolumeCalls{0};
  // Called with the entry's full path for each change of permission bits or date within a
  // directory; false fails it.
  PathHook onSetPermissions, onSetModified;
  bool closeFails =
      false;  // every checked close reports a failure (the file is closed all the same)
  bool copyRangeUnsupported = false;  // makes every copy take the block-by-block way
  bool copyRangeFails = false;        // a copy in kernel space fails (a full disk)
  bool unnamedUnsupported = false;    // no files without a name: every copy takes a named one
  bool unnamedNotLinkable = false;    // such files are made but cannot be given a name (no /proc)
  // Called with the full path of each file that OpenEntryIn has opened.
  std::function<void(const std::string& path)> afterOpenEntry;
  // Makes listings of that path (full, ending in the separator) break off after `count` entries.
  std::string breakListingOf;
  int breakAfter = 0;

  std::atomic<int> openEntryCalls{0};

  platform::File OpenEntry(const std::string& path) override {
    ++openEntryCalls;
    if (onOpenEntry && !onOpenEntry(path))
      return platform::File();
    return PosixFileSystem::OpenEntry(path);
  }
  // The operations within an open directory see the hooks with the entry's full path.
  platform::File OpenEntryIn(platform::Directory& directory, const std::string& name,
                             platform::FileStatus& status) override {
    ++openEntryCalls;
    if (onOpenEntry && !onOpenEntry(directory.Path() + name))
      return platform::File();
    platform::File file = PosixFileSystem::OpenEntryIn(directory, name, status);
    if (file.IsOpen() && afterOpenEntry)
      afterOpenEntry(directory.Path() + name);
    return file;
  }
  platform::File CreateUnnamedIn(platform::Directory& directory, uint32_t permissions) override {
    if (unnamedUnsupported)
      return platform::File();
    return PosixFileSystem::CreateUnnamedIn(directory, permissions);
  }
  int64_t Read(platform::File& file, void* buffer, size_t size) override {
    if (onRead && !onRead(++readCalls_))
      return -1;
    return PosixFileSystem::Read(file, buffer, size);
  }
  bool Write(platform::File& file, const void* data, size_t size) override {
    if (onWrite && !onWrite(++writeCalls_))
      return false;
    return PosixFileSystem::Write(file, data, size);
  }
  int64_t CopyRange(platform::File& from, platform::File& to, size_t size) override {
    if (copyRangeUnsupported)
      return kCopyUnsupported;
    if (onCopyRange && !onCopyRange(++copyRangeCalls_))
      return kCopyFailed;
    if (copyRangeFails)
      return kCopyFailed;
    return PosixFileSystem::CopyRange(from, to, size);
  }
  std::unique_ptr<platform::DirectoryListing> List(const std::string& directory) override {
    if (onList && !onList(directory))
      return nullptr;
    return Wrap(directory, PosixFileSystem::List(directory));
  }
  std::unique_ptr<platform::DirectoryListing> ListSubdirectory(platform::DirectoryListing& parent,
                                                               const std::string& name,
                                                               const std::string& path) override {
    if (onList && !onList(path))
      return nullptr;
    return Wrap(path, PosixFileSystem::ListSubdirectory(parent, name, path));
  }
  bool IdentityChain(const std::string& path, std::vector<platform::FileIdentity>& chain) override {
    if (onIdentityChain && !onIdentityChain(path)) {
      chain.clear();
      return false;
    }
    return PosixFileSystem::IdentityChain(path, chain);
  }
  platform::DirectoryLockResult LockDirectory(const std::string& path,
                                              platform::DirectoryLock& lock) override {
    if (lockResult)
      return *lockResult;
    return PosixFileSystem::LockDirectory(path, lock);
  }
  bool MakeDirectory(const std::string& path) override {
    return (!onMakeDirectory || onMakeDirectory(path)) && PosixFileSystem::MakeDirectory(path);
  }
  bool Unlink(const std::string& path) override {
    return (!onUnlink || onUnlink(path)) && PosixFileSystem::Unlink(path);
  }
  bool RemoveTree(const std::string& path) override {
    return (!onRemoveTree || onRemoveTree(path)) && PosixFileSystem::RemoveTree(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return (!onRename || onRename(to)) && PosixFileSystem::Rename(from, to);
  }
  bool MakeDirectoryIn(platform::Directory& directory, const std::string& name) override {
    return (!onMakeDirectory || onMakeDirectory(directory.Path() + name)) &&
           PosixFileSystem::MakeDirectoryIn(directory, name);
  }
  bool UnlinkIn(platform::Directory& directory, const std::string& name) override {
    return (!onUnlink || onUnlink(directory.Path() + name)) &&
           PosixFileSystem::UnlinkIn(directory, name);
  }
  bool RemoveTreeIn(platform::Directory& directory, const std::string& name) override {
    return (!onRemoveTree || onRemoveTree(directory.Path() + name)) &&
           PosixFileSystem::RemoveTreeIn(directory, name);
  }
  // onRename sees every way a finished copy gets its name: a rename, or the link of a file made
  // without a name.
  platform::NameResult RenameIn(platform::Directory& directory, const std::string& from,
                                const std::string& to, bool replace) override {
    if (onRename && !onRename(directory.Path() + to))
      return platform::NameResult::Failed;
    return PosixFileSystem::RenameIn(directory, from, to, replace);
  }
  platform::NameResult LinkUnnamedIn(platform::File& file, platform::Directory& directory,
                                     const std::string& name) override {
    if (unnamedNotLinkable || (onRename && !onRename(directory.Path() + name)))
      return platform::NameResult::Failed;
    return PosixFileSystem::LinkUnnamedIn(file, directory, name);
  }
  bool Close(platform::File& file) override {
    const bool closed = PosixFileSystem::Close(file);
    return closed && !closeFails;
  }
  bool FlushVolume(const std::string& path) override {
    ++flushVolumeCalls;
    return (!onFlushVolume || onFlushVolume(path)) && PosixFileSystem::FlushVolume(path);
  }
  bool SetPermissionsIn(platform::Directory& directory, const std::string& name,
                        uint32_t permissions) override {
    return (!onSetPermissions || onSetPermissions(directory.Path() + name)) &&
           PosixFileSystem::SetPermissionsIn(directory, name, permissions);
  }
  bool SetModifiedIn(platform::Directory& directory, const std::string& name, int64_t seconds,
                     int32_t nanoseconds) override {
    return (!onSetModified || onSetModified(directory.Path() + name)) &&
           PosixFileSystem::SetModifiedIn(directory, name, seconds, nanoseconds);
  }
  bool MakeLinkIn(const std::string& target, platform::Directory& directory,
                  const std::string& name) override {
    return (!onMakeLink || onMakeLink(directory.Path() + name)) &&
           PosixFileSystem::MakeLinkIn(target, directory, name);
  }

 private:
  // A listing that yields `left` entries and then reports a failure.
  class BreakingListing : public platform::DirectoryListing {
   public:
    BreakingListing(std::unique_ptr<platform::DirectoryListing> inner, int left)
        : inner_(std::move(inner)), left_(left) {}
    platform::ListResult Next(platform::DirectoryEntry& entry) override {
      if (left_-- <= 0)
        return platform::ListResult::Failed;
      return inner_->Next(entry);
    }

   private:
    std::unique_ptr<platform::DirectoryListing> inner_;
    int left_;
  };

  std::unique_ptr<platform::DirectoryListing> Wrap(
      const std::string& path, std::unique_ptr<platform::DirectoryListing> listing) {
    if (listing == nullptr || breakListingOf.empty() || path != breakListingOf)
      return listing;
    return std::make_unique<BreakingListing>(std::move(listing), breakAfter);
  }

  std::atomic<int> readCalls_{0};
  std::atomic<int> writeCalls_{0};
  std::atomic<int> copyRangeCalls_{0};
};

// Installs a file system for the lifetime of the object.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(platform::FileSystem& fs) { platform::SetFileSystem(&fs); }
  ~ScopedFileSystem() { platform::SetFileSystem(nullptr); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// The lines of a report file, without their CR LF.
inline std::vector<std::string> ReportLines(const std::string& path) {
  std::string text = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// What a report holds between its header and its footer: "KIND text" for each entry (the kind
// field trimmed), "<Einlesen>" and "<Abgleichen>" for the phase lines.
inline std::vector<std::string> ReportBody(const std::string& path) {
  std::vector<std::string> body;
  bool inBody = false;
  for (const std::string& line : ReportLines(path)) {
    if (line.starts_with("  Start: ")) {
      inBody = true;
    } else if (line.starts_with("  Ende: ")) {
      break;
    } else if (inBody && !line.empty()) {
      if (line.starts_with("  Einlesen: ")) {
        body.push_back("<Einlesen>");
      } else if (line.starts_with("  Abgleichen: ")) {
        body.push_back("<Abgleichen>");
      } else {
        std::string kind = line.substr(2, 15);
        kind.erase(kind.find_last_not_of(' ') + 1);
        body.push_back(kind + " " + line.substr(19));
      }
    }
  }
  return body;
}

// The entries only, without the phase lines.
inline std::vector<std::string> ReportEntries(const std::string& path) {
  std::vector<std::string> entries;
  for (std::string& item : ReportBody(path)) {
    if (item.front() != '<')
      entries.push_back(std::move(item));
  }
  return entries;
}

inline void SetModifiedTime(const std::string& path, int64_t seconds, long nanoseconds = 0) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

inline std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The names in a directory, sorted.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A source and a destination directory below a temporary directory, and one job over them with
// its report beside them. Program-wide state is reset before and after each test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    source = temp / "src";
    destination = temp / "dst";
    report = temp / "report.log";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(destination);
    job.Id = 1;
    job.Source = source + "/";
    job.Destination = destination + "/";
    job.Report = report;
    job.Recursive = 1;
  }
  void TearDown() override { ResetState(); }

  static void ResetState() {
    platform::SetFileSystem(nullptr);
    platform::SetQuestionHandler(nullptr);
    platform::SetThreadStartFailure(false);
    testRunState.store(Running);
    ConnectRunState(testRunState);
    WorkerThread = 0;
    ResetRunSummary();
    ResetStatusBoard();
    ClearTree(SourceTree);
    ClearTree(DestinationTree);
    TheJobList.clear();
    ForgetOwnFiles();
  }

  // Runs the worker over `jobs` (default: the fixture's job) on this thread.
  void RunJobs(const JobList& jobs) {
    TheJobList = jobs;
    BackupWorker(unattended);
  }
  void RunJob() { RunJobs({job}); }

  // Reads both trees of the fixture's job, as the worker does before comparing.
  void ScanJob() { ASSERT_TRUE(ScanTrees(job)); }

  std::string Src(const std::string& relative) const { return source + "/" + relative; }
  std::string Dst(const std::string& relative) const { return destination + "/" + relative; }

  // The run state the engine sees in these tests, in place of the program's.
  static inline std::atomic<int32_t> testRunState{Running};

  TempDir temp;
  std::string source, destination, report;
  Job job;
  bool unattended = false;  // how RunJobs runs: as "/r" does, or as the Start button does
};

}  // namespace engine_test
