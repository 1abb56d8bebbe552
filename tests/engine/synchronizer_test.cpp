// The synchronizer, through whole job runs on real trees: each action with its report entry, the
// failures, links, and what a failed copy leaves behind.
#include "engine/synchronizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

#include "engine/tree_comparer.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

// Index of `entry` in `entries`; fails the test when missing.
size_t At(const std::vector<std::string>& entries, const std::string& entry) {
  auto it = std::find(entries.begin(), entries.end(), entry);
  EXPECT_NE(it, entries.end()) << entry;
  return static_cast<size_t>(it - entries.begin());
}

class SyncTest : public EngineTest {
 protected:
  SyncTest() : EngineTest(Backing::Memory) {}
  explicit SyncTest(Backing backing) : EngineTest(backing) {}

  // Everything a mirror must reproduce, by relative path: kind, content, attributes and
  // modification time of files (to the nanosecond), targets of links. Directories by name only.
  std::map<std::string, std::string> Picture(const std::string& root) {
    std::map<std::string, std::string> picture;
    for (const std::string& relative : EntriesBelow(root)) {
      const std::string path = HostPath(root + "/" + relative);
      const platform::FileStatus st = StatusOf(path);
      if (st.kind == platform::EntryKind::Link) {
        picture[relative] = "link to " + ReadLink(path);
      } else if (st.kind == platform::EntryKind::Directory) {
        picture[relative] = "directory";
      } else {
        picture[relative] = "file " + ReadFile(path) + " attributes " +
                            std::to_string(st.attributes.native) + " time " +
                            std::to_string(st.modifiedSeconds) + "." +
                            std::to_string(st.modifiedNanoseconds);
      }
    }
    return picture;
  }

  bool HasTemporary(const std::string& directory) {
    for (const std::string& name : NamesIn(directory)) {
      if (IsTemporaryName(name))
        return true;
    }
    return false;
  }

