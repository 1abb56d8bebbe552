// What every file system behind the FileSystem interface does, checked on the host's own (in a
// temporary directory) and on the in-memory one with the host's rules, so that the two cannot
// drift apart: entries by name in an open directory, copies put in place, renames, identities,
// removals that keep given directories, failures and dates.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/path.h"
#include "support/memory_file_system.h"
#include "test_support.h"

namespace {

using platform::Directory;
using platform::EntryKind;
using platform::File;
using platform::FileIdentity;
using platform::FileStatus;
using testing_support::MemoryFileSystem;

constexpr char kSep = platform::kPathSeparator;

// The host's own file system in a fresh temporary directory.
struct HostBackend {
  static constexpr bool kHost = true;
#ifdef _WIN32
  static constexpr testing_support::HostRules kRules = testing_support::kNtfsRules;
#else
  static constexpr testing_support::HostRules kRules = testing_support::kLinuxRules;
#endif
  platform::FileSystem& Fs() {
    return platform::HostFileSystem();
  }
  std::string Base() const {
    return temp.path() + kSep;
  }
  testing_support::TempDir temp;
};

// The in-memory file system with the rules of this host's usual one.
struct MemoryBackend {
  static constexpr bool kHost = false;
  static constexpr testing_support::HostRules kRules = HostBackend::kRules;
  MemoryBackend() { testing_support::MakeDirectories(memory, Base()); }
  platform::FileSystem& Fs() { return memory; }
  std::string Base() const { return MemoryFileSystem::Root() + "contract" + kSep; }
  MemoryFileSystem memory{kRules};
};

template <typename Backend>
class FileSystemContract : public ::testing::Test {
 protected:
  void SetUp() override {
    base = backend.Base();
    top = fs.OpenDirectory(base);
    ASSERT_TRUE(top.IsOpen()) << top.Why().reason;
  }

  // Makes the file `name` in `directory` with `content`.
  void Make(Directory& directory, const std::string& name, const std::string& content) {
    File file = fs.CreateIn(directory, name, platform::FileAttributes::NewFile());
    ASSERT_TRUE(file.IsOpen()) << file.Why().reason;
    ASSERT_TRUE(fs.Write(file, content.data(), content.size()));
    ASSERT_TRUE(fs.Close(file));
  }
  std::string Content(Directory& directory, const std::string& name) {
    FileStatus status;
    File file = fs.OpenEntryIn(directory, name, status);
    if (!file.IsOpen())
      return "<" + file.Why().reason + ">";
    std::string content(static_cast<size_t>(status.size) + 1, '\0');
    size_t count = 0;
    EXPECT_TRUE(fs.Read(file, content.data(), content.size(), count));
    content.resize(count);
    return content;
  }
  FileStatus StatusIn(Directory& directory, const std::string& name) {
    FileStatus status;
    EXPECT_TRUE(fs.StatusIn(directory, name, status)) << name;
    return status;
  }
  std::vector<std::string> Names(Directory& directory) {
    std::vector<std::string> names;
    auto listing = fs.List(directory);
    platform::DirectoryEntry entry;
    while (listing->Next(entry) == platform::ListResult::Entry)
      names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // A failure's fields, as one text for comparisons.
  static std::string Fields(const platform::Failure& why) {
    EXPECT_FALSE(why.reason.empty());
    return why.operation + " " + why.path + (why.nameTaken ? " (taken)" : "");
  }
  // The host's reason for a missing entry, where the texts are known.
  static void ExpectMissing(const platform::Failure& why) {
#ifndef _WIN32
    EXPECT_EQ(why.reason, "No such file or directory");
#else
    EXPECT_FALSE(why.reason.empty());
#endif
  }

  Backend backend;
  platform::FileSystem& fs = backend.Fs();
  std::string base;
  Directory top;
};

using Backends = ::testing::Types<HostBackend, MemoryBackend>;
class BackendNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::kHost ? "Host" : "Memory";
  }
};
TYPED_TEST_SUITE(FileSystemContract, Backends, BackendNames);

