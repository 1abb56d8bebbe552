// A job that keeps versions: what a run deletes or replaces goes into a run folder of the versions
// folder, with its path, name and date, and never is lost on the way.
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/version_names.h"
#include "engine_fixture.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace engine_test {
namespace {

const std::string kVersions(kDefaultVersionsFolder);

class VersionsTest : public EngineTest {
 protected:
  VersionsTest() : EngineTest(Backing::Memory) {}
  explicit VersionsTest(Backing backing) : EngineTest(backing) {}

  void SetUp() override {
    EngineTest::SetUp();
    job.Versions.assign(1, '1');  // (GCC 12 at -O3 warns falsely about assigning "1")
  }

  // The run folders of the destination's versions folder, sorted.
  std::vector<std::string> RunFolders() { return NamesIn(Dst(kVersions)); }
  // The path of the only run folder (empty, with a failure, when there is not exactly one).
  std::string OnlyRunFolder() {
    const std::vector<std::string> folders = RunFolders();
    EXPECT_EQ(folders.size(), 1u);
    return folders.size() == 1 ? kVersions + "/" + folders[0] : std::string();
  }

  // The destination's entries but its versions folder.
  std::vector<std::string> Mirror() {
    std::vector<std::string> entries;
    for (const std::string& entry : EntriesBelow(destination)) {
      if (!entry.starts_with(kVersions + "/"))
        entries.push_back(entry);
    }
    return entries;
  }

  // The line of the report's footer that names the run folder; empty when there is none.
  std::string VersionsLine() {
    for (const std::string& line : ReportLines(report)) {
      if (line.starts_with("  Versionen: "))
        return line;
    }
    return std::string();
  }