  // For the tests of folder attributes: gives the directory `path` attributes that differ from a
  // new directory's (POSIX: `mode`; Windows: the hidden and system flags).
  void GiveDirectoryAttributes(const std::string& path, int mode) {
#ifdef _WIN32
    (void)mode;
    ASSERT_TRUE(SetNativeAttributes(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) << path;
#else
    ASSERT_TRUE(SetMode(path, mode)) << path;
#endif
  }

  platform::FileAttributes DirectoryAttributes(const std::string& path) {
    return StatusOf(path).attributes.OfDirectory();
  }
};

// On the disk: named pipes, and changes made to a file by the host's own calls while it is copied.
class HostSyncTest : public SyncTest {
 protected:
  HostSyncTest() : SyncTest(Backing::Disk) {}
};

TEST_F(SyncTest, EveryActionWithItsEntryThenASecondRunFindsNothingToDo) {
  WriteFile(Src("keep.txt"), "same");
  WriteFile(Dst("keep.txt"), "same");
  SetModifiedTime(Src("keep.txt"), 1'400'000'000, 123);
  SetModifiedTime(Dst("keep.txt"), 1'400'000'000, 123);
  WriteFile(Src("changed.txt"), "new content");
  WriteFile(Dst("changed.txt"), "old");
  WriteFile(Src("readonly.txt"), "newer");
  WriteFile(Dst("readonly.txt"), "older");
  SetModifiedTime(Dst("readonly.txt"), 1'000'000'000);
  ASSERT_TRUE(SetMode(Dst("readonly.txt"), 0440));
  WriteFile(Src("newfile.txt"), "fresh");
  ASSERT_TRUE(SetMode(Src("newfile.txt"), 0600));
  SetModifiedTime(Src("newfile.txt"), 1'300'000'000, 987'654'321);
  WriteFile(Src("newdir/sub/new.txt"), "deep");
  WriteFile(Dst("gone.txt"), "x");
  WriteFile(Dst("olddir/a"), "x");
  WriteFile(Dst("olddir/deeper/b"), "x");
  ASSERT_TRUE(SetMode(Dst("olddir/deeper"), 0500));
  WriteFile(Dst(std::string(kTemporaryPrefix) + "leftover"), "half a copy");

  RunJob();

  std::vector<std::string> entries = ReportEntries(report);
  EXPECT_EQ(Sorted(entries), Sorted({
                                 "MODIFIED FILE changed.txt",
                                 "MODIFIED FILE readonly.txt",
                                 "NEW FILE newfile.txt",
                                 "NEW DIR newdir/",
                                 "NEW DIR newdir/sub/",
                                 "NEW FILE newdir/sub/new.txt",
                                 "DELETE FILE gone.txt",
                                 "DELETE FILE olddir/a",
                                 "DELETE FILE olddir/deeper/b",
                                 "DELETE DIR olddir/deeper/",
                                 "DELETE DIR olddir/",
                             }));
  // A new directory before its contents; a deleted directory after its contents; at one level
  // the destination's own entries before the new ones.
  EXPECT_LT(At(entries, "NEW DIR newdir/"), At(entries, "NEW DIR newdir/sub/"));
  EXPECT_LT(At(entries, "NEW DIR newdir/sub/"), At(entries, "NEW FILE newdir/sub/new.txt"));
  EXPECT_LT(At(entries, "DELETE FILE olddir/deeper/b"), At(entries, "DELETE DIR olddir/deeper/"));
  EXPECT_LT(At(entries, "DELETE FILE olddir/a"), At(entries, "DELETE DIR olddir/"));
  EXPECT_LT(At(entries, "DELETE DIR olddir/deeper/"), At(entries, "DELETE DIR olddir/"));
  EXPECT_LT(At(entries, "DELETE FILE gone.txt"), At(entries, "NEW FILE newfile.txt"));
  EXPECT_LT(At(entries, "DELETE DIR olddir/"), At(entries, "NEW DIR newdir/"));

  EXPECT_EQ(Picture(destination), Picture(source));
  EXPECT_EQ(board.Progress.load(), 10000);

  // Run again: no entry, and no file is opened to find that out.
  FaultFileSystem hooked(Files());
  ScopedFileSystem installed(hooked);
  RunJob();
  EXPECT_EQ(ReportBody(report), (std::vector<std::string>{"<Einlesen>", "<Abgleichen>"}));
  EXPECT_EQ(hooked.openEntryCalls.load(), 0);
}

// Each failure is one error entry in the report, as before, and one line on the trouble echo of
// an unattended run that names the entry's kind, the full path and the host's reason.
TEST_F(SyncTest, FailedOperationsGetTheirErrorEntriesAndTheWalkGoesOn) {
  WriteFile(Src("newdir/inside.txt"), "x");
  WriteFile(Src("newfile.txt"), "x");
  WriteFile(Src("unreadable/x"), "x");
  WriteFile(Dst("stuck.txt"), "x");
  WriteFile(Dst("stuckdir/a"), "x");
  WriteFile(Dst("stuckdir/b"), "x");
  FaultFileSystem hooked(Files());
  hooked.onList = [&](const std::string& path) { return path != Src("unreadable/"); };
  hooked.onMakeDirectory = [&](const std::string& path) { return path != Dst("newdir"); };
  hooked.onRename = [&](const std::string& to) { return to != Dst("newfile.txt"); };
  hooked.onUnlink = [&](const std::string& path) { return path != Dst("stuck.txt"); };
  hooked.onRemoveTree = [&](const std::string& path) { return path != Dst("stuckdir"); };
  ScopedFileSystem installed(hooked);
  CapturedEcho echo;

  RunJob();

  // Nothing below a directory that could not be created is tried.
  EXPECT_EQ(Sorted(ReportEntries(report)),
            Sorted({
                "READ DIR ERROR Verzeichnis '" + Slashed(job.Source) +
                    "unreadable/' konnte nicht eingelesen werden. Wird übersprungen.",
                "NEW DIR unreadable/",
                "NEW DIR ERROR newdir/",
                "FILECOPY ERROR newfile.txt",
                "DEL FILE ERROR stuck.txt",
                "DELETE FILE stuckdir/a",
                "DELETE FILE stuckdir/b",
                "DEL DIR ERROR stuckdir/",
            }));
  const std::string reason(FaultFileSystem::kInjectedReason);
  EXPECT_EQ(Sorted(echo.Lines()), Sorted({
                                      "sicharo: READ DIR ERROR: " + Src("unreadable/: ") + reason,
                                      "sicharo: NEW DIR ERROR: " + Dst("newdir: ") + reason,
                                      "sicharo: FILECOPY ERROR: " + Dst("newfile.txt: ") + reason,
                                      "sicharo: DEL FILE ERROR: " + Dst("stuck.txt: ") + reason,
                                      "sicharo: DEL DIR ERROR: " + Dst("stuckdir: ") + reason,
                                  }));
  EXPECT_TRUE(Exists(Dst("stuck.txt")));
  EXPECT_TRUE(Exists(Dst("stuckdir")));
  EXPECT_FALSE(Exists(Dst("newfile.txt")));
  EXPECT_FALSE(HasTemporary(destination));
  EXPECT_TRUE(TheRunSummary.HadTrouble());
}

TEST_F(SyncTest, FailedCopyLeavesTheOldFileAndNoTemporaryFile) {
  const std::string fresh(600 * 1024, 'n');  // several blocks
  WriteFile(Src("file"), fresh);
  // Without a report, every read and write the hooks count is one of the copy's.
  job.Report.clear();
  struct Case {
    const char* name;
    bool kernelCopyFails, blockCopy;
    int failingRead, failingWrite;
    bool closeFails = false;
  };
  // A copy is made as a file without a name where the file system can, else as a named one.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed copy" : "named copy");
    for (const Case& c : {Case{"kernel copy fails", true, false, 0, 0},
                          Case{"write fails midway (disk full)", false, true, 0, 2},
                          Case{"read fails midway", false, true, 2, 0},
                          Case{"close fails (data lost on its way)", false, false, 0, 0, true}}) {
      SCOPED_TRACE(c.name);
      WriteFile(Dst("file"), "the good old copy");
      FaultFileSystem hooked(Files());
      hooked.unnamedUnsupported = !unnamed;
      hooked.copyRangeFails = c.kernelCopyFails;
      hooked.copyRangeUnsupported = c.blockCopy;
      hooked.closeFails = c.closeFails;
      hooked.onRead = [&](int call) { return call != c.failingRead; };
      hooked.onWrite = [&](int call) { return call != c.failingWrite; };
      ScopedFileSystem installed(hooked);

      RunJob();

      EXPECT_EQ(ReadFile(Dst("file")), "the good old copy");
      EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"file"});
    }
    // The block-by-block way, when the kernel cannot copy, gives the same copy.
    WriteFile(Dst("file"), "the good old copy");
    FaultFileSystem hooked(Files());
    hooked.unnamedUnsupported = !unnamed;
    hooked.copyRangeUnsupported = true;
    ScopedFileSystem installed(hooked);
    RunJob();
    EXPECT_EQ(ReadFile(Dst("file")), fresh);
    EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"file"});
  }
}