TYPED_TEST(FileSystemContract, EntriesAreReachedByNameInAnOpenDirectory) {
  auto& fs = this->fs;
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "sub"));
  Directory sub = fs.OpenSubdirectory(this->top, "sub");
  ASSERT_TRUE(sub.IsOpen());
  EXPECT_EQ(sub.Path(), this->base + "sub" + kSep);
  this->Make(sub, "file", "content");
  EXPECT_EQ(this->Content(sub, "file"), "content");
  EXPECT_EQ(this->StatusIn(sub, "file").kind, EntryKind::File);
  EXPECT_EQ(this->StatusIn(sub, "file").size, 7);
  EXPECT_EQ(this->StatusIn(this->top, "sub").kind, EntryKind::Directory);
  // The same file by its path.
  EXPECT_EQ(testing_support::ReadWhole(fs, this->base + "sub" + kSep + "file"), "content");

  // A file is not entered, a directory not opened as a file, a missing name not found.
  Directory notDirectory = fs.OpenSubdirectory(sub, "file");
  EXPECT_FALSE(notDirectory.IsOpen());
  EXPECT_EQ(this->Fields(notDirectory.Why()), "open " + this->base + "sub" + kSep + "file" + kSep);
  FileStatus status;
  File directoryAsFile = fs.OpenEntryIn(this->top, "sub", status);
  EXPECT_FALSE(directoryAsFile.IsOpen());
  EXPECT_EQ(this->Fields(directoryAsFile.Why()), "open " + this->base + "sub");
  File missing = fs.OpenEntryIn(sub, "missing", status);
  EXPECT_EQ(this->Fields(missing.Why()), "open " + this->base + "sub" + kSep + "missing");
  this->ExpectMissing(missing.Why());

  // Names made twice are refused as taken.
  File again = fs.CreateIn(sub, "file", platform::FileAttributes::NewFile());
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(this->Fields(again.Why()), "create " + this->base + "sub" + kSep + "file (taken)");
  platform::Result made = fs.MakeDirectoryIn(this->top, "sub");
  EXPECT_TRUE(made.NameTaken());
  EXPECT_EQ(this->Fields(made.Why()), "make directory " + this->base + "sub (taken)");
  EXPECT_EQ(this->Content(sub, "file"), "content");

  // Files by path: a missing one, one made exclusively, and a directory, which is no file.
  File absent = fs.Open(this->base + "absent", platform::OpenMode::Read);
  EXPECT_EQ(this->Fields(absent.Why()), "open " + this->base + "absent");
  this->ExpectMissing(absent.Why());
  File exclusive = fs.Open(this->base + "sub" + kSep + "file", platform::OpenMode::CreateExclusive);
  EXPECT_EQ(this->Fields(exclusive.Why()), "open " + this->base + "sub" + kSep + "file (taken)");
  EXPECT_FALSE(fs.Open(this->base + "sub", platform::OpenMode::Read).IsOpen());
  platform::Result unlinked = fs.UnlinkIn(this->top, "sub");
  EXPECT_FALSE(unlinked);
  EXPECT_EQ(this->Fields(unlinked.Why()), "remove " + this->base + "sub");
  EXPECT_EQ(this->StatusIn(this->top, "sub").kind, EntryKind::Directory);
}

TYPED_TEST(FileSystemContract, TheListingYieldsEveryEntryOnce) {
  auto& fs = this->fs;
  this->Make(this->top, "a", "1");
  this->Make(this->top, "b", "22");
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "c"));
  auto listing = fs.List(this->top);
  std::vector<std::string> seen;
  platform::DirectoryEntry entry;
  while (listing->Next(entry) == platform::ListResult::Entry) {
    seen.push_back(entry.name + ":" + std::to_string(static_cast<int>(entry.status.kind)) + ":" +
                   std::to_string(entry.status.size));
    EXPECT_EQ(entry.status.identity, this->StatusIn(this->top, entry.name).identity);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1:1", "b:1:2", "c:2:0"}));

  // The listing of a directory that could not be opened fails with the opening's failure.
  Directory missing = fs.OpenSubdirectory(this->top, "missing");
  auto failed = fs.List(missing);
  EXPECT_EQ(failed->Next(entry), platform::ListResult::Failed);
  EXPECT_EQ(this->Fields(failed->Why()), "open " + this->base + "missing" + kSep);
}

