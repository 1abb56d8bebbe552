// The POSIX backend's own behaviour: the reasons its failures carry, and entries reached by name
// in an open directory, never through a link that stands in the entry's place.
#include "platform/file_system_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "test_support.h"

namespace {

using namespace testing_support;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "in/file", "content");
    std::filesystem::create_directories(dir_ / "in/sub");
    WriteFile(dir_ / "outside/file", "outside");
    std::filesystem::create_directories(dir_ / "outside/tree/deeper");
    directory_ = fs_.OpenDirectory(dir_ / "in");
    ASSERT_TRUE(directory_.IsOpen());
  }

  TempDir dir_;
  platform::PosixFileSystem fs_;
  platform::Directory directory_;
};

TEST_F(PosixFileSystemTest, AFailureTellsTheOperationTheFullPathAndTheHostsReason) {
  struct Case {
    const char* what;
    std::function<platform::Result()> run;
    std::string operation, path, reason;
    bool nameTaken = false;
  };
  const std::string in = dir_ / "in/";
  const std::vector<Case> cases = {
      {"open a missing file",
       [&] { return platform::Result(fs_.Open(dir_ / "none", platform::OpenMode::Read).Why()); },
       "open", dir_ / "none", "No such file or directory"},
      {"open a directory as a file",
       [&] { return platform::Result(fs_.Open(in + "sub", platform::OpenMode::Read).Why()); },
       "open", in + "sub", "Is a directory"},
      {"open a missing directory",
       [&] { return platform::Result(fs_.OpenDirectory(dir_ / "none").Why()); }, "open",
       dir_ / "none", "No such file or directory"},
      {"a file as a subdirectory",
       [&] { return platform::Result(fs_.OpenSubdirectory(directory_, "file").Why()); }, "open",
       in + "file/", "Not a directory"},
      {"create over a file",
       [&] {
         return platform::Result(
             fs_.CreateIn(directory_, "file", platform::FileAttributes::NewFile()).Why());
       },
       "create", in + "file", "File exists", true},
      {"make a directory that exists", [&] { return fs_.MakeDirectoryIn(directory_, "sub"); },
       "make directory", in + "sub", "File exists", true},
      {"rename onto a taken name", [&] { return fs_.RenameIn(directory_, "sub", "file", false); },
       "rename", in + "file", "File exists", true},
      {"remove a directory as a file", [&] { return fs_.UnlinkIn(directory_, "sub"); }, "remove",
       in + "sub", "Is a directory"},
      {"status of a missing entry",
       [&] {
         platform::FileStatus status;
         return fs_.StatusIn(directory_, "none", status);
       },
       "status", in + "none", "No such file or directory"},
  };
  for (const Case& c : cases) {
    platform::Result result = c.run();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.Why().operation, c.operation) << c.what;
    EXPECT_EQ(result.Why().path, c.path) << c.what;
    EXPECT_EQ(result.Why().reason, c.reason) << c.what;
    EXPECT_EQ(result.NameTaken(), c.nameTaken) << c.what;
  }
  // A listing that cannot be opened says why at its first entry.
  platform::Directory missing = fs_.OpenSubdirectory(directory_, "none");
  std::unique_ptr<platform::DirectoryListing> listing = fs_.List(missing);
  platform::DirectoryEntry entry;
  EXPECT_EQ(listing->Next(entry), platform::ListResult::Failed);
  EXPECT_EQ(listing->Why().reason, "No such file or directory");
}