// A copy that fails on a full disk fails in a folder (a file without a name is the folder's) or in
// a temporary entry; its entry and its line on standard error name the file the copy was to make.
// A failure of the source file names the source file.
TEST_F(SyncTest, FailedCopiesNameTheFileBeingCopied) {
  WriteFile(Src("dir/new.txt"), "fresh");
  WriteFile(Src("dir/old.txt"), "changed");
  WriteFile(Dst("dir/old.txt"), "old");
  SetModifiedTime(Dst("dir/old.txt"), 1000000000);
  // The copies' own files, not the report.
  auto InDst = [&](const testing_support::FsCall& call) {
    return call.path.starts_with(destination);
  };
  struct Case {
    const char* what;
    std::function<void(FaultFileSystem&)> fault;
    bool sourceFails = false;
  };
  const std::vector<Case> cases = {
      {"kernel copy fails", [](FaultFileSystem& f) { f.copyRangeFails = true; }},
      {"write fails",
       [&](FaultFileSystem& f) {
         f.copyRangeUnsupported = true;
         f.failIf = [&](const testing_support::FsCall& call) {
           return call.operation == "Write" && InDst(call);
         };
       }},
      {"link or rename fails",
       [](FaultFileSystem& f) { f.onRename = [](const std::string&) { return false; }; }},
      {"close fails",
       [&](FaultFileSystem& f) {
         f.failIf = [&](const testing_support::FsCall& call) {
           return call.operation == "Close" && InDst(call);
         };
       }},
      {"read fails",
       [](FaultFileSystem& f) {
         f.copyRangeUnsupported = true;
         f.onRead = [](int) { return false; };
       },
       true},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed copy" : ", named copy"));
      FaultFileSystem hooked(Files());
      hooked.unnamedUnsupported = !unnamed;
      c.fault(hooked);
      CapturedEcho echo;
      {
        ScopedFileSystem installed(hooked);
        RunJob();
      }
      EXPECT_EQ(Sorted(ReportEntries(report)),
                Sorted({"FILECOPY ERROR dir/new.txt", "FILECOPY ERROR dir/old.txt"}));
      auto named = [&](const std::string& file) {
        return "sicharo: FILECOPY ERROR: " + (c.sourceFails ? Src(file) : Dst(file)) + ": " +
               std::string(FaultFileSystem::kInjectedReason);
      };
      EXPECT_EQ(Sorted(echo.Lines()), Sorted({named("dir/new.txt"), named("dir/old.txt")}));
      EXPECT_EQ(ReadFile(Dst("dir/old.txt")), "old");
    }
  }
}

// A new file whose copy cannot be closed cleanly does not keep its name, whichever way it was made.
TEST_F(SyncTest, NewFileWhoseCloseFailsIsNotLeftUnderItsName) {
  WriteFile(Src("new.txt"), "fresh content");
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed copy" : "named copy");
    FaultFileSystem hooked(Files());
    hooked.unnamedUnsupported = !unnamed;
    hooked.closeFails = true;
    {
      ScopedFileSystem installed(hooked);
      RunJob();
    }
    EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"FILECOPY ERROR new.txt"});
    EXPECT_EQ(NamesIn(destination), std::vector<std::string>{});
  }
}

// Where a file without a name is made but cannot be given one (a sandbox without /proc), the new
// file is copied once more as a named file and renamed into place.
TEST_F(SyncTest, NewFileThatCannotBeLinkedInIsCopiedAsANamedFile) {
  WriteFile(Src("dir/new.txt"), "fresh content");
  FaultFileSystem hooked(Files());
  hooked.unnamedNotLinkable = true;
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"NEW DIR dir/", "NEW FILE dir/new.txt"}));
  EXPECT_EQ(ReadFile(Dst("dir/new.txt")), "fresh content");
  EXPECT_EQ(NamesIn(Dst("dir")), std::vector<std::string>{"new.txt"});
}

// Between the scan and the copy, something may come to be at a new file's name: a file is
// replaced; a directory or a link stays as it is, and nothing is written through the link.
// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(SyncTest, NewFileReplacesOnlyAFileThatAppearedSinceTheScan) {
  WriteFile(temp / "outside/precious", "keep");
  WriteFile(Src("file"), "from the source");
  WriteFile(Src("dir"), "from the source");
  WriteFile(Src("link"), "from the source");
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed copy" : "named copy");
    RemoveAll(destination);
    MakeDirectories(destination);
    FaultFileSystem hooked(Files());
    hooked.unnamedUnsupported = !unnamed;
    ScopedFileSystem installed(hooked);
    ScanJob();
    CompareTrees(SourceTree, DestinationTree);
    StartSyncProgress(CountNodes(DestinationTree));
    WriteFile(Dst("file"), "came meanwhile");
    WriteFile(Dst("dir/inner"), "came meanwhile");
    MakeLink(temp / "outside/precious", Dst("link"));
    OpenReport(job.Report, job.Source, job.Destination);

    SyncTree(DestinationTree);

    CloseReport();
    EXPECT_EQ(Sorted(ReportEntries(report)),
              Sorted({"NEW FILE file", "FILECOPY ERROR dir", "FILECOPY ERROR link"}));
    EXPECT_EQ(ReadFile(Dst("file")), "from the source");
    EXPECT_EQ(ReadFile(Dst("dir/inner")), "came meanwhile");
    EXPECT_EQ(ReadLink(Dst("link")), temp / "outside/precious");
    EXPECT_EQ(ReadFile(temp / "outside/precious"), "keep");
    EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"dir", "file", "link"}));
  }
}