// A copy is made without a name where the host can, else under a temporary name, and put in
// place in one step.
TYPED_TEST(FileSystemContract, ACopyIsPutInPlaceWhole) {
  auto& fs = this->fs;
  this->Make(this->top, "target", "old");
  const FileIdentity old = this->StatusIn(this->top, "target").identity;

  File unnamed = fs.CreateUnnamedIn(this->top, platform::FileAttributes::OwnerOnly());
  EXPECT_EQ(unnamed.IsOpen(), TypeParam::kRules.unnamedFiles);
  if (unnamed.IsOpen()) {
    ASSERT_TRUE(fs.Write(unnamed, "new", 3));
    EXPECT_EQ(this->Names(this->top), std::vector<std::string>{"target"});
    platform::Result linked = fs.LinkUnnamedIn(unnamed, this->top, "target");
    EXPECT_TRUE(linked.NameTaken());
    EXPECT_EQ(this->Fields(linked.Why()), "link " + this->base + "target (taken)");
    ASSERT_TRUE(fs.LinkUnnamedIn(unnamed, this->top, "copy"));
    ASSERT_TRUE(fs.Close(unnamed));
    EXPECT_EQ(this->Content(this->top, "copy"), "new");
    ASSERT_TRUE(fs.UnlinkIn(this->top, "copy"));
    // One never linked vanishes when it is closed.
    File dropped = fs.CreateUnnamedIn(this->top, platform::FileAttributes::OwnerOnly());
    ASSERT_TRUE(fs.Write(dropped, "x", 1));
    ASSERT_TRUE(fs.Close(dropped));
    EXPECT_EQ(this->Names(this->top), std::vector<std::string>{"target"});
  }

  this->Make(this->top, "target.tmp", "new");
  const FileIdentity copy = this->StatusIn(this->top, "target.tmp").identity;
  ASSERT_TRUE(fs.RenameIn(this->top, "target.tmp", "target", true));
  EXPECT_EQ(this->Content(this->top, "target"), "new");
  EXPECT_EQ(this->StatusIn(this->top, "target").identity, copy);
  EXPECT_NE(copy, old);
  EXPECT_EQ(this->Names(this->top), std::vector<std::string>{"target"});
}

TYPED_TEST(FileSystemContract, ARenameWithoutReplacingLeavesATakenNameAsItIs) {
  auto& fs = this->fs;
  this->Make(this->top, "from", "from");
  this->Make(this->top, "to", "to");
  platform::Result refused = fs.RenameIn(this->top, "from", "to", false);
  EXPECT_TRUE(refused.NameTaken());
  EXPECT_EQ(this->Fields(refused.Why()), "rename " + this->base + "to (taken)");
  EXPECT_EQ(this->Content(this->top, "from"), "from");
  EXPECT_EQ(this->Content(this->top, "to"), "to");

  ASSERT_TRUE(fs.RenameIn(this->top, "from", "free", false));
  EXPECT_EQ(this->Names(this->top), (std::vector<std::string>{"free", "to"}));
  EXPECT_FALSE(fs.RenameIn(this->top, "from", "other", false));

  // A directory keeps its identity and its content under its new name.
  if (TypeParam::kHost && testing_support::RunningUnderWine())
    GTEST_SKIP() << "Wine loses a directory handle whose directory is renamed";
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "dir"));
  Directory dir = fs.OpenSubdirectory(this->top, "dir");
  this->Make(dir, "inside", "inside");
  FileStatus before;
  ASSERT_TRUE(fs.StatusOfDirectory(dir, before));
  ASSERT_TRUE(fs.RenameIn(this->top, "dir", "moved", false));
  EXPECT_EQ(this->StatusIn(this->top, "moved").identity, before.identity);
  EXPECT_EQ(this->Content(dir, "inside"), "inside");
  std::string real;
  ASSERT_TRUE(fs.RealPathOf(dir, real));
  EXPECT_EQ(platform::WithSeparator(real).substr(real.size() - 5), std::string("moved") + kSep);
}

