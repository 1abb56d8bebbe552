// The guards of a job: source and destination that overlap, empty base directories, the job's
// own files inside its trees, and one run per destination at a time.
#include "engine/job_guard.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "engine_fixture.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using testing_support::HostPath;

const std::string kOverlap = "CANCEL Quelle und Ziel überschneiden sich.";
const std::string kUnavailable = "CANCEL Quell-/Zielverzeichnis nicht verfügbar.";
const std::string kLocked = "CANCEL Das Ziel wird gerade von einem anderen Lauf gesichert.";

// A file system that lets the job read and change nothing outside the test's directory and
// records every change it asks for, so that even a guard that fails cannot reach the root.
class FencedFileSystem : public FaultFileSystem {
 public:
  FencedFileSystem(platform::FileSystem& wrapped, const std::string& inside)
      : FaultFileSystem(wrapped), inside_(inside + platform::kPathSeparator) {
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
  ForeignLock(platform::FileSystem& fs, const std::string& path) : fs_(fs), path_(path) {}
  bool Take() { return fs_.LockDirectory(path_, lock_) == platform::DirectoryLockResult::Locked; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  platform::DirectoryLock lock_;
};

// A stand-in file system that counts every lookup of a base's path and, right after the first
// lookup of the source, puts another folder in the source's place.
class SwappingFileSystem : public FaultFileSystem {
 public:
  SwappingFileSystem(platform::FileSystem& wrapped, const std::string& source,
                     const std::string& destination, std::function<void()> swap)
      : FaultFileSystem(wrapped),
        source_(platform::WithoutTrailingSeparators(source)),
        destination_(platform::WithoutTrailingSeparators(destination)),
        swap_(std::move(swap)) {}
  std::atomic<int> sourceLookups{0}, destinationLookups{0};

  platform::File Open(const std::string& path, platform::OpenMode mode) override {
    return Looked(path, FaultFileSystem::Open(path, mode));
  }
  platform::Result StatusOf(const std::string& path, platform::FileStatus& status) override {
    return Looked(path, FaultFileSystem::StatusOf(path, status));
  }
  platform::Result StatusFollowingLinks(const std::string& path,
                                        platform::FileStatus& status) override {
    return Looked(path, FaultFileSystem::StatusFollowingLinks(path, status));
  }
  platform::Result IdentityChain(const std::string& path,
                                 std::vector<platform::FileIdentity>& chain) override {
    return Looked(path, FaultFileSystem::IdentityChain(path, chain));
  }
  platform::DirectoryLockResult LockDirectory(const std::string& path,
                                              platform::DirectoryLock& lock) override {
    return Looked(path, FaultFileSystem::LockDirectory(path, lock));
  }
  platform::Directory OpenDirectory(const std::string& path) override {
    return Looked(path, FaultFileSystem::OpenDirectory(path));
  }

 private:
  template <typename T>
  T Looked(const std::string& path, T result) {
    const std::string base = platform::WithoutTrailingSeparators(path);
    if (base == destination_)
      ++destinationLookups;
    if (base == source_ && ++sourceLookups == 1)
      swap_();
    return result;
  }

  std::string source_, destination_;
  std::function<void()> swap_;
};

class JobGuardTest : public EngineTest {
 protected:
  JobGuardTest() : EngineTest(Backing::Memory) {}
  explicit JobGuardTest(Backing backing) : EngineTest(backing) {}

  // Every entry below `root` with its content ("->target" for a link, "/" for a directory), the
  // report left out.
  std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& report) {
    std::map<std::string, std::string> entries;
    for (const std::string& relative : EntriesBelow(root)) {
      const std::string path = platform::WithoutTrailingSeparators(HostPath(root + "/" + relative));
      if (path == report)
        continue;
      const platform::EntryKind kind = StatusOf(path).kind;
      if (kind == platform::EntryKind::Link)
        entries[path] = "->" + ReadLink(path);
      else if (kind == platform::EntryKind::Directory)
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
};

// On the disk: bind and loop mounts, the host backend's own removal, hard links and the working
// directory are the host's.
class HostJobGuardTest : public JobGuardTest {
 protected:
  HostJobGuardTest() : JobGuardTest(Backing::Disk) {}
};

TEST_F(JobGuardTest, OverlappingDirectoriesCancelTheJobBeforeAnythingIsRead) {
  WriteFile(temp / "ablage/photos/a.jpg", "photo");
  WriteFile(temp / "ablage/b.txt", "b");
  WriteFile(temp / "neben/c.txt", "c");
  MakeDirectories(temp / "leer");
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
  MakeLink(temp / "ablage/photos", temp / "link");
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
    FencedFileSystem fenced(Files(), temp.path());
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
    EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
  }
}

// Bind mounts are a Linux matter.
#ifndef _WIN32
TEST_F(HostJobGuardTest, OverlapIsFoundThroughASecondMountOfTheSameDirectory) {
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

// A bind mount of `from` at `at`, undone when it goes, whatever the test came to.
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_)
      umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// A second mount takes a directory out of the chain of directories above it: the overlap is
// found where a scanner meets the other base, or a directory above it, before anything changes.
TEST_F(HostJobGuardTest, OverlapHiddenByABindMountIsFoundBeforeAnythingChanges) {
  WriteFile(temp / "ablage/src/photo.jpg", "photo");
  WriteFile(Dst("photos/a.jpg"), "a");
  WriteFile(Dst("b.txt"), "b");
  // Names of a killed run's temporary files: removed from a destination only once the scans
  // have found no overlap.
  WriteFile(Dst(std::string(kTemporaryPrefix) + "left"), "left");
  WriteFile(Dst("photos/" + std::string(kTemporaryPrefix) + "left"), "left");
  WriteFile(temp / ("ablage/src/" + std::string(kTemporaryPrefix) + "mine"), "mine");
  struct Case {
    const char* what;
    std::string from, at;  // the bind mount
    std::string source, destination;
    bool recursive;
  };
  const std::string otherSource = HostPath(temp.path() + "/ablage/src/");
  const std::vector<Case> cases = {
      {"source is a second mount of a folder in the destination", Dst("photos"),
       HostPath(temp.path() + "/view"), HostPath(temp.path() + "/view/"), job.Destination, true},
      {"the same, not recursive", Dst("photos"), HostPath(temp.path() + "/view"),
       HostPath(temp.path() + "/view/"), job.Destination, false},
      {"destination holds a second mount of the source", HostPath(temp.path() + "/ablage/src"),
       Dst("mirror"), otherSource, job.Destination, true},
      {"the same, not recursive", HostPath(temp.path() + "/ablage/src"), Dst("mirror"), otherSource,
       job.Destination, false},
      {"destination holds a second mount of the folder above the source",
       HostPath(temp.path() + "/ablage"), Dst("up"), otherSource, job.Destination, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BindMount bound(c.from, c.at);
    if (!bound.Mounted())
      GTEST_SKIP() << "mount --bind is refused here: " << std::strerror(errno);
    const auto before = Snapshot(temp.path(), report);
    job.Source = c.source;
    job.Destination = c.destination;
    job.Recursive = c.recursive ? 1 : 0;
    RunJob();
    EXPECT_EQ(ReportBody(report), std::vector<std::string>{kOverlap});
    EXPECT_EQ(Snapshot(temp.path(), report), before);
  }
}

// Where the scan never looks (a job that is not recursive), a directory removed whole is not
// entered where it holds a base: the removal leaves it and says so.
TEST_F(HostJobGuardTest, RemovalNeverEntersABaseBelowTheDirectoryItRemoves) {
  WriteFile(Src("photo.jpg"), "photo");
  WriteFile(Dst("old/stale.txt"), "stale");
  BindMount bound(source, Dst("old/mirror"));
  if (!bound.Mounted())
    GTEST_SKIP() << "mount --bind is refused here: " << std::strerror(errno);
  job.Recursive = 0;
  RunJob();
  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"DEL DIR ERROR old/", "NEW FILE photo.jpg"}));
  EXPECT_EQ(NamesIn(source), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(ReadFile(Src("photo.jpg")), "photo");
}

// On a file system whose names ignore case and whose entries are numbered per spelling (FAT
// through FUSE), "BACKUP/PHOTOS" is the folder "photos" inside "backup": no identity tells it.
TEST_F(HostJobGuardTest, OverlapIsFoundWhereNamesIgnoreCaseAndIdentitiesDoNotTell) {
  // Two folders whose names differ in case only, where names keep their case, are apart.
  WriteFile(Src("Fotos/a.jpg"), "a");
  fs::create_directories(Src("fotos/archiv"));
  Job apart = job;
  apart.Source = Src("Fotos/");
  apart.Destination = Src("fotos/archiv/");
  RunJobs({apart});
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE a.jpg"});

  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  const std::string image = temp / "fat.img";
  const std::string stick = temp / "stick";
  fs::create_directories(stick);
  auto shell = [](const std::string& line) { return std::system(line.c_str()) == 0; };
  if (!shell("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null 2>&1") ||
      !shell("fusefat -o rw+ '" + image + "' '" + stick + "' >/dev/null 2>&1"))
    GTEST_SKIP() << "no FAT file system through FUSE here (mkfs.vfat, fusefat)";
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("fusermount -u '" + at + "' || umount -l '" + at + "'").c_str()); }
  } unmount{stick};
  WriteFile(stick + "/backup/photos/a.jpg", "a");
  WriteFile(stick + "/backup/b.txt", "b");
  job.Source = stick + "/BACKUP/PHOTOS/";
  job.Destination = stick + "/backup/";
  RunJob();
  EXPECT_EQ(ReportBody(report), std::vector<std::string>{kOverlap});
  EXPECT_EQ(ReadFile(stick + "/backup/photos/a.jpg"), "a");
  EXPECT_EQ(ReadFile(stick + "/backup/b.txt"), "b");
}