// A directory of the destination that a link has replaced since the scan is not worked in:
// nothing is deleted or written through the link.
#endif

// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(SyncTest, NothingIsDoneThroughALinkThatReplacedADirectorySinceTheScan) {
  WriteFile(Src("sub/new.txt"), "new");
  WriteFile(Dst("sub/old.txt"), "old");
  WriteFile(temp / "outside/old.txt", "keep");
  ScanJob();
  CompareTrees(SourceTree, DestinationTree);
  StartSyncProgress(CountNodes(DestinationTree));
  RemoveAll(Dst("sub"));
  MakeLink(temp / "outside", Dst("sub"));
  OpenReport(job.Report, job.Source, job.Destination);

  SyncTree(DestinationTree);

  CloseReport();
  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"DEL FILE ERROR sub/old.txt", "FILECOPY ERROR sub/new.txt"}));
  EXPECT_EQ(NamesIn(temp / "outside"), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(ReadFile(temp / "outside/old.txt"), "keep");
}

// A file that grows while it is copied is copied as it was when opened; the next run, finding
// another size, copies it again.
// A source file that changes while it is copied (truncated, rewritten in place with a new date,
// or only its change time moved) gives a copy that may match neither version: it is thrown away
// and the file copied once more. When it changes again, the copy fails and the destination keeps
// what it had. Both ways of copying, for a new and for a modified file.
#endif

// Changes of the change time by POSIX calls (pwrite, truncate, chmod).
#ifndef _WIN32
TEST_F(HostSyncTest, SourceThatChangesWhileCopiedIsNeverPlacedTorn) {
  constexpr size_t kSize = 600 * 1024;  // several blocks
  enum class Change { Truncate, Rewrite, TouchChangeTime };
  struct Case {
    const char* name;
    Change change;
    bool kernelCopy;
  };
  const Case cases[] = {
      {"truncated, kernel copy", Change::Truncate, true},
      {"truncated, block by block", Change::Truncate, false},
      {"rewritten with a new date, kernel copy", Change::Rewrite, true},
      {"rewritten with a new date, block by block", Change::Rewrite, false},
      {"change time only, kernel copy", Change::TouchChangeTime, true},
      {"change time only, block by block", Change::TouchChangeTime, false},
  };
  for (const Case& c : cases) {
    for (bool modified : {false, true}) {
      for (bool everyTime : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (modified ? ", modified file" : ", new file") +
                     (everyTime ? ", changes every time" : ", changes once"));
        fs::remove_all(destination);
        fs::create_directories(destination);
        WriteFile(Src("f"), std::string(kSize, 'a'));
        SetModifiedTime(Src("f"), 1'400'000'000);
        if (modified)
          WriteFile(Dst("f"), "the good old copy");

        // The change made during the copy of attempt `n` (1, 2): each one differs from the last.
        struct stat atOpen {};
        auto changeSource = [&](int n) {
          const std::string path = Src("f");
          switch (c.change) {
            case Change::Truncate:
              ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kSize - n * 100 * 1024)), 0);
              break;
            case Change::Rewrite: {
              int fd = open(path.c_str(), O_WRONLY);
              ASSERT_GE(fd, 0);
              std::string text(static_cast<size_t>(StatOf(path).st_size),
                               static_cast<char>('a' + n));
              ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
              close(fd);
              SetModifiedTime(path, 1'500'000'000 + n, 500);
              break;
            }
            case Change::TouchChangeTime:
              // Waits for the clock, never on luck: repeated until the change time has moved.
              for (int tries = 0; tries < 5000; ++tries) {
                ASSERT_EQ(chmod(path.c_str(), StatOf(path).st_mode & 07777), 0);
                struct stat now = StatOf(path);
                if (now.st_ctim.tv_sec != atOpen.st_ctim.tv_sec ||
                    now.st_ctim.tv_nsec != atOpen.st_ctim.tv_nsec)
                  break;
                usleep(1000);
              }
              break;
          }
        };
        int attempts = 0, callsInAttempt = 0, changes = 0, namings = 0;
        auto duringCopy = [&](int triggerCall) {
          if (++callsInAttempt == triggerCall && (everyTime || attempts == 1)) {
            ++changes;
            changeSource(attempts);
          }
          return true;
        };
        FaultFileSystem hooked;
        hooked.copyRangeUnsupported = !c.kernelCopy;
        hooked.afterOpenEntry = [&](const std::string& path) {
          if (path == Src("f")) {
            ++attempts;
            callsInAttempt = 0;
            atOpen = StatOf(path);
          }
        };
        // Block by block: between the first and the second read; in the kernel: as it copies.
        hooked.onRead = [&](int) { return duringCopy(2); };
        hooked.onCopyRange = [&](int) { return duringCopy(1); };
        hooked.onRename = [&](const std::string& path) {
          namings += path == Dst("f");
          return true;
        };
        {
          ScopedFileSystem installed(hooked);
          RunJob();
        }

        EXPECT_EQ(attempts, 2);
        EXPECT_EQ(changes, everyTime ? 2 : 1);
        EXPECT_FALSE(HasTemporary(destination));
        const std::string entry = modified ? "MODIFIED FILE f" : "NEW FILE f";
        if (everyTime) {
          EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"FILECOPY ERROR f"});
          EXPECT_EQ(namings, 0);
          if (modified)
            EXPECT_EQ(ReadFile(Dst("f")), "the good old copy");
          else
            EXPECT_FALSE(Exists(Dst("f")));
          // The next run tries again.
          RunJob();
          EXPECT_EQ(ReportEntries(report), std::vector<std::string>{entry});
        } else {
          // Copied on the second attempt, as the file is after the change, and named once.
          EXPECT_EQ(ReportEntries(report), std::vector<std::string>{entry});
          EXPECT_EQ(namings, 1);
        }
        EXPECT_EQ(Picture(destination), Picture(source));
      }
    }
  }
}
#endif

// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(SyncTest, LinksAreMirroredAsLinksAndNothingOutsideTheDestinationIsTouched) {
  WriteFile(temp / "outside/precious", "keep me");
  WriteFile(temp / "outside2/precious", "keep me too");
  MakeLink("target-1", Src("new-link"));
  MakeLink("target-2", Src("moved"));
  MakeLink("target-old", Dst("moved"));
  // A destination link where the source has a directory: the link goes, a directory is made.
  MakeLink(temp / "outside", Dst("dir"));
  WriteFile(Src("dir/file"), "into the destination");
  // A directory to delete holds a link to outside that the walk cannot delete itself.
  WriteFile(Dst("old/plain"), "x");
  MakeLink(temp / "outside2", Dst("old/escape"));
  FaultFileSystem hooked(Files());
  hooked.onUnlink = [&](const std::string& path) { return path != Dst("old/escape"); };
  ScopedFileSystem installed(hooked);

  RunJob();

  std::vector<std::string> entries = ReportEntries(report);
  EXPECT_EQ(Sorted(entries), Sorted({
                                 "NEW FILE new-link",
                                 "MODIFIED FILE moved",
                                 "DELETE FILE dir",
                                 "NEW DIR dir/",
                                 "NEW FILE dir/file",
                                 "DELETE FILE old/plain",
                                 "DEL FILE ERROR old/escape",
                                 "DELETE DIR old/",
                             }));
  EXPECT_LT(At(entries, "DELETE FILE dir"), At(entries, "NEW DIR dir/"));
  EXPECT_EQ(ReadLink(Dst("new-link")), "target-1");
  EXPECT_EQ(ReadLink(Dst("moved")), "target-2");
  EXPECT_EQ(Picture(destination), Picture(source));
  EXPECT_EQ(NamesIn(temp / "outside"), std::vector<std::string>{"precious"});
  EXPECT_EQ(NamesIn(temp / "outside2"), std::vector<std::string>{"precious"});
  EXPECT_EQ(ReadFile(temp / "outside/precious"), "keep me");
}
#endif

// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(SyncTest, AdditiveJobLeavesEntriesOfAnotherKindInPlace) {
  job.Append = 1;
  WriteFile(Src("x"), "file in the source");
  WriteFile(Dst("x/inner"), "directory in the destination");
  WriteFile(Src("y/inner"), "directory in the source");
  WriteFile(Dst("y"), "file in the destination");
  WriteFile(Src("l"), "file in the source");
  MakeLink("somewhere", Dst("l"));
  WriteFile(Dst("extra"), "kept");

  RunJob();

  EXPECT_EQ(Sorted(ReportEntries(report)), Sorted({
                                               "FILECOPY ERROR x",
                                               "NEW DIR ERROR y/",
                                               "FILECOPY ERROR l",
                                           }));
  EXPECT_EQ(ReadFile(Dst("x/inner")), "directory in the destination");
  EXPECT_EQ(ReadFile(Dst("y")), "file in the destination");
  EXPECT_EQ(ReadLink(Dst("l")), "somewhere");
  EXPECT_EQ(ReadFile(Dst("extra")), "kept");
}
#endif

TEST_F(SyncTest, NamesDifferingInCaseAreDeletedBeforeTheNewOneIsMade) {
  WriteFile(Src("Name/file"), "new");
  WriteFile(Dst("name/file"), "old");

  RunJob();

  EXPECT_EQ(ReportEntries(report), (std::vector<std::string>{
                                       "DELETE FILE name/file",
                                       "DELETE DIR name/",
                                       "NEW DIR Name/",
                                       "NEW FILE Name/file",
                                   }));
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"Name"});
}

// Named pipes in a tree are a POSIX matter.
#ifndef _WIN32
TEST_F(HostSyncTest, SpecialFilesAreNotMirroredAndAreDeletedFromTheDestination) {
  ASSERT_EQ(mkfifo(Src("source-pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Dst("old-pipe").c_str(), 0644), 0);
  WriteFile(Src("file"), "x");  // a source with nothing but the pipe would count as empty

  RunJob();

  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"DELETE FILE old-pipe", "NEW FILE file"}));
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"file"});
}
#endif

TEST_F(SyncTest, NonRecursiveJobWorksOnTheFirstLevelOnly) {
  job.Recursive = 0;
  WriteFile(Src("newdir/not-copied"), "x");
  WriteFile(Src("top"), "x");
  WriteFile(Dst("olddir/a/b"), "x");

  RunJob();

  EXPECT_EQ(Sorted(ReportEntries(report)), Sorted({
                                               "NEW FILE top",
                                               "NEW DIR newdir/",
                                               "DELETE DIR olddir/",
                                           }));
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"newdir", "top"}));
  EXPECT_TRUE(NamesIn(Dst("newdir")).empty());
}