// Entries go from one open directory into another without replacing anything: a file gets a
// second name there (one file, one identity), and a directory moves with what it holds.
TYPED_TEST(FileSystemContract, LinksAndMovesBetweenDirectoriesReplaceNothing) {
  auto& fs = this->fs;
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "kept"));
  Directory kept = fs.OpenSubdirectory(this->top, "kept");
  ASSERT_TRUE(kept.IsOpen());
  this->Make(this->top, "file", "old");
  ASSERT_TRUE(fs.HardLinkBetween(this->top, "file", kept, "file"));
  EXPECT_EQ(this->StatusIn(kept, "file").identity, this->StatusIn(this->top, "file").identity);
  EXPECT_EQ(this->Content(kept, "file"), "old");

  this->Make(this->top, "other", "other");
  platform::Result linked = fs.HardLinkBetween(this->top, "other", kept, "file");
  EXPECT_TRUE(linked.NameTaken());
  EXPECT_FALSE(linked.OtherVolume());
  platform::Result moved = fs.MoveBetween(this->top, "other", kept, "file");
  EXPECT_TRUE(moved.NameTaken());
  EXPECT_EQ(this->Content(kept, "file"), "old");
  EXPECT_EQ(this->Content(this->top, "other"), "other");

  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "dir"));
  Directory dir = fs.OpenSubdirectory(this->top, "dir");
  this->Make(dir, "inside", "inside");
  dir.Close();
  ASSERT_TRUE(fs.MoveBetween(this->top, "dir", kept, "dir"));
  EXPECT_EQ(this->Names(this->top), (std::vector<std::string>{"file", "kept", "other"}));
  EXPECT_EQ(this->Names(kept), (std::vector<std::string>{"dir", "file"}));
  Directory movedDir = fs.OpenSubdirectory(kept, "dir");
  EXPECT_EQ(this->Content(movedDir, "inside"), "inside");
  EXPECT_FALSE(fs.MoveBetween(this->top, "dir", kept, "again"));
}

TYPED_TEST(FileSystemContract, NamesEqualWithoutRegardToCaseWhereTheHostSaysSo) {
  auto& fs = this->fs;
  this->Make(this->top, "a.txt", "a");
  FileStatus status;
  EXPECT_EQ(static_cast<bool>(fs.StatusIn(this->top, "A.TXT", status)),
            TypeParam::kRules.namesIgnoreCase);
  File other = fs.CreateIn(this->top, "A.TXT", platform::FileAttributes::NewFile());
  EXPECT_EQ(other.IsOpen(), !TypeParam::kRules.namesIgnoreCase);
  if (TypeParam::kRules.namesIgnoreCase) {
    EXPECT_TRUE(other.Why().nameTaken);
    // A new spelling of the one name.
    if (TypeParam::kHost && testing_support::RunningUnderWine())
      GTEST_SKIP() << "Wine keeps the old spelling of a name renamed to another spelling";
    ASSERT_TRUE(fs.RenameIn(this->top, "a.txt", "A.txt", false));
    EXPECT_EQ(this->Names(this->top), std::vector<std::string>{"A.txt"});
  }
}

