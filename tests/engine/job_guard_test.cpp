// The guards of a job: source and destination that overlap, empty base directories, the job's
// own files inside its trees, and one run per destination at a time.
#include "engine/job_guard.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <map>

#include "engine_fixture.h"
#include "jobs/job_store.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using testing_support::HostPath;

const std::string kOverlap = "CANCEL Quelle und Ziel überschneiden sich.";
const std::string kUnavailable = "CANCEL Quell-/Zielverzeichnis nicht verfügbar.";
const std::string kLocked = "CANCEL Das Ziel wird gerade von einem anderen Lauf gesichert.";

// Every entry below `root` with its content ("->target" for a link, "/" for a directory), the
// report left out.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& report) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    if (path == report)
      continue;
    if (it->is_symlink())
      entries[path] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      entries[path] = "/";
    else
      entries[path] = ReadFile(path);
  }
  return entries;
}

// Whether the report at `path` ends with its footer's last line.
bool EndsWithFooter(const std::string& path) {
  std::vector<std::string> lines = ReportLines(path);
  return !lines.empty() && lines.back() == std::string(64, '-');
}

// A file system that lets the job read and change nothing outside the test's directory and
// records every change it asks for, so that even a guard that fails cannot reach the root.
class FencedFileSystem : public FaultFileSystem {
 public:
  explicit FencedFileSystem(const std::string& inside)
      : inside_(inside + platform::kPathSeparator) {
    onList = [this](const std::string& path) { return Note(listed, path); };
    PathHook change = [this](const std::string& path) { return Note(changed, path); };
    onMakeDirectory = onUnlink = onRemoveTree = onRename = onMakeLink = change;
    // Files made by a copy, named or not.
    failIf = [this](const testing_support::FsCall& call) {
      return (call.operation == "CreateIn" || call.operation == "CreateUnnamedIn") &&
             !Note(changed, std::string(call.path));
    };
  }
  std::vector<std::string> listed, changed;

 private:
  bool Note(std::vector<std::string>& list, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    list.push_back(path);
    return path.starts_with(inside_);
  }
  std::string inside_;
  std::mutex mutex_;
};

// Another holder of a destination's lock, as another run would be.
class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) : path_(path) {}
  bool Take() {
    return platform::HostFileSystem().LockDirectory(path_, lock_) ==
           platform::DirectoryLockResult::Locked;
  }

 private:
  std::string path_;
  platform::DirectoryLock lock_;
};

class JobGuardTest : public EngineTest {
 protected:
  void TearDown() override {
    JobFilePath.clear();
    EngineTest::TearDown();
  }
};

TEST_F(JobGuardTest, OverlappingDirectoriesCancelTheJobBeforeAnythingIsRead) {
  WriteFile(temp / "ablage/photos/a.jpg", "photo");
  WriteFile(temp / "ablage/b.txt", "b");
  WriteFile(temp / "neben/c.txt", "c");
  fs::create_directories(temp / "leer");
  struct Case {
    std::string source, destination;
    bool overlap;
  };
  // The cases are written with "/"; the host's separator stands in for it.
  const auto t = [&](const std::string& relative) {
    return HostPath(temp.path() + "/" + relative);
  };
  std::vector<Case> cases = {
      {t("ablage/"), t("ablage/"), true},
      {t("ablage"), t("ablage//"), true},
      {t("ablage/"), t("ablage/photos/"), true},  // destination inside the source
      {t("ablage/photos/"), t("ablage/"), true},  // source inside the destination
      {t("neben/../ablage/photos/"), t("ablage/"), true},
      {t("ablage/"), t("ablage/photos/../"), true},
      {t("neben/"), t("leer/"), false},  // siblings: the job runs
  };
#ifdef _WIN32
  // The root of the drive holds everything on it.
  const std::string drive = temp.path().substr(0, 3);
  cases.insert(cases.begin(), {{drive, t("ablage/"), true}, {t("ablage/"), drive, true}});
#else
  // Links made as on POSIX (Wine cannot show Windows links faithfully).
  fs::create_directory_symlink(temp / "ablage/photos", temp / "link");
  cases.insert(cases.begin(), {
                                  {t("link/"), t("ablage/"), true},  // the source through a link
                                  {t("ablage/photos/"), t("link/"), true},  // the same directory
                                  {"/", t("ablage/"), true},
                                  {t("ablage/"), "/", true},
                              });
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " > " + c.destination);
    const auto before = Snapshot(temp.path(), report);
    job.Source = c.source;
    job.Destination = c.destination;
    FencedFileSystem fenced(temp.path());
    {
      ScopedFileSystem installed(fenced);
      RunJob();
    }
    if (c.overlap) {
      EXPECT_EQ(ReportBody(report), std::vector<std::string>{kOverlap});
      EXPECT_EQ(fenced.listed, std::vector<std::string>{});
      EXPECT_EQ(fenced.changed, std::vector<std::string>{});
      EXPECT_EQ(Snapshot(temp.path(), report), before);
      EXPECT_TRUE(EndsWithFooter(report));
    } else {
      EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE c.txt"});
      EXPECT_EQ(ReadFile(temp / "leer/c.txt"), "c");
    }
    EXPECT_EQ(StatusBoard.StatusLine1.Get(), "Fertig");
  }
}