TEST_F(SyncTest, ProgressMovesAlsoForTreesOfMoreThanTenThousandEntries) {
  FileTree tree;
  for (int i = 0; i < 10000; ++i)
    tree.Nodes.emplace_back().Name = "unchanged" + std::to_string(i);
  StartSyncProgress(20000);

  EXPECT_EQ(SyncTree(tree), 0);

  EXPECT_EQ(board.Progress.load(), 5000);
  EXPECT_EQ(board.StatusLine2.Get(), "unchanged9999");
}

// A large file is copied in pieces, on the walk's thread: after each the bar has moved by its
// bytes and status line 2 tells them, never going back, and the walk ends at 10000 with the copy
// whole; in kernel space and block by block alike.
TEST_F(SyncTest, LargeCopyMovesTheProgressByItsBytesPieceByPiece) {
  const std::string large(size_t{40} << 20, 'L');  // two pieces of the copy
  const std::string entry = std::string("film") + platform::kPathSeparator + "big.mkv";
  const std::thread::id walk = std::this_thread::get_id();
  for (bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "kernel copy" : "block by block");
    RemoveAll(destination);
    MakeDirectories(destination);
    WriteFile(Src("a.txt"), "small");
    WriteFile(Src("film/big.mkv"), large);
    WriteFile(Src("z.txt"), "small");
    FaultFileSystem hooked(Files());
    hooked.copyRangeUnsupported = !kernel;
    std::vector<int32_t> progress;  // as each piece of the large copy begins
    std::vector<std::string> lines;
    auto look = [&](int) {
      if (std::this_thread::get_id() == walk &&
          (progress.empty() || progress.back() != board.Progress.load())) {
        progress.push_back(board.Progress.load());
        lines.push_back(board.StatusLine2.Get());
      }
      return true;
    };
    (kernel ? hooked.onCopyRange : hooked.onWrite) = look;
    ScopedFileSystem installed(hooked);
    ScanJob();
    CompareTrees(SourceTree, DestinationTree);
    StartSyncProgress(CountNodes(DestinationTree));
    board.Progress = 0;

    SyncTree(DestinationTree);

    ASSERT_EQ(progress.size(), 2u);
    EXPECT_GT(progress[0], 0);  // a.txt, an entry of four
    EXPECT_LT(progress[0], 100);
    EXPECT_GT(progress[1], 7000);  // 32 of 40 MiB
    EXPECT_LT(progress[1], 9000);
    EXPECT_EQ(lines[0], entry + " – 0,0 von 40,0 MB");
    EXPECT_TRUE(lines[1].starts_with(entry + " – 32,0 von 40,0 MB")) << lines[1];
    EXPECT_EQ(board.Progress.load(), 10000);
    EXPECT_TRUE(ReadFile(Dst("film/big.mkv")) == large);
  }
}

// Deleting a directory takes the links inside it, never what they lead to; a destination link to
// a directory is removed as a link.
// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(SyncTest, DeletedTreeTakesItsLinksNotWhatTheyLeadTo) {
  WriteFile(Src("kept"), "x");
  WriteFile(Dst("kept"), "x");
  WriteFile(temp / "outside/precious", "keep");
  WriteFile(Dst("tree/a/b/c"), "x");
  MakeLink(temp / "outside", Dst("tree/a/escape"));
  MakeLink(temp / "outside", Dst("link-itself"));
  SetModifiedTime(Src("kept"), 1000000000);
  SetModifiedTime(Dst("kept"), 1000000000);

  RunJob();

  EXPECT_EQ(Sorted(ReportEntries(report)),
            Sorted({"DELETE FILE tree/a/b/c", "DELETE DIR tree/a/b/", "DELETE FILE tree/a/escape",
                    "DELETE DIR tree/a/", "DELETE DIR tree/", "DELETE FILE link-itself"}));
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"kept"});
  EXPECT_EQ(ReadFile(temp / "outside/precious"), "keep");
}
#endif