TYPED_TEST(FileSystemContract, IdentitiesTellOneFileFromAnother) {
  auto& fs = this->fs;
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "sub"));
  Directory sub = fs.OpenSubdirectory(this->top, "sub");
  this->Make(sub, "one", "1");
  this->Make(sub, "two", "1");
  const FileIdentity one = this->StatusIn(sub, "one").identity;
  EXPECT_NE(one, this->StatusIn(sub, "two").identity);
  EXPECT_EQ(one.volume, this->StatusIn(sub, "two").identity.volume);
  FileStatus byPath, byFile;
  ASSERT_TRUE(fs.StatusOf(this->base + "sub" + kSep + "one", byPath));
  File open = fs.OpenEntryIn(sub, "one", byFile);
  ASSERT_TRUE(open.IsOpen());
  EXPECT_EQ(byPath.identity, one);
  EXPECT_EQ(byFile.identity, one);
  ASSERT_TRUE(fs.Status(open, byFile));
  EXPECT_EQ(byFile.identity, one);

  // The chain runs from the entry up to the root, by path and from the open directory alike.
  FileStatus top, subStatus;
  ASSERT_TRUE(fs.StatusOfDirectory(this->top, top));
  ASSERT_TRUE(fs.StatusOfDirectory(sub, subStatus));
  std::vector<FileIdentity> fromPath, fromDirectory, ofFile;
  ASSERT_TRUE(fs.IdentityChain(this->base + "sub", fromPath));
  ASSERT_TRUE(fs.IdentityChainOf(sub, fromDirectory));
  ASSERT_TRUE(fs.IdentityChain(this->base + "sub" + kSep + "one", ofFile));
  EXPECT_EQ(fromPath, fromDirectory);
  ASSERT_GE(fromPath.size(), 3u);
  EXPECT_EQ(fromPath[0], subStatus.identity);
  EXPECT_EQ(fromPath[1], top.identity);
  ASSERT_EQ(ofFile.size(), fromPath.size() + 1);
  EXPECT_EQ(ofFile[0], one);
  EXPECT_EQ(ofFile[1], subStatus.identity);

  // The real path of an open directory reaches that same directory.
  std::string real;
  ASSERT_TRUE(fs.RealPathOf(sub, real));
  FileStatus atReal;
  ASSERT_TRUE(fs.StatusOf(real, atReal));
  EXPECT_EQ(atReal.identity, subStatus.identity);
}

TYPED_TEST(FileSystemContract, ARemovalLeavesTheDirectoriesToBeKept) {
  auto& fs = this->fs;
  const std::string tree = this->base + "tree" + kSep;
  for (const char* file : {"f", "b/g", "keep/h", "keep/deeper/i"}) {
    ASSERT_TRUE(testing_support::WriteWhole(fs, tree + testing_support::HostPath(file), file));
  }
  ASSERT_TRUE(testing_support::MakeDirectories(fs, tree + "c"));
  FileStatus keep;
  ASSERT_TRUE(fs.StatusOf(tree + "keep", keep));

  platform::Result kept = fs.RemoveTreeIn(this->top, "tree", {keep.identity});
  EXPECT_FALSE(kept);
  EXPECT_EQ(this->Fields(kept.Why()), "remove " + tree);
  EXPECT_EQ(kept.Why().reason, platform::kKeptReason);
  EXPECT_EQ(testing_support::NamesIn(fs, tree), std::vector<std::string>{"keep"});
  EXPECT_EQ(testing_support::NamesIn(fs, tree + "keep"), (std::vector<std::string>{"deeper", "h"}));

  // The directory itself to be kept: nothing goes.
  {
    Directory treeDirectory = fs.OpenSubdirectory(this->top, "tree");
    EXPECT_EQ(fs.RemoveTreeIn(treeDirectory, "keep", {keep.identity}).Why().reason,
              platform::kKeptReason);
  }  // closed: on Windows an open directory keeps its name until it is closed
  EXPECT_EQ(testing_support::NamesIn(fs, tree + "keep"), (std::vector<std::string>{"deeper", "h"}));

  ASSERT_TRUE(fs.RemoveTreeIn(this->top, "tree", {}));
  EXPECT_TRUE(this->Names(this->top).empty());
  platform::Result gone = fs.RemoveTreeIn(this->top, "tree", {});
  EXPECT_EQ(this->Fields(gone.Why()), "remove " + tree);
  this->ExpectMissing(gone.Why());
  // A file is no tree.
  this->Make(this->top, "file", "x");
  EXPECT_FALSE(fs.RemoveTreeIn(this->top, "file", {}));
  EXPECT_EQ(this->Content(this->top, "file"), "x");
}