  // A few files the same on both sides, so that the deletions stay below the job's limit.
  void AddUnchanged() {
    for (const char* name : {"k1.txt", "k2.txt", "k3.txt"}) {
      WriteFile(Src(name), name);
      WriteFile(Dst(name), name);
      SetModifiedTime(Src(name), 1'600'000'000);
      SetModifiedTime(Dst(name), 1'600'000'000);
    }
  }

  // Source and destination over one old state: a.txt is replaced, sub/b.txt deleted and the
  // directory gone/ deleted whole; c.txt stays.
  void MakeChangedTree() {
    MakeDirectories(Src("sub"));
    WriteFile(Src("a.txt"), "new a");
    WriteFile(Src("c.txt"), "same");
    MakeDirectories(Dst("sub"));
    MakeDirectories(Dst("gone/inner"));
    WriteFile(Dst("a.txt"), "old a");
    WriteFile(Dst("c.txt"), "same");
    WriteFile(Dst("sub/b.txt"), "old b");
    WriteFile(Dst("gone/x.txt"), "old x");
    WriteFile(Dst("gone/inner/y.txt"), "old y");
    SetModifiedTime(Src("a.txt"), 1'700'000'000);
    SetModifiedTime(Dst("a.txt"), 1'600'000'000);
    SetModifiedTime(Src("c.txt"), 1'600'000'000);
    SetModifiedTime(Dst("c.txt"), 1'600'000'000);
    SetModifiedTime(Dst("sub/b.txt"), 1'600'000'100);
    SetModifiedTime(Dst("gone/inner/y.txt"), 1'600'000'200);
  }
};

// The same on a destination with hard links and on one without (FAT, exFAT): every old content
// is in the run folder with its date, the mirror is exact, and the report names each version.
class VersionsOnBothKindsTest : public VersionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VersionsOnBothKindsTest, ARunKeepsWhatItReplacesAndDeletes) {
  const bool hardLinks = GetParam();
  MakeChangedTree();
  // One file large enough to be copied on the walk's own thread.
  WriteFile(Src("big.bin"), std::string(1'500'000, 'n'));
  WriteFile(Dst("big.bin"), std::string(1'500'000, 'o'));
  SetModifiedTime(Src("big.bin"), 1'700'000'000);
  FaultFileSystem fault(*memory);
  fault.noHardLinks = !hardLinks;
  {
    ScopedFileSystem scoped(fault);
    RunJob();
  }
  EXPECT_EQ(TheRunSummary.Errors.load(), 0);
  EXPECT_EQ(Mirror(), (std::vector<std::string>{"a.txt", "big.bin", "c.txt", "sub/"}));
  EXPECT_EQ(ReadFile(Dst("a.txt")), "new a");
  EXPECT_EQ(ReadFile(Dst("big.bin")), std::string(1'500'000, 'n'));

  const std::string run = OnlyRunFolder();
  platform::LocalDateTime start;
  EXPECT_TRUE(ReadRunFolderName(RunFolders().at(0), start)) << run;
  EXPECT_EQ(EntriesBelow(Dst(run)),
            (std::vector<std::string>{"a.txt", "big.bin", "gone/", "gone/inner/",
                                      "gone/inner/y.txt", "gone/x.txt", "sub/", "sub/b.txt"}));
  EXPECT_EQ(ReadFile(Dst(run + "/a.txt")), "old a");
  EXPECT_EQ(ReadFile(Dst(run + "/big.bin")), std::string(1'500'000, 'o'));
  // The versions folder is closed to others (here) or hidden (on Windows).
  EXPECT_EQ(StatusOf(Dst(kVersions)).attributes.OfDirectory(),
            platform::FileAttributes::HiddenFolder().OfDirectory());
  EXPECT_EQ(ReadFile(Dst(run + "/sub/b.txt")), "old b");
  EXPECT_EQ(ReadFile(Dst(run + "/gone/inner/y.txt")), "old y");
  EXPECT_EQ(StatusOf(Dst(run + "/a.txt")).modifiedSeconds, 1'600'000'000);
  EXPECT_EQ(StatusOf(Dst(run + "/sub/b.txt")).modifiedSeconds, 1'600'000'100);
  EXPECT_EQ(StatusOf(Dst(run + "/gone/inner/y.txt")).modifiedSeconds, 1'600'000'200);

  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"VERSIONED a.txt", "MODIFIED FILE a.txt", "VERSIONED big.bin",
                                      "MODIFIED FILE big.bin", "VERSIONED gone/",
                                      "DELETE FILE gone/inner/y.txt", "DELETE DIR gone/inner/",
                                      "DELETE FILE gone/x.txt", "DELETE DIR gone/",
                                      "VERSIONED sub/b.txt", "DELETE FILE sub/b.txt"}));
  EXPECT_EQ(Slashed(VersionsLine()), "  Versionen: " + Slashed(destination) + "/" + run + "/");

  // A quiet run makes no run folder and names none; the versions folder stays as it is.
  ResetRunSummary();
  RunJob();
  EXPECT_EQ(RunFolders().size(), 1u);
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{});
  EXPECT_EQ(VersionsLine(), "");
  EXPECT_EQ(ReadFile(Dst(run + "/a.txt")), "old a");
}

INSTANTIATE_TEST_SUITE_P(Links, VersionsOnBothKindsTest, ::testing::Bool());

// A directory that holds the job's report cannot move whole: its entries move one by one, and it
// stays with the report.
TEST_F(VersionsTest, ADirectoryHoldingTheReportMovesEntryByEntry) {
  AddUnchanged();
  MakeDirectories(Dst("logs"));
  WriteFile(Dst("logs/old.txt"), "old");
  report = Dst("logs/report.log");
  job.Report = report;
  WriteFile(report, "");
  RunJob();
  const std::string run = OnlyRunFolder();
  EXPECT_EQ(EntriesBelow(Dst(run)), (std::vector<std::string>{"logs/", "logs/old.txt"}));
  EXPECT_EQ(NamesIn(Dst("logs")), std::vector<std::string>{"report.log"});
  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"VERSIONED logs/old.txt", "DELETE FILE logs/old.txt"}));
}

// What the job's rules leave out stays where it is, also in a directory gone from the source: the
// rest of it moves into the run folder entry by entry, and the directory stays for what is left.
TEST_F(VersionsTest, WhatTheRulesLeaveOutStaysInADeletedDirectory) {
  AddUnchanged();
  job.Exclude = "*.keep";
  MakeDirectories(Dst("gone/inner"));
  WriteFile(Dst("gone/x.txt"), "old x");
  WriteFile(Dst("gone/inner/y.txt"), "old y");
  WriteFile(Dst("gone/inner/mine.keep"), "mine");
  RunJob();
  EXPECT_EQ(TheRunSummary.Errors.load(), 0);
  EXPECT_EQ(ReadFile(Dst("gone/inner/mine.keep")), "mine");
  const std::string run = OnlyRunFolder();
  EXPECT_EQ(EntriesBelow(Dst(run)),
            (std::vector<std::string>{"gone/", "gone/inner/", "gone/inner/y.txt", "gone/x.txt"}));
  EXPECT_EQ(Mirror(), (std::vector<std::string>{"gone/", "gone/inner/", "gone/inner/mine.keep",
                                                "k1.txt", "k2.txt", "k3.txt"}));
}

// Nothing but what is replaced or deleted is a version: a date-only fix-up makes none, and a quiet
// run makes no versions folder at all. An additive job versions what it replaces and keeps the
// rest.
TEST_F(VersionsTest, OnlyWhatIsReplacedOrDeletedBecomesAVersion) {
  WriteFile(Src("same.txt"), "same");
  WriteFile(Dst("same.txt"), "same");
  SetModifiedTime(Src("same.txt"), 1'700'000'000);
  SetModifiedTime(Dst("same.txt"), 1'600'000'000);
  RunJob();
  EXPECT_EQ(StatusOf(Dst("same.txt")).modifiedSeconds, 1'700'000'000);
  EXPECT_FALSE(Exists(Dst(kVersions)));
  EXPECT_EQ(VersionsLine(), "");

  job.Append = 1;
  WriteFile(Dst("extra.txt"), "kept");
  WriteFile(Src("same.txt"), "changed");
  SetModifiedTime(Src("same.txt"), 1'700'000'100);
  RunJob();
  EXPECT_EQ(ReadFile(Dst("extra.txt")), "kept");
  EXPECT_EQ(ReadFile(Dst("same.txt")), "changed");
  const std::string run = OnlyRunFolder();
  EXPECT_EQ(EntriesBelow(Dst(run)), std::vector<std::string>{"same.txt"});
  EXPECT_EQ(ReadFile(Dst(run + "/same.txt")), "same");
}

// A run folder of the same second, made by another run, is never used again: the run takes the
// next free name.
TEST_F(VersionsTest, ARunOfTheSameSecondGetsAFolderOfItsOwn) {
  AddUnchanged();
  WriteFile(Dst("old.txt"), "old");
  ScanJob();
  JobRun& run = Run();
  run.versionsFolder = Dst(kVersions) + platform::kPathSeparator;
  MakeDirectories(Dst(kVersions + "/" + RunFolderName(run.started)));
  WriteFile(Dst(kVersions + "/" + RunFolderName(run.started) + "/old.txt"), "another run's");
  CompareTrees(SourceTree, DestinationTree);
  EXPECT_EQ(SyncTree(DestinationTree), 0);
  EXPECT_EQ(RunFolders(),
            (std::vector<std::string>{RunFolderName(run.started), RunFolderName(run.started, 2)}));
  EXPECT_EQ(ReadFile(Dst(kVersions + "/" + RunFolderName(run.started) + "/old.txt")),
            "another run's");
  EXPECT_EQ(ReadFile(Dst(kVersions + "/" + RunFolderName(run.started, 2) + "/old.txt")), "old");
}

// The versions folder is the job's own: never deleted, copied into or counted; a source entry of
// its name at the source's top level (a backup of a backup) is left out with a warning that is no
// error.
TEST_F(VersionsTest, TheVersionsFolderIsTheJobsOwn) {
  AddUnchanged();
  WriteFile(Dst("old.txt"), "old");
  RunJob();
  const std::string run = OnlyRunFolder();
  MakeDirectories(Src(kVersions + "/1999-01-01 000000"));
  WriteFile(Src(kVersions + "/1999-01-01 000000/x.txt"), "source's own version");
  MakeDirectories(Src("deeper/" + kVersions));
  ResetRunSummary();
  RunJob();
  EXPECT_EQ(TheRunSummary.Errors.load(), 0);
  EXPECT_EQ(RunFolders(), std::vector<std::string>{run.substr(kVersions.size() + 1)});
  EXPECT_EQ(ReadFile(Dst(run + "/old.txt")), "old");
  EXPECT_TRUE(Exists(Dst("deeper/" + kVersions)));
  const std::vector<std::string> entries = ReportEntries(report);
  ASSERT_EQ(entries.size(), 3u) << ::testing::PrintToString(entries);
  EXPECT_TRUE(entries[0].starts_with("WARNING '" + Slashed(Src(kVersions)) + "' wird übersprungen"))
      << entries[0];
  EXPECT_EQ(entries[1], "NEW DIR deeper/");
  EXPECT_EQ(entries[2], "NEW DIR deeper/" + kVersions + "/");
}

// An entry that cannot be linked or moved into the run folder (another mount inside the
// destination) is kept, neither replaced nor deleted, with an error entry.
TEST_F(VersionsTest, WhatCannotBeKeptIsNeitherReplacedNorDeleted) {
  MakeChangedTree();
  FaultFileSystem fault(*memory);
  fault.betweenOtherVolumes = true;
  CapturedEcho echo;
  unattended = true;
  {
    ScopedFileSystem scoped(fault);
    RunJob();
  }
  // Standard error names each file kept.
  EXPECT_EQ(Slashed(CapturedEcho::Lines().at(0)),
            "sicharo: VERSION ERROR: " + Slashed(Dst("a.txt")) + ": Invalid cross-device link");
  EXPECT_EQ(ReadFile(Dst("a.txt")), "old a");
  EXPECT_EQ(ReadFile(Dst("sub/b.txt")), "old b");
  EXPECT_EQ(ReadFile(Dst("gone/inner/y.txt")), "old y");
  EXPECT_EQ(TheRunSummary.Errors.load(), 3);
  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"VERSION ERROR a.txt", "VERSION ERROR gone/",
                                      "VERSION ERROR sub/b.txt"}));
  // No copy is left behind under a temporary name.
  EXPECT_EQ(Mirror(),
            (std::vector<std::string>{"a.txt", "c.txt", "gone/", "gone/inner/", "gone/inner/y.txt",
                                      "gone/x.txt", "sub/", "sub/b.txt"}));
}

// Where the old file had to be moved away first (no hard links) and the new copy then cannot take
// its name, the old file goes back to its place.
TEST_F(VersionsTest, ACopyThatCannotTakeItsNamePutsTheOldFileBack) {
  MakeChangedTree();
  FaultFileSystem fault(*memory);
  fault.noHardLinks = true;
  fault.onRename = [](const std::string& path) { return !path.ends_with("a.txt"); };
  {
    ScopedFileSystem scoped(fault);
    RunJob();
  }
  EXPECT_EQ(ReadFile(Dst("a.txt")), "old a");
  const std::string run = OnlyRunFolder();
  EXPECT_FALSE(Exists(Dst(run + "/a.txt")));
  const std::vector<std::string> entries = ReportEntries(report);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0], "FILECOPY ERROR a.txt");
}

#ifndef _WIN32  // permission bits and processes: POSIX only

// Each directory in the run folder has the permission bits of the directory it stands for before
// anything is linked into it: a private file does not become readable through its version.
TEST_F(VersionsTest, RunFolderDirectoriesHaveTheirDirectorysBitsBeforeTheFirstLink) {
  for (int mode : {0700, 0751}) {
    SCOPED_TRACE(mode);
    RemoveAll(Dst(kVersions));
    MakeDirectories(Src("p"));
    MakeDirectories(Dst("p"));
    WriteFile(Src("p/f.txt"), "new " + std::to_string(mode));
    WriteFile(Dst("p/f.txt"), "old");
    ASSERT_TRUE(SetMode(Src("p"), mode));
    ASSERT_TRUE(SetMode(Dst("p"), mode));
    FaultFileSystem fault(*memory);
    uint32_t modeAtLink = 0;
    fault.onLinkBetween = [&](const std::string& path) {
      modeAtLink = ModeOf(path.substr(0, path.rfind('/')));
      return true;
    };
    {
      ScopedFileSystem scoped(fault);
      RunJob();
    }
    const std::string run = OnlyRunFolder();
    EXPECT_EQ(modeAtLink, static_cast<uint32_t>(mode));
    EXPECT_EQ(ModeOf(Dst(run + "/p")), static_cast<uint32_t>(mode));
    EXPECT_EQ(ReadFile(Dst(run + "/p/f.txt")), "old");
    RemoveAll(Src("p"));
    RemoveAll(Dst("p"));
  }
}

// The same on the disk, where a run can be killed and where mounts are real.
class HostVersionsTest : public VersionsTest, public ::testing::WithParamInterface<bool> {
 protected:
  HostVersionsTest() : VersionsTest(Backing::Disk) {}
};

// A run killed between keeping the old file and putting the new copy in its place (with hard
// links: between the link and the rename; without: between the two renames) leaves the old
// content somewhere, and the next run completes the mirror.
TEST_P(HostVersionsTest, ARunKilledBetweenItsStepsLosesNothing) {
  const bool hardLinks = GetParam();
  MakeChangedTree();
  AddUnchanged();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    FaultFileSystem fault;
    fault.noHardLinks = !hardLinks;
    std::atomic<bool> kept{false};
    fault.onLinkBetween = [&](const std::string&) { return kept = true; };
    fault.onMoveBetween = [&](const std::string&) { return kept = true; };
    fault.onRename = [&](const std::string&) {
      if (kept) {
        const char stopped = 's';
        static_cast<void>(write(fds[1], &stopped, 1));
        for (;;)
          pause();
      }
      return true;
    };
    ScopedFileSystem scoped(fault);
    RunJob();
    _exit(3);
  }
  close(fds[1]);
  char stopped = 0;
  const ssize_t got = read(fds[0], &stopped, 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  ASSERT_EQ(got, 1) << "the run never reached the step between";

  const std::string run = OnlyRunFolder();
  EXPECT_EQ(ReadFile(Dst(run + "/a.txt")), "old a");
  EXPECT_EQ(Exists(Dst("a.txt")), hardLinks);
  if (hardLinks) {
    EXPECT_EQ(ReadFile(Dst("a.txt")), "old a");
  }

  ResetRunSummary();
  RunJob();
  EXPECT_EQ(TheRunSummary.Errors.load(), 0);
  EXPECT_EQ(Mirror(),
            (std::vector<std::string>{"a.txt", "c.txt", "k1.txt", "k2.txt", "k3.txt", "sub/"}));
  EXPECT_EQ(ReadFile(Dst("a.txt")), "new a");
  EXPECT_EQ(ReadFile(Dst(run + "/a.txt")), "old a");
  for (const std::string& folder : RunFolders()) {
    const std::string path = kVersions + "/" + folder;
    EXPECT_TRUE(path == run || !Exists(Dst(path + "/a.txt")) ||
                ReadFile(Dst(path + "/a.txt")) == "old a")
        << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, HostVersionsTest, ::testing::Bool());

class HostMountVersionsTest : public VersionsTest {
 protected:
  HostMountVersionsTest() : VersionsTest(Backing::Disk) {}
  void TearDown() override {
    if (mounted_)
      umount2(Dst("mnt").c_str(), MNT_DETACH);
    VersionsTest::TearDown();
  }
  // Mounts `from` on the destination's directory mnt/ (a bind mount); false when refused.
  bool MountInDestination(const std::string& from) {
    MakeDirectories(Dst("mnt"));
    mounted_ = mount(from.c_str(), Dst("mnt").c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_;
  }

 private:
  bool mounted_ = false;
};

// A disk mounted inside the destination (here a bind mount): its entries cannot be linked or
// moved into the run folder, so they are kept, neither replaced nor deleted, with an error entry
// each.
TEST_F(HostMountVersionsTest, EntriesOnAnotherMountAreKept) {
  TempDir other;
  testing_support::WriteFile(other / "m.txt", "old m");
  testing_support::WriteFile(other / "gone.txt", "old g");
  if (!MountInDestination(other.path()))
    GTEST_SKIP() << "mount refused: " << std::strerror(errno);
  AddUnchanged();
  MakeDirectories(Src("mnt"));
  WriteFile(Src("mnt/m.txt"), "new m");
  SetModifiedTime(Src("mnt/m.txt"), 1'700'000'000);
  SetModifiedTime(Dst("mnt/m.txt"), 1'600'000'000);
  RunJob();
  EXPECT_EQ(ReadFile(Dst("mnt/m.txt")), "old m");
  EXPECT_EQ(ReadFile(Dst("mnt/gone.txt")), "old g");
  EXPECT_EQ(Sorted(ReportEntries(report)),
            (std::vector<std::string>{"VERSION ERROR mnt/gone.txt", "VERSION ERROR mnt/m.txt"}));
  EXPECT_EQ(TheRunSummary.Errors.load(), 2);
}

#endif

}  // namespace
}  // namespace engine_test