// A mirrored folder gets the source folder's attributes (permission bits; on Windows the hidden
// and system flags); a new one is never more open than its source's, not even before it is filled,
// and one that its owner cannot write is filled first. One whose attributes differ is caught up.
TEST_F(SyncTest, FolderAttributesAreMirroredAndNeverMoreOpenThanTheSource) {
  WriteFile(Src("private/secret"), "s");
  WriteFile(Src("shared/sub/doc"), "d");
  WriteFile(Src("readonly/inner/file"), "r");
  WriteFile(Src("locked/old"), "o");
  WriteFile(Dst("locked/old"), "o");
  SetModifiedTime(Src("locked/old"), 1'400'000'000);
  SetModifiedTime(Dst("locked/old"), 1'400'000'000);
  WriteFile(Src("locked/new"), "n");
  MakeDirectories(Src("changed"));
  MakeDirectories(Dst("changed"));
  GiveDirectoryAttributes(Src("private"), 0700);
  GiveDirectoryAttributes(Src("shared"), 0750);
  GiveDirectoryAttributes(Src("shared/sub"), 0705);
  GiveDirectoryAttributes(Src("readonly/inner"), 0500);
  GiveDirectoryAttributes(Src("readonly"), 0555);
  GiveDirectoryAttributes(Src("locked"), 0555);
  GiveDirectoryAttributes(Dst("locked"), 0555);
  GiveDirectoryAttributes(Src("changed"), 0711);
  const std::vector<std::string> folders = {"private",        "shared", "shared/sub", "readonly",
                                            "readonly/inner", "locked", "changed"};
  FaultFileSystem hooked(Files());
  std::mutex mutex;
  // The attributes of each directory when its own are first set on it.
  std::map<std::string, platform::FileAttributes> before;
  hooked.onSetAttributes = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (StatusOf(path).kind == platform::EntryKind::Directory && !before.count(path))
      before[path] = DirectoryAttributes(path);
    return true;
  };
  platform::FileAttributes lockedWhenFilled;
  hooked.onRename = [&](const std::string& to) {
    if (to == Dst("locked/new"))
      lockedWhenFilled = DirectoryAttributes(Dst("locked"));
    return true;
  };
  {
    ScopedFileSystem installed(hooked);
    RunJob();
  }

  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(DirectoryAttributes(Dst(folder)), DirectoryAttributes(Src(folder)));
  }
  EXPECT_EQ(ReadFile(Dst("readonly/inner/file")), "r");
  EXPECT_EQ(ReadFile(Dst("locked/new")), "n");
  // Catching up a folder's attributes writes no entry, like a file's.
  EXPECT_EQ(
      Sorted(ReportEntries(report)),
      Sorted({"NEW DIR private/", "NEW FILE private/secret", "NEW DIR shared/",
              "NEW DIR shared/sub/", "NEW FILE shared/sub/doc", "NEW DIR readonly/",
              "NEW DIR readonly/inner/", "NEW FILE readonly/inner/file", "NEW FILE locked/new"}));
  EXPECT_FALSE(TheRunSummary.HadTrouble());
#ifndef _WIN32
  // Made for the owner alone, whatever the umask, until the source's bits are set.
  for (const char* made : {"private", "shared", "shared/sub", "readonly", "readonly/inner"})
    EXPECT_EQ(before[Dst(made)], platform::FileAttributes{0700}) << made;
  // Opened for its owner, and for nobody else, while a file was put into it.
  EXPECT_EQ(lockedWhenFilled, platform::FileAttributes{0755});
#endif

  // Nothing left to catch up: the next run sets nothing.
  before.clear();
  {
    ScopedFileSystem installed(hooked);
    RunJob();
  }
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{});
}

