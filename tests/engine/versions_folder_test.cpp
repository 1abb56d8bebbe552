// Where a job keeps its versions: the setting read, the folder made or refused before anything
// is read, and a folder on another file system or mount refused.
#include "engine/versions_folder.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>

#include "engine/version_names.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

using testing_support::HostPath;

TEST(VersionsPlaceTest, TheSettingNamesOffTheDefaultFolderOrAnAbsolutePath) {
  const std::string sep(1, platform::kPathSeparator);
#ifdef _WIN32
  const std::string absolute = "D:\\Versionen";
#else
  const std::string absolute = "/srv/versionen";
#endif
  struct Case {
    std::string setting, folder;
    bool relative, isDefault;
  };
  const std::string destination = HostPath("/z/ziel/");
  const Case cases[] = {
      {"", "", false, false},
      {"0", "", false, false},
      {"1", destination + ".sicharo-versionen" + sep, false, true},
      {absolute, absolute + sep, false, false},
      {absolute + sep, absolute + sep, false, false},
      {"versionen", "versionen", true, false},
      {"2", "2", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Job job;
    job.Destination = destination;
    job.Versions = c.setting;
    const VersionsPlace place = VersionsPlaceOf(job);
    EXPECT_EQ(place.folder, c.folder);
    EXPECT_EQ(place.relative, c.relative);
    EXPECT_EQ(place.isDefault, c.isDefault);
  }
}

class VersionsFolderTest : public EngineTest {
 protected:
  VersionsFolderTest() : EngineTest(Backing::Memory) {}
  explicit VersionsFolderTest(Backing backing) : EngineTest(backing) {}

  // Sets up the versions folder of `of`, job 1 of `jobs` (default: `of` alone), as the backup run
  // does after the job's guards: the folder, or "refused: <text>".
  std::string SetUp(const Job& of, JobList jobs = {}) {
    if (jobs.empty())
      jobs = {of};
    JobRun& run = Run(of);
    std::string refusal;
    if (!SetUpVersionsFolder(run, jobs, 0, refusal))
      return "refused: " + refusal;
    return run.versionsFolder;
  }
  std::string Folder(const std::string& relative) const {
    return platform::WithSeparator(temp / relative);
  }
};

TEST_F(VersionsFolderTest, AFolderIsTakenMadeOrRefusedBeforeAnythingIsRead) {
  WriteFile(Src("a.txt"), "a");
  MakeDirectories(temp / "versionen");
  MakeDirectories(temp / "ablage/dst");
  WriteFile(temp / "eine-datei", "x");
  ASSERT_TRUE(memory->MakeVolume(temp / "stick", kMemoryRules));
  const std::string sep(1, platform::kPathSeparator);
  const std::string defaultFolder = Folder("dst") + ".sicharo-versionen" + sep;
  Job other = job;  // a second job of the job file, into a destination of its own
  other.Source = Folder("src2");
  other.Destination = Folder("ablage/dst");
  struct Case {
    std::string name, versions;
    std::string expected;  // the folder, or "refused: " and the start of the text
    std::string otherVersions = "";
    std::string otherDestination = "";
  };
  const Case cases[] = {
      {"off", "", ""},
      {"off by 0", "0", ""},
      {"default folder, not made before the first version", "1", defaultFolder},
      {"an existing folder beside the destination", temp / "versionen", Folder("versionen")},
      {"a missing folder is made in the folder above it", temp / "neu", Folder("neu")},
      {"a missing folder above it", temp / "fehlt/neu",
       "refused: Der Versionsordner '" + temp / "fehlt/neu" + "' fehlt und kann nicht angelegt"},
      {"a relative path", "versionen",
       "refused: Der Versionsordner 'versionen' ist kein absoluter Pfad."},
      {"inside the source", temp / "src/v",
       "refused: Quelle und Versionsordner '" + temp / "src/v" + "' überschneiden sich."},
      {"holding the source", temp.path(),
       "refused: Quelle und Versionsordner '" + temp.path() + "' überschneiden sich."},
      {"the destination itself", temp / "dst",
       "refused: Das Ziel liegt im Versionsordner '" + temp / "dst" + "'."},
      {"a file", temp / "eine-datei", "refused: Der Versionsordner '" + temp / "eine-datei"},
      {"another file system", temp / "stick",
       "refused: Der Versionsordner '" + temp / "stick" +
           "' liegt nicht im Dateisystem des Ziels."},
      {"another job's folder", temp / "versionen",
       "refused: Der Versionsordner '" + temp / "versionen" + "' wird auch von Auftrag 2 benutzt.",
       temp / "versionen"},
      {"a folder inside another job's", temp / "versionen/a",
       "refused: Der Versionsordner '" + temp / "versionen/a" + "' wird auch von Auftrag 2",
       temp / "versionen"},
      {"the default folder of another job into the same destination", "1",
       "refused: Der Versionsordner '" + defaultFolder + "' wird auch von Auftrag 2 benutzt.", "1",
       job.Destination},
      {"in the destination of another job", temp / "ablage/dst/v",
       "refused: Der Versionsordner '" + temp / "ablage/dst/v" + "' liegt im Ziel von Auftrag 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job ours = job;
    ours.Versions = c.versions;
    Job theirs = other;
    theirs.Versions = c.otherVersions;
    if (!c.otherDestination.empty())
      theirs.Destination = c.otherDestination;
    const std::vector<std::string> before = EntriesBelow(temp.path());
    const std::string result = SetUp(ours, {ours, theirs});
    if (c.expected.starts_with("refused: ")) {
      EXPECT_TRUE(result.starts_with(c.expected)) << result;
      EXPECT_EQ(EntriesBelow(temp.path()), before);  // nothing made
    } else {
      EXPECT_EQ(result, c.expected);
    }
  }
  EXPECT_TRUE(Exists(temp / "neu"));
  EXPECT_FALSE(Exists(defaultFolder));
}

TEST_F(VersionsFolderTest, AFolderOnAnotherMountIsRefused) {
  MakeDirectories(temp / "versionen");
  for (platform::MountMatch answer :
       {platform::MountMatch::Different, platform::MountMatch::Unknown}) {
    mountMatch = [answer](const std::string&, const std::string&) { return answer; };
    job.Versions = temp / "versionen";
    const std::string result = SetUp(job);
    EXPECT_TRUE(result.starts_with("refused: ")) << result;
  }
  mountMatch = [](const std::string&, const std::string&) { return platform::MountMatch::Same; };
  EXPECT_EQ(SetUp(job), Folder("versionen"));
}

TEST_F(VersionsFolderTest, ARefusedFolderCancelsTheJobBeforeAnythingIsRead) {
  WriteFile(Src("a.txt"), "a");
  job.Versions = "versionen";

  RunJob();

  EXPECT_EQ(
      ReportBody(report),
      std::vector<std::string>{"CANCEL Der Versionsordner 'versionen' ist kein absoluter Pfad."});
  EXPECT_TRUE(NamesIn(destination).empty());
  EXPECT_TRUE(TheRunSummary.HadTrouble());
}

// The host's own answer for two folders of one volume, by its own means and by a rename, which
// leaves nothing behind.
TEST(HostMountMatchTest, TwoFoldersOfOneVolumeShareTheirMount) {
  testing_support::TempDir temp;
  std::filesystem::create_directories(temp / "a");
  std::filesystem::create_directories(temp / "b");
  EXPECT_EQ(platform::HostMountMatch(temp / "a", temp / "b"), platform::MountMatch::Same);
  EXPECT_EQ(platform::MountMatchByRename(temp / "a", temp / "b"), platform::MountMatch::Same);
  // A folder shares its mount with itself (a versions folder made at the top of the destination).
  EXPECT_EQ(platform::HostMountMatch(temp / "a", temp / "a"), platform::MountMatch::Same);
  EXPECT_EQ(platform::MountMatchByRename(temp / "a", temp / "a"), platform::MountMatch::Same);
  EXPECT_TRUE(std::filesystem::is_empty(temp / "a"));
  EXPECT_TRUE(std::filesystem::is_empty(temp / "b"));
  EXPECT_EQ(platform::HostMountMatch(temp / "a", temp / "fehlt"), platform::MountMatch::Unknown);
}

#ifndef _WIN32
// Mounts are the host's: on the disk. A bind mount shares the device number with what it shows,
// but a link or a rename across it fails all the same.
class HostVersionsFolderTest : public VersionsFolderTest {
 protected:
  HostVersionsFolderTest() : VersionsFolderTest(Backing::Disk) {}
};

// A mount undone when it goes, whatever the test came to.
class Mount {
 public:
  Mount(const char* source, const std::string& at, const char* type, unsigned long flags)
      : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = mount(source, at.c_str(), type, flags, nullptr) == 0;
    error_ = errno;
  }
  ~Mount() {
    if (mounted_)
      umount2(at_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool Mounted() const { return mounted_; }
  std::string Why() const { return std::strerror(error_); }

 private:
  std::string at_;
  bool mounted_ = false;
  int error_ = 0;
};

TEST_F(HostVersionsFolderTest, AFolderOnAnotherMountOrFileSystemIsRefused) {
  WriteFile(Src("a.txt"), "a");
  MakeDirectories(temp / "versionen");
  Mount bound((temp / "versionen").c_str(), temp / "gebunden", nullptr, MS_BIND);
  if (!bound.Mounted())
    GTEST_SKIP() << "mount --bind is refused here: " << bound.Why();
  Mount other("tmpfs", temp / "anderes", "tmpfs", 0);
  if (!other.Mounted())
    GTEST_SKIP() << "mount -t tmpfs is refused here: " << other.Why();

  // The host's answers themselves, by the mount ids and by a rename.
  for (auto match : {&platform::HostMountMatch, &platform::MountMatchByRename}) {
    EXPECT_EQ(match(temp / "versionen", destination), platform::MountMatch::Same);
    EXPECT_EQ(match(temp / "gebunden", destination), platform::MountMatch::Different);
    EXPECT_EQ(match(temp / "anderes", destination), platform::MountMatch::Different);
  }
  EXPECT_TRUE(NamesIn(temp / "versionen").empty());  // no probe left behind

  struct Case {
    std::string folder, text;
  };
  const Case cases[] = {
      {temp / "gebunden", "' liegt in einer anderen Einbindung des Dateisystems als das Ziel."},
      {temp / "anderes", "' liegt nicht im Dateisystem des Ziels."},
      {temp / "anderes/neu", "' liegt nicht im Dateisystem des Ziels."},  // not made there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    job.Versions = c.folder;
    RunJob();
    EXPECT_EQ(ReportBody(report),
              std::vector<std::string>{"CANCEL Der Versionsordner '" + c.folder + c.text});
    EXPECT_TRUE(NamesIn(destination).empty());
  }
  EXPECT_FALSE(Exists(temp / "anderes/neu"));
}
#endif

}  // namespace
}  // namespace engine_test