TYPED_TEST(FileSystemContract, DatesAreKeptToTheHostsStep) {
  auto& fs = this->fs;
  this->Make(this->top, "file", "x");
  ASSERT_TRUE(fs.SetModifiedIn(this->top, "file", 1'600'000'001, 123'456'789));
  FileStatus status = this->StatusIn(this->top, "file");
  EXPECT_EQ(status.modifiedSeconds, 1'600'000'001);
  EXPECT_EQ(status.modifiedNanoseconds, 123'456'789 - 123'456'789 % TypeParam::kRules.dateStep);

  // Putting the same date back is a change all the same.
  File file = fs.Open(this->base + "file", platform::OpenMode::ReadWrite);
  ASSERT_TRUE(file.IsOpen());
  FileStatus before;
  ASSERT_TRUE(fs.Status(file, before));
  ASSERT_TRUE(fs.SetModified(file, status.modifiedSeconds, status.modifiedNanoseconds));
  FileStatus after;
  ASSERT_TRUE(fs.Status(file, after));
  EXPECT_EQ(after.modifiedNanoseconds, status.modifiedNanoseconds);
  EXPECT_TRUE(after.changedSeconds > before.changedSeconds ||
              (after.changedSeconds == before.changedSeconds &&
               after.changedNanoseconds > before.changedNanoseconds) ||
              TypeParam::kHost)  // a coarse host clock may not have moved on
      << "the change time stays";

  // A directory's date and attributes are its own.
  ASSERT_TRUE(fs.MakeDirectoryIn(this->top, "dir"));
  ASSERT_TRUE(fs.SetModifiedIn(this->top, "dir", 1'500'000'000, 0));
  EXPECT_EQ(this->StatusIn(this->top, "dir").modifiedSeconds, 1'500'000'000);
  const platform::FileAttributes attributes =
      this->StatusIn(this->top, "file").attributes.OpenForOwner();
  ASSERT_TRUE(fs.SetAttributesIn(this->top, "file", attributes));
  EXPECT_EQ(this->StatusIn(this->top, "file").attributes, attributes);
}

TYPED_TEST(FileSystemContract, LocksKeepASecondHolderOut) {
  auto& fs = this->fs;
  platform::DirectoryLock first, second;
  ASSERT_EQ(fs.LockOpenDirectory(this->top, first), platform::DirectoryLockResult::Locked);
  EXPECT_EQ(fs.LockDirectory(this->base, second), platform::DirectoryLockResult::HeldElsewhere);
  first.Release();
  EXPECT_EQ(fs.LockDirectory(this->base, second), platform::DirectoryLockResult::Locked);

  ASSERT_TRUE(testing_support::WriteWhole(fs, this->base + "job", "x"));
  {
    File holder = fs.Open(this->base + "job", platform::OpenMode::ReadWrite);
    ASSERT_TRUE(fs.Lock(holder, platform::FileLock::Exclusive));
    File other = fs.Open(this->base + "job", platform::OpenMode::Read);
    platform::Result refused = fs.Lock(other, platform::FileLock::Shared);
    EXPECT_EQ(this->Fields(refused.Why()), "lock " + this->base + "job");
  }  // closed by the File itself
  File later = fs.Open(this->base + "job", platform::OpenMode::Read);
  EXPECT_TRUE(fs.Lock(later, platform::FileLock::Exclusive));
}

// A look at a directory's lock tells whether another holder has it, and never takes it itself: a
// holder taking and giving it back over and over while another thread keeps looking is never
// refused.
TYPED_TEST(FileSystemContract, ALookAtALockTellsTheHolderAndNeverTakesIt) {
  auto& fs = this->fs;
  Directory again = fs.OpenDirectory(this->base);
  ASSERT_TRUE(again.IsOpen());
  const platform::DirectoryLockLook free = fs.LookAtLock(again);
  if (TypeParam::kHost && free == platform::DirectoryLockLook::CannotTell)
    GTEST_SKIP() << "the host does not show the locks of the file system of " << this->base;
  EXPECT_EQ(free, platform::DirectoryLockLook::Free);
  {
    platform::DirectoryLock held;
    ASSERT_EQ(fs.LockOpenDirectory(this->top, held), platform::DirectoryLockResult::Locked);
    EXPECT_EQ(fs.LookAtLock(again), platform::DirectoryLockLook::HeldElsewhere);
    EXPECT_EQ(fs.LookAtLock(this->top), platform::DirectoryLockLook::HeldElsewhere);
  }
  EXPECT_EQ(fs.LookAtLock(again), platform::DirectoryLockLook::Free);

  // The race with a holder is the host's matter: the memory file system tells a holder by the
  // handle it keeps, which a released lock closes outside the tree's own lock.
  if (!TypeParam::kHost)
    return;
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  std::thread looker([&] {
    while (!done.load()) {
      static_cast<void>(fs.LookAtLock(again));
      ++looks;
    }
  });
  int refused = 0;
  for (int i = 0; i < 2000 || looks.load() < 200; ++i) {
    platform::DirectoryLock lock;
    if (fs.LockOpenDirectory(this->top, lock) != platform::DirectoryLockResult::Locked)
      ++refused;
  }
  done = true;
  looker.join();
  EXPECT_EQ(refused, 0) << "while " << looks.load() << " looks were taken";
}

TYPED_TEST(FileSystemContract, ALinkInAnEntrysPlaceIsNeverFollowed) {
  if (TypeParam::kHost && testing_support::RunningUnderWine())
    GTEST_SKIP() << "Wine follows a reparse point where Windows stops at it";
  if (!TypeParam::kRules.links)
    GTEST_SKIP() << "no links here";
  auto& fs = this->fs;
  ASSERT_TRUE(testing_support::WriteWhole(fs, this->base + "dir" + kSep + "file", "x"));
  platform::Result made = fs.MakeLinkIn("dir", this->top, "link");
  if (TypeParam::kHost && !made)
    GTEST_SKIP() << "the host refuses links here: " << made.Why().reason;
  ASSERT_TRUE(made);
  ASSERT_TRUE(fs.MakeLinkIn("dir" + std::string(1, kSep) + "file", this->top, "fileLink"));
  EXPECT_EQ(this->StatusIn(this->top, "link").kind, EntryKind::Link);
  std::string target;
  ASSERT_TRUE(fs.ReadLinkIn(this->top, "link", target));
  EXPECT_EQ(target, "dir");
  EXPECT_FALSE(fs.OpenSubdirectory(this->top, "link").IsOpen());
  FileStatus status;
  EXPECT_FALSE(fs.OpenEntryIn(this->top, "fileLink", status).IsOpen());
  EXPECT_FALSE(fs.RemoveTreeIn(this->top, "link", {}));
  // By path a link is followed.
  EXPECT_EQ(testing_support::ReadWhole(fs, this->base + "link" + kSep + "file"), "x");
  ASSERT_TRUE(fs.StatusFollowingLinks(this->base + "link", status));
  EXPECT_EQ(status.kind, EntryKind::Directory);
  ASSERT_TRUE(fs.UnlinkIn(this->top, "link"));
  EXPECT_EQ(testing_support::NamesIn(fs, this->base + "dir"), std::vector<std::string>{"file"});
}

}  // namespace