// Bind mounts are a Linux matter.
#ifndef _WIN32
TEST_F(JobGuardTest, OverlapIsFoundThroughASecondMountOfTheSameDirectory) {
  WriteFile(Src("photo.jpg"), "photo");
  fs::create_directories(temp / "bound");
  if (mount(source.c_str(), (temp / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no bind mount here";
  job.Destination = temp / "bound/";
  RunJob();
  umount2((temp / "bound").c_str(), MNT_DETACH);
  EXPECT_EQ(ReportBody(report), std::vector<std::string>{kOverlap});
  EXPECT_EQ(NamesIn(source), std::vector<std::string>{"photo.jpg"});
}

// Where one of the two lies cannot be told: the job does not run.
#endif

TEST_F(JobGuardTest, DirectoryWhosePlaceCannotBeToldCountsAsUnavailable) {
  WriteFile(Src("new"), "x");
  WriteFile(Dst("old"), "x");
  FaultFileSystem hooked;
  hooked.onIdentityChain = [&](const std::string& path) { return path != job.Destination; };
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(ReportBody(report),
            std::vector<std::string>{kUnavailable + " Ziel '" + Slashed(job.Destination) +
                                     "': " + std::string(FaultFileSystem::kInjectedReason)});
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"old"});
}

// An empty base directory is not the root: the job ends as unavailable and reads nothing.
TEST_F(JobGuardTest, EmptySourceOrDestinationTouchesNothing) {
  WriteFile(Src("new"), "x");
  WriteFile(Dst("old"), "x");
  for (bool emptySource : {true, false}) {
    SCOPED_TRACE(emptySource ? "empty source" : "empty destination");
    Job empty = job;
    (emptySource ? empty.Source : empty.Destination).clear();
    FencedFileSystem fenced(temp.path());
    CapturedEcho echo;
    {
      ScopedFileSystem installed(fenced);
      RunJobs({empty});
    }
    // The empty field is named, with why it does not count, also on standard error.
    const std::string entry =
        kUnavailable + (emptySource ? " Quelle" : " Ziel") + ": kein Verzeichnis angegeben";
    EXPECT_EQ(ReportBody(report), std::vector<std::string>{entry});
    EXPECT_EQ(echo.Lines(),
              std::vector<std::string>{"sicharo: " + (emptySource ? job.Destination : "Ziel") +
                                       ": " + entry});
    EXPECT_EQ(fenced.listed, std::vector<std::string>{});
    EXPECT_EQ(NamesIn(source), std::vector<std::string>{"new"});
    EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"old"});
  }
  // Even a scan started with an empty base reads nothing at all, and surely not the root.
  job.Source.clear();
  FencedFileSystem fenced(temp.path());
  ScopedFileSystem installed(fenced);
  ScanJob();
  EXPECT_TRUE(SourceTree.ListingFailed);
  EXPECT_TRUE(SourceTree.Nodes.empty());
  EXPECT_EQ(std::count(fenced.listed.begin(), fenced.listed.end(), "/"), 0);
}

// The report inside the destination, in a directory the source lacks: the directory stays with
// the report, which holds the whole report of the run; the rest of the directory goes.
TEST_F(JobGuardTest, ReportInsideTheDestinationSurvivesAndIsComplete) {
  WriteFile(Src("new.txt"), "x");
  WriteFile(Dst("logs/old.txt"), "old");
  WriteFile(Dst("logs/deeper/older.txt"), "older");
  for (bool recursive : {true, false}) {
    SCOPED_TRACE(recursive ? "recursive" : "first level only");
    job.Report = Dst("logs/deeper/report.log");
    job.Recursive = recursive ? 1 : 0;
    RunJob();
    std::vector<std::string> lines = ReportLines(job.Report);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[1], " Sicharo Log");
    EXPECT_TRUE(EndsWithFooter(job.Report));
    std::vector<std::string> entries = ReportEntries(job.Report);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "NEW FILE new.txt"), recursive ? 1 : 0);
    for (const std::string& entry : entries)
      EXPECT_EQ(entry.find("report.log"), std::string::npos) << entry;
    EXPECT_EQ(ReadFile(Dst("new.txt")), "x");
  }
  // The first (recursive) run removed what was left beside the report.
  EXPECT_EQ(NamesIn(Dst("logs")), std::vector<std::string>{"deeper"});
  EXPECT_EQ(NamesIn(Dst("logs/deeper")), std::vector<std::string>{"report.log"});
}

