// A destination on a real FAT volume, mounted by the test from an image file: as root, with
// mkfs.vfat and either the kernel's vfat (a loop mount) or fusefat; skipped where neither works.
#include <sys/mount.h>

#include <cstdlib>

#include "engine_fixture.h"
#include "platform/volume.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Sets both times of a file: fusefat ignores a modification time set alone (access time omitted).
void SetTimes(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// On the disk: the FAT volume is a real one, mounted from an image.
class FatDestinationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (geteuid() != 0)
      GTEST_SKIP() << "mounting needs root";
    const std::string image = temp / "fat.img";
    mountPoint = temp / "stick";
    fs::create_directories(mountPoint);
    if (!Shell("truncate -s 64M '" + image + "' && mkfs.vfat '" + image + "'"))
      GTEST_SKIP() << "no mkfs.vfat";
    if (Shell("mount -t vfat -o loop '" + image + "' '" + mountPoint + "'"))
      unmount = "umount '" + mountPoint + "'";
    else if (Shell("fusefat -o rw+ '" + image + "' '" + mountPoint + "'"))
      unmount = "fusermount -u '" + mountPoint + "' || umount '" + mountPoint + "'";
    else
      GTEST_SKIP() << "a FAT image cannot be mounted here";
    destination = mountPoint;
    job.Destination = destination + "/";
  }
  void TearDown() override {
    if (!unmount.empty())
      Shell(unmount);
    EngineTest::TearDown();
  }

  std::string mountPoint, unmount;
};

// A stick mirrored before: every file as FAT keeps it (the time in a 2-second step, a few an hour
// off as after a daylight-saving change). The next run reads no file, stamps nothing and writes
// no entry; a same-size change beyond the tolerance is still copied.
TEST_F(FatDestinationTest, SecondRunReadsNoContentAndStampsNothing) {
  EXPECT_EQ(platform::HostTimeRule(job.Destination), platform::TimeRule::Coarse);
  EXPECT_EQ(platform::HostTimeRule(job.Source), platform::TimeRule::Exact);

  const int64_t t = 1'500'000'001;  // an odd second
  fs::create_directories(Src("Ordner"));
  fs::create_directories(Dst("Ordner"));
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i)
    names.push_back((i % 2 ? "Ordner/datei" : "datei") + std::to_string(i) + ".txt");
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string content = "Inhalt " + std::to_string(i);
    WriteFile(Src(names[i]), content);
    WriteFile(Dst(names[i]), content);
    SetModifiedTime(Src(names[i]), t + static_cast<int64_t>(i), 700'000'000);
    SetTimes(Dst(names[i]), t + static_cast<int64_t>(i) + (i % 5 == 0 ? 3600 : 0));
  }
  // Changed in the source since, same size: three seconds later and two hours later.
  WriteFile(Src(names[3]), "Anders 3");
  SetModifiedTime(Src(names[3]), t + 3 + 3);
  WriteFile(Src(names[4]), "Anders 4");
  SetModifiedTime(Src(names[4]), t + 4 + 7200);

  FaultFileSystem hooked;
  hooked.lockResult = platform::DirectoryLockResult::Unsupported;
  std::mutex mutex;
  std::vector<std::string> opened, stamped;
  hooked.onOpenEntry = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    opened.push_back(path);
    return true;
  };
  hooked.onSetModified = hooked.onSetAttributes = [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    stamped.push_back(path);
    return true;
  };
  ScopedFileSystem installed(hooked);

  RunJob();

  EXPECT_EQ(ReportEntries(report),
            Sorted({"MODIFIED FILE " + names[3], "MODIFIED FILE " + names[4]}));
  // Only the two changed pairs were opened: each side once to compare, the source once more to
  // copy.
  EXPECT_EQ(Sorted(opened), Sorted({Src(names[3]), Dst(names[3]), Src(names[3]), Src(names[4]),
                                    Dst(names[4]), Src(names[4])}));
  EXPECT_TRUE(stamped.empty()) << stamped.front();
  EXPECT_EQ(ReadFile(Dst(names[3])), "Anders 3");
  EXPECT_EQ(ReadFile(Dst(names[4])), "Anders 4");
}

// A job that keeps versions on a stick without hard links: a replaced file moves into the run
// folder before the new copy takes its name, and a deleted one moves there as well.
TEST_F(FatDestinationTest, VersionsMoveIntoTheRunFolderWhereThereAreNoHardLinks) {
  job.Versions.assign(1, '1');
  for (const char* name : {"k1.txt", "k2.txt", "k3.txt"}) {
    WriteFile(Src(name), name);
    WriteFile(Dst(name), name);
    SetTimes(Src(name), 1'600'000'000);
    SetTimes(Dst(name), 1'600'000'000);
  }
  WriteFile(Src("a.txt"), "new a");
  WriteFile(Dst("a.txt"), "old a");
  WriteFile(Dst("b.txt"), "old b");
  SetTimes(Src("a.txt"), 1'700'000'000);
  SetTimes(Dst("a.txt"), 1'600'000'000);
  RunJob();
  EXPECT_EQ(TheRunSummary.Errors.load(), 0);
  EXPECT_EQ(ReadFile(Dst("a.txt")), "new a");
  EXPECT_FALSE(Exists(Dst("b.txt")));
  const std::vector<std::string> runs = NamesIn(Dst(".sicharo-versionen"));
  ASSERT_EQ(runs.size(), 1u);
  const std::string run = ".sicharo-versionen/" + runs[0];
  EXPECT_EQ(ReadFile(Dst(run + "/a.txt")), "old a");
  EXPECT_EQ(ReadFile(Dst(run + "/b.txt")), "old b");
  EXPECT_EQ(ReportEntries(report),
            (std::vector<std::string>{"VERSIONED a.txt", "MODIFIED FILE a.txt", "VERSIONED b.txt",
                                      "DELETE FILE b.txt"}));
}

}  // namespace
}  // namespace engine_test