// A link that has taken an entry's place is never followed by the operations within a directory:
// nothing outside is read, changed or removed through it.
TEST_F(PosixFileSystemTest, ALinkInAnEntrysPlaceIsNeverFollowed) {
  std::filesystem::create_symlink(dir_ / "outside/file", dir_ / "in/filelink");
  std::filesystem::create_directory_symlink(dir_ / "outside/tree", dir_ / "in/dirlink");
  struct stat before {};
  lstat((dir_ / "outside/file").c_str(), &before);

  EXPECT_FALSE(fs_.OpenSubdirectory(directory_, "dirlink").IsOpen());
  platform::FileStatus status;
  EXPECT_FALSE(fs_.OpenEntryIn(directory_, "filelink", status).IsOpen());
  EXPECT_FALSE(fs_.SetAttributesIn(directory_, "filelink", platform::FileAttributes{0600}));
  EXPECT_FALSE(fs_.RemoveTreeIn(directory_, "dirlink", {}));
  EXPECT_TRUE(fs_.SetModifiedIn(directory_, "filelink", 1'000'000'000, 0));  // the link's own
  ASSERT_TRUE(fs_.StatusIn(directory_, "filelink", status));
  EXPECT_EQ(status.kind, platform::EntryKind::Link);
  EXPECT_EQ(status.modifiedSeconds, 1'000'000'000);
  EXPECT_TRUE(fs_.UnlinkIn(directory_, "filelink"));

  struct stat after {};
  lstat((dir_ / "outside/file").c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(ReadFile(dir_ / "outside/file"), "outside");
  EXPECT_TRUE(Exists(dir_ / "outside/tree/deeper"));
  EXPECT_TRUE(Exists(dir_ / "in/dirlink"));
}

// The atomic writer: a taken name is left alone until the caller asks to replace it, and a file
// that is dropped leaves nothing behind, with or without a name.
TEST_F(PosixFileSystemTest, AnAtomicFileTakesItsNameOnlyWhenCommitted) {
  platform::SetFileSystem(&fs_);
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    auto names = [](int attempt) { return ".tmp" + std::to_string(attempt); };
    {
      platform::AtomicFile dropped(fs_, directory_, "dropped", names, 4);
      ASSERT_TRUE(dropped.Create(platform::FileAttributes::NewFile(), unnamed));
      ASSERT_TRUE(fs_.Write(dropped.Out(), "x", 1));
    }
    platform::AtomicFile file(fs_, directory_, "file", names, 4);
    ASSERT_TRUE(file.Create(platform::FileAttributes::NewFile(), unnamed));
    ASSERT_TRUE(fs_.Write(file.Out(), "new", 3));
    platform::Result kept = file.Commit(false);
    EXPECT_TRUE(kept.NameTaken());
    EXPECT_EQ(ReadFile(dir_ / "in/file"), "content");
    EXPECT_TRUE(file.Commit(true));
    EXPECT_EQ(ReadFile(dir_ / "in/file"), "new");
    std::vector<std::string> names_in;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "in"))
      names_in.push_back(entry.path().filename().string());
    std::sort(names_in.begin(), names_in.end());
    EXPECT_EQ(names_in, (std::vector<std::string>{"file", "sub"}));
    WriteFile(dir_ / "in/file", "content");
  }
  platform::SetFileSystem(nullptr);
}

// The lock taken by another process shows in a look, and is gone from it when that process ends.
TEST_F(PosixFileSystemTest, ALookSeesTheLockOfAnotherProcess) {
  const std::string locked = dir_ / "in";
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    const char done = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    if (write(ready[1], &done, 1) != 1)
      _exit(1);
    char ignored;
    close(finish[1]);
    while (read(finish[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(finish[0]);
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  EXPECT_EQ(done, 'y');
  EXPECT_EQ(fs_.LookAtLock(directory_), platform::DirectoryLockLook::HeldElsewhere);
  close(finish[1]);
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(fs_.LookAtLock(directory_), platform::DirectoryLockLook::Free);
}

// A look never opens the directory, which taking a lock needs: watched for openings, the directory
// sees none during looks, free or held, while the lock's own taking is seen.
TEST_F(PosixFileSystemTest, ALookNeverOpensTheDirectory) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (dir_ / "in").c_str(), IN_OPEN), 0);
  auto openings = [&] {
    alignas(inotify_event) char events[4096];
    const ssize_t size = read(watch, events, sizeof events);
    return size > 0 ? static_cast<size_t>(size) / sizeof(inotify_event) : size_t{0};
  };
  platform::Directory held = fs_.OpenDirectory(dir_ / "in");
  ASSERT_TRUE(held.IsOpen());
  static_cast<void>(openings());
  EXPECT_EQ(fs_.LookAtLock(directory_), platform::DirectoryLockLook::Free);
  EXPECT_EQ(openings(), 0u);
  platform::DirectoryLock lock;
  ASSERT_EQ(fs_.LockOpenDirectory(held, lock), platform::DirectoryLockResult::Locked);
  EXPECT_GT(openings(), 0u);
  EXPECT_EQ(fs_.LookAtLock(directory_), platform::DirectoryLockLook::HeldElsewhere);
  EXPECT_EQ(openings(), 0u);
  close(watch);
}

// On btrfs every subvolume numbers its inodes anew while the kernel's table of locks names them by
// the one file system's device: the root of a subvolume has the number of the top's root. A look
// never takes a lock on one for a lock on the other; where it cannot tell the two apart it says so.
TEST_F(PosixFileSystemTest, OnBtrfsALookNeverMistakesAnotherSubvolumesLock) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  const std::string image = dir_ / "btrfs.img";
  const std::string top = dir_ / "btrfs";
  std::filesystem::create_directories(top);
  const std::string quiet = " >/dev/null 2>&1";
  if (std::system(
          ("truncate -s 160M '" + image + "' && mkfs.btrfs -q '" + image + "'" + quiet).c_str()) !=
      0)
    GTEST_SKIP() << "no mkfs.btrfs";
  if (std::system(("mount -o loop '" + image + "' '" + top + "'" + quiet).c_str()) != 0)
    GTEST_SKIP() << "a btrfs image cannot be mounted here";
  struct Unmount {
    std::string top;
    ~Unmount() { std::system(("umount '" + top + "' >/dev/null 2>&1").c_str()); }
  } unmount{top};
  ASSERT_EQ(std::system(("btrfs subvolume create '" + top + "/sub'" + quiet).c_str()), 0);
  platform::Directory topDirectory = fs_.OpenDirectory(top);
  platform::Directory subvolume = fs_.OpenDirectory(top + "/sub");
  ASSERT_TRUE(topDirectory.IsOpen() && subvolume.IsOpen());
  platform::FileStatus one, other;
  ASSERT_TRUE(fs_.StatusOfDirectory(topDirectory, one));
  ASSERT_TRUE(fs_.StatusOfDirectory(subvolume, other));
  ASSERT_EQ(one.identity.file, other.identity.file) << "the two roots share their number";

  EXPECT_EQ(fs_.LookAtLock(topDirectory), platform::DirectoryLockLook::Free);
  EXPECT_EQ(fs_.LookAtLock(subvolume), platform::DirectoryLockLook::Free);
  platform::DirectoryLock lock;
  ASSERT_EQ(fs_.LockOpenDirectory(topDirectory, lock), platform::DirectoryLockResult::Locked);
  EXPECT_NE(fs_.LookAtLock(topDirectory), platform::DirectoryLockLook::Free);
  EXPECT_NE(fs_.LookAtLock(subvolume), platform::DirectoryLockLook::HeldElsewhere);
}

}  // namespace