#ifndef _WIN32
// A folder that its owner cannot write gets its bits back also when a stop ends the walk while
// it was open for the owner (on Windows no flag keeps the owner out).
TEST_F(SyncTest, FolderOpenedForItsOwnerGetsItsBitsBackAfterAStop) {
  for (const char* folder : {"a", "b", "c"}) {
    for (const char* file : {"1", "2", "3"})
      WriteFile(Src(std::string(folder) + "/sub/" + file), file);
    MakeDirectories(Dst(std::string(folder) + "/sub"));
    GiveDirectoryAttributes(Src(std::string(folder) + "/sub"), 0500);
    GiveDirectoryAttributes(Dst(std::string(folder) + "/sub"), 0500);
    GiveDirectoryAttributes(Src(folder), 0555);
    // Already mirrored with its bits: whether or not the walk reaches it before the stop (the
    // listing's order is the file system's), it must end with them.
    GiveDirectoryAttributes(Dst(folder), 0555);
  }
  FaultFileSystem hooked(Files());
  std::atomic<int> placed{0};
  hooked.onRename = [&](const std::string&) {
    if (++placed == 4)
      RunStateWord().store(CancelRequested);
    return true;
  };
  {
    ScopedFileSystem installed(hooked);
    RunJob();
  }
  ASSERT_LT(placed.load(), 9);
  for (const char* folder : {"a", "b", "c"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(ModeOf(Dst(folder)), 0555u);
    EXPECT_EQ(ModeOf(Dst(std::string(folder) + "/sub")), 0500u);
  }
  EXPECT_FALSE(HasTemporary(destination));
}
#endif

// A date or attributes that cannot be set, on a copy or on a file the comparison catches up, is
// an error entry after "Abgleichen:", echoed in an unattended run; the copy itself stays.
TEST_F(SyncTest, DatesAndAttributesThatCannotBeSetAreErrorEntries) {
  const int64_t t = 1'400'000'000;
  WriteFile(Src("a/f"), "a");
  WriteFile(Src("b/f"), "b");
  WriteFile(Src("c/same"), "same");
  WriteFile(Dst("c/same"), "same");
  SetModifiedTime(Src("c/same"), t);
  SetModifiedTime(Dst("c/same"), t - 60);
  WriteFile(Src("d/bits"), "bits");
  WriteFile(Dst("d/bits"), "bits");
  SetModifiedTime(Src("d/bits"), t);
  SetModifiedTime(Dst("d/bits"), t);
#ifdef _WIN32
  ASSERT_TRUE(SetNativeAttributes(Src("d/bits"), FILE_ATTRIBUTE_HIDDEN));
#else
  ASSERT_TRUE(SetMode(Src("d/bits"), 0600));
#endif
  FaultFileSystem hooked(Files());
  hooked.failIf = [&](const testing_support::FsCall& call) {
    const std::string path(call.path);
    return (call.operation == "SetAttributes" && path.starts_with(Dst("a/"))) ||
           (call.operation == "SetModified" && path.starts_with(Dst("b/"))) ||
           (call.operation == "SetModifiedIn" && path == Dst("c/same")) ||
           (call.operation == "SetAttributesIn" && path == Dst("d/bits"));
  };
  unattended = true;
  CapturedEcho echo;
  {
    ScopedFileSystem installed(hooked);
    RunJob();
  }

  const std::vector<std::string> body = ReportBody(report);
  ASSERT_GE(body.size(), 4u);
  // The comparison's own come first after the phase line.
  EXPECT_EQ(body[1], "<Abgleichen>");
  EXPECT_EQ(Sorted({body[2], body[3]}),
            Sorted({"ATTRIBUTE ERROR c/same", "ATTRIBUTE ERROR d/bits"}));
  const std::vector<std::string> entries = ReportEntries(report);
  EXPECT_EQ(At(entries, "NEW FILE a/f") + 1, At(entries, "ATTRIBUTE ERROR a/f"));
  EXPECT_EQ(At(entries, "NEW FILE b/f") + 1, At(entries, "ATTRIBUTE ERROR b/f"));
  const std::string reason(FaultFileSystem::kInjectedReason);
  EXPECT_EQ(Sorted(echo.Lines()), Sorted({
                                      "sicharo: ATTRIBUTE ERROR: " + Dst("a/f: ") + reason,
                                      "sicharo: ATTRIBUTE ERROR: " + Dst("b/f: ") + reason,
                                      "sicharo: ATTRIBUTE ERROR: " + Dst("c/same: ") + reason,
                                      "sicharo: ATTRIBUTE ERROR: " + Dst("d/bits: ") + reason,
                                  }));
  EXPECT_EQ(TheRunSummary.Errors.load(), 4);
  EXPECT_EQ(ReadFile(Dst("a/f")), "a");
  EXPECT_EQ(ReadFile(Dst("b/f")), "b");
  EXPECT_FALSE(HasTemporary(Dst("a")));
}

#ifndef _WIN32
// A destination that keeps no permission bits (FAT, exFAT) is never asked to set them, so no
// such call can fail there (Windows keeps its attribute flags on FAT and sets them).
TEST_F(SyncTest, DestinationWithoutPermissionBitsGetsNoAttributeCalls) {
  timeRule = platform::TimeRule::Coarse;
  WriteFile(Src("dir/new"), "n");
  WriteFile(Src("same"), "same");
  WriteFile(Dst("same"), "same");
  ASSERT_TRUE(SetMode(Src("same"), 0600));
  ASSERT_TRUE(SetMode(Src("dir"), 0700));
  MakeDirectories(Src("old"));
  MakeDirectories(Dst("old"));
  ASSERT_TRUE(SetMode(Src("old"), 0700));
  std::atomic<int> attributeCalls{0};
  FaultFileSystem hooked(Files());
  hooked.failIf = [&](const testing_support::FsCall& call) {
    const bool attributes =
        call.operation == "SetAttributes" || call.operation == "SetAttributesIn";
    attributeCalls += attributes ? 1 : 0;
    return attributes;
  };
  {
    ScopedFileSystem installed(hooked);
    RunJob();
  }
  timeRule = std::nullopt;
  EXPECT_EQ(attributeCalls.load(), 0);
  EXPECT_EQ(Sorted(ReportEntries(report)), Sorted({"NEW DIR dir/", "NEW FILE dir/new"}));
  EXPECT_FALSE(TheRunSummary.HadTrouble());
}
#endif

// "A" is written at ..:00.1 and backed up, "B" of the same size at ..:00.9: the pair has another
// date and is copied, whether the destination's step comes from its type or is learnt by setting
// a date and reading it back. The copy then matches its source without being read.
TEST_F(SyncTest, AChangeWithinOneSecondIsCopied) {
  const int64_t t = 1'500'000'000;
  for (std::optional<int32_t> step : {std::optional<int32_t>(), std::optional<int32_t>(0)}) {
    SCOPED_TRACE(step ? "a type not known" : "the host's type");
    dateStep = step;
    RemoveAll(source);
    RemoveAll(destination);
    MakeDirectories(destination);
    WriteFile(Src("f"), "A");
    SetModifiedTime(Src("f"), t, 100'000'000);
    RunJob();
    ASSERT_EQ(ReadFile(Dst("f")), "A");

    WriteFile(Src("f"), "B");
    SetModifiedTime(Src("f"), t, 900'000'000);
    RunJob();
    EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"MODIFIED FILE f"});
    EXPECT_EQ(ReadFile(Dst("f")), "B");

    FaultFileSystem hooked(Files());
    {
      ScopedFileSystem installed(hooked);
      RunJob();
    }
    EXPECT_EQ(hooked.openEntryCalls.load(), 0);
    EXPECT_EQ(ReportEntries(report), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"f"});
  }
}

// A destination of a type the program does not know that keeps whole seconds (as sshfs does) is
// learnt as such: its copies, cut down to the second, are never read again on later runs.
TEST_F(SyncTest, DestinationLearntToKeepWholeSecondsFindsItsCopiesEqual) {
  dateStep = 0;
  WriteFile(Src("f"), "A");
  SetModifiedTime(Src("f"), 1'500'000'000, 123'456'789);
  FaultFileSystem hooked(Files());
  hooked.wholeSecondTimes = true;
  ScopedFileSystem installed(hooked);
  RunJob();
  ASSERT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE f"});
  ASSERT_EQ(StatusOf(Dst("f")).modifiedNanoseconds, 0);

  hooked.openEntryCalls = 0;
  RunJob();
  EXPECT_EQ(hooked.openEntryCalls.load(), 0);
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{});
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace engine_test