// A source file of the report's name is not copied over the report in the destination.
TEST_F(JobGuardTest, ReportInsideTheDestinationIsNotReplacedByASourceFileOfItsName) {
  WriteFile(Src("report.log"), "someone else's text");
  job.Report = Dst("report.log");

  RunJob();

  EXPECT_EQ(ReportEntries(job.Report), std::vector<std::string>{"FILECOPY ERROR report.log"});
  EXPECT_TRUE(EndsWithFooter(job.Report));
}

// The report, the job file and the error log: never copied out of the source, never deleted from
// the destination; a hard link is the same file and is left out as well.
TEST_F(JobGuardTest, OwnFilesInsideTheTreesAreLeftOut) {
  const fs::path before = fs::current_path();
  struct Case {
    const char* what;
    bool inSource;
  };
  for (const Case& c : std::vector<Case>{{"report", true},
                                         {"report", false},
                                         {"job file", true},
                                         {"job file", false},
                                         {"error log", true},
                                         {"error log", false}}) {
    SCOPED_TRACE(std::string(c.what) + (c.inSource ? " in the source" : " in the destination"));
    fs::remove_all(source);
    fs::remove_all(destination);
    WriteFile(Src("keep.txt"), "k");
    const std::string side = c.inSource ? source : destination;
    job.Report = temp / "report.log";
    std::string own;
    if (std::string(c.what) == "report") {
      own = side + "/report.log";
      job.Report = own;
    } else if (std::string(c.what) == "job file") {
      own = side + "/jobs.ini";
      WriteFile(own, "[Job_1]\r\n");
      JobFilePath = own;
    } else {
      own = side + "/Error.log";
      WriteFile(own, "log");
      fs::current_path(side);
    }
    fs::create_directories(destination);
    const std::string name = fs::path(own).filename().string();
    const bool linked = !c.inSource && own != job.Report;  // the report is made by the run
    if (linked)
      fs::create_hard_link(own, Dst("link-" + name));

    RunJob();
    fs::current_path(before);
    JobFilePath.clear();

    EXPECT_EQ(ReportEntries(job.Report), std::vector<std::string>{"NEW FILE keep.txt"});
    if (c.inSource) {
      EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"keep.txt"});
    } else {
      std::vector<std::string> kept = {"keep.txt", name};
      if (linked)
        kept.push_back("link-" + name);
      EXPECT_EQ(NamesIn(destination), Sorted(kept));
    }
  }
}

TEST_F(JobGuardTest, DestinationLockedByAnotherRunCancelsOnlyThatJob) {
  WriteFile(Src("new"), "x");
  WriteFile(Dst("old"), "x");
  Job second = job;
  second.Id = 2;
  second.Destination = temp / "second/";
  second.Report = temp / "second.log";
  fs::create_directories(second.Destination);
  ForeignLock other(destination);
  ASSERT_TRUE(other.Take());

  RunJobs({job, second});

  EXPECT_EQ(ReportBody(report), std::vector<std::string>{kLocked});
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"old"});
  EXPECT_EQ(ReportEntries(second.Report), std::vector<std::string>{"NEW FILE new"});
  EXPECT_EQ(StatusBoard.StatusLine1.Get(), "Fertig");
}

// The lock is held from before the scan until the footer, on the directory whatever path reaches
// it, and is released after the job.
// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(JobGuardTest, DestinationIsLockedWhileTheJobRunsAndFreedAfterwards) {
  WriteFile(Src("new"), "x");
  fs::create_directory_symlink(destination, temp / "dst-link");
  int tries = 0;
  bool freeDuringTheScan = true;
  FaultFileSystem hooked;
  hooked.onList = [&](const std::string& path) {
    if (path == job.Destination) {
      ++tries;
      ForeignLock other(temp / "dst-link");
      freeDuringTheScan = other.Take();
    }
    return true;
  };
  bool freeDuringTheCopy = true;
  hooked.onRename = [&](const std::string&) {
    ForeignLock other(destination);
    freeDuringTheCopy = other.Take();
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(tries, 1);
  EXPECT_FALSE(freeDuringTheScan);
  EXPECT_FALSE(freeDuringTheCopy);
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE new"});
  ForeignLock after(destination);
  EXPECT_TRUE(after.Take());
}
#endif

// A file system that cannot lock at all: the job runs unlocked.
TEST_F(JobGuardTest, DestinationThatCannotBeLockedRunsUnlocked) {
  WriteFile(Src("new"), "x");
  FaultFileSystem hooked;
  hooked.lockResult = platform::DirectoryLockResult::Unsupported;
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE new"});
}

}  // namespace
}  // namespace engine_test