// Where one of the two lies cannot be told: the job does not run.
#endif

// The removal's own rule, on every host: a directory to be kept is neither entered nor removed,
// wherever it lies below, and the directory named is not removed either then.
TEST_F(HostJobGuardTest, RemovalLeavesADirectoryToBeKeptAndSaysWhy) {
  platform::FileSystem& host = platform::HostFileSystem();
  platform::Directory base = host.OpenDirectory(destination);
  for (const char* keptAt : {"old/deep/kept", "old"}) {
    SCOPED_TRACE(keptAt);
    WriteFile(Dst("old/gone.txt"), "gone");
    WriteFile(Dst("old/deep/kept/stays.txt"), "stays");
    platform::FileStatus kept;
    ASSERT_TRUE(host.StatusFollowingLinks(Dst(keptAt), kept));
    platform::Result removed = host.RemoveTreeIn(base, "old", {kept.identity});
    EXPECT_FALSE(removed);
    EXPECT_EQ(removed.Why().reason, platform::kKeptReason);
    EXPECT_EQ(ReadFile(Dst("old/deep/kept/stays.txt")), "stays");
    EXPECT_EQ(fs::exists(Dst("old/gone.txt")), std::string(keptAt) == "old");
  }
}

// Each base is looked up once, when the job starts: a source that another folder replaces after
// that is still the folder that is mirrored, and nothing of the other reaches the destination.
TEST_F(JobGuardTest, SourceSwappedAfterItWasOpenedIsNotMirroredFromItsNewPlace) {
  WriteFile(Src("a.txt"), "mine");
  WriteFile(Src("b.txt"), "mine too");
  WriteFile(Dst("a.txt"), "mine");
  WriteFile(Dst("b.txt"), "mine too");
  // The same dates on both sides, so that nothing is read: a date copied through the C library
  // can lose what lies below the second.
  for (const std::string& path : {Src("a.txt"), Src("b.txt"), Dst("a.txt"), Dst("b.txt")})
    SetModifiedTime(path, 1'400'000'000);
  WriteFile(temp / "other/a.txt", "not mine at all");
  SwappingFileSystem swapping(Files(), job.Source, job.Destination, [&] {
    Rename(source, temp / "src-moved");
    Rename(temp / "other", source);
  });
  {
    ScopedFileSystem installed(swapping);
    RunJob();
  }
  EXPECT_EQ(swapping.sourceLookups.load(), 1);
  EXPECT_EQ(swapping.destinationLookups.load(), 1);
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{});
  EXPECT_EQ(NamesIn(destination), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadFile(Dst("a.txt")), "mine");
  EXPECT_EQ(ReadFile(Dst("b.txt")), "mine too");
}

TEST_F(JobGuardTest, DirectoryWhosePlaceCannotBeToldCountsAsUnavailable) {
  WriteFile(Src("new"), "x");
  WriteFile(Dst("old"), "x");
  FaultFileSystem hooked(Files());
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
    FencedFileSystem fenced(Files(), temp.path());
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
  FencedFileSystem fenced(Files(), temp.path());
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
TEST_F(HostJobGuardTest, OwnFilesInsideTheTreesAreLeftOut) {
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
      jobFilePath = own;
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
    jobFilePath.clear();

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
  MakeDirectories(second.Destination);
  ForeignLock other(Files(), destination);
  ASSERT_TRUE(other.Take());

  RunJobs({job, second});

  EXPECT_EQ(ReportBody(report), std::vector<std::string>{kLocked});
  EXPECT_EQ(NamesIn(destination), std::vector<std::string>{"old"});
  EXPECT_EQ(ReportEntries(second.Report), std::vector<std::string>{"NEW FILE new"});
  EXPECT_EQ(board.StatusLine1.Get(), "Fertig");
}

// The lock is held from before the scan until the footer, on the directory whatever path reaches
// it, and is released after the job.
// Links made as on POSIX: Wine cannot show Windows links faithfully.
#ifndef _WIN32
TEST_F(JobGuardTest, DestinationIsLockedWhileTheJobRunsAndFreedAfterwards) {
  WriteFile(Src("new"), "x");
  MakeLink(destination, temp / "dst-link");
  int tries = 0;
  bool freeDuringTheScan = true;
  FaultFileSystem hooked(Files());
  hooked.onList = [&](const std::string& path) {
    if (path == job.Destination) {
      ++tries;
      ForeignLock other(Files(), temp / "dst-link");
      freeDuringTheScan = other.Take();
    }
    return true;
  };
  bool freeDuringTheCopy = true;
  hooked.onRename = [&](const std::string&) {
    ForeignLock other(Files(), destination);
    freeDuringTheCopy = other.Take();
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(tries, 1);
  EXPECT_FALSE(freeDuringTheScan);
  EXPECT_FALSE(freeDuringTheCopy);
  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE new"});
  ForeignLock after(Files(), destination);
  EXPECT_TRUE(after.Take());
}
#endif

// A file system that cannot lock at all: the job runs unlocked.
TEST_F(JobGuardTest, DestinationThatCannotBeLockedRunsUnlocked) {
  WriteFile(Src("new"), "x");
  FaultFileSystem hooked(Files());
  hooked.lockResult = platform::DirectoryLockResult::Unsupported;
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(ReportEntries(report), std::vector<std::string>{"NEW FILE new"});
}

}  // namespace
}  // namespace engine_test
