// Unattended runs of the program with versions: old run folders pruned with the newest kept, and
// a versions folder on another file system refused before anything is read.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "test_support.h"

using namespace testing_support;

namespace {

// Lists the names directly in `directory`, not below it, sorted and each followed by "|", so a
// whole folder compares as one string: entries "b" and "a" give "a|b|", and an empty folder gives
// "".
std::string Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names)
    joined += name + "|";
  return joined;
}

}  // namespace

TEST(VersionsProgramTest, RunFoldersPastTheirDaysArePrunedAndTheNewestKept) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  fs::create_directories(dir / "dst");
  // Run folders named for old dates, as older runs left them, and one of this year's.
  for (const char* old :
       {"2019-05-01 101010", "2020-05-01 101010", "2021-05-01 101010", "2021-05-01 101010-2"})
    WriteFile(dir / ("versionen/" + std::string(old) + "/a.txt"), old);
  WriteFile(dir / "versionen/liesmich.txt", "not a run folder");
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log") +
                                  "Versions = " + dir / "versionen" +
                                  "\r\nVersionsDays = 30\r\nVersionsMin = 2\r\n");

  // With VersionsDays = 30 and VersionsMin = 2, every run folder here is past its days. Only the
  // two oldest are pruned, because the two newest are still kept by VersionsMin.
  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());

  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
  // The name with the "-2" suffix counts as a run folder of its own and is among the two newest
  // kept. "liesmich.txt" is not a run folder, so it is left as it was.
  EXPECT_EQ(Names(dir / "versionen"), "2021-05-01 101010|2021-05-01 101010-2|liesmich.txt|");
  const std::string report = ReadFile(dir / "report.log");
  // Each pruned folder held one file, a.txt, so its PRUNED line counts "1 Eintrag".
  for (const char* pruned : {"2019-05-01 101010", "2020-05-01 101010"})
    EXPECT_NE(
        report.find("  PRUNED           " + dir / "versionen" + "/" + pruned + " (1 Eintrag)\r\n"),
        std::string::npos)
        << report;
}

TEST(VersionsProgramTest, AVersionsFolderOnAnotherFileSystemIsRefused) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  fs::create_directories(dir / "dst");
  fs::create_directories(dir / "anderes");
  // Mounting needs privileges. Where the mount is refused, the test is skipped rather than failed.
  if (mount("tmpfs", (dir / "anderes").c_str(), "tmpfs", 0, nullptr) != 0)
    GTEST_SKIP() << "mount -t tmpfs is refused here: " << std::strerror(errno);
  WriteFile(dir / "jobs.ini", JobFile(dir / "src/", dir / "dst/", dir / "report.log") +
                                  "Versions = " + dir / "anderes" + "\r\n");

  ProcessResult result = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  // The mount is detached right after the run, before any check, so the tmpfs does not outlive the
  // test. MNT_DETACH lets it go even while it is still busy.
  umount2((dir / "anderes").c_str(), MNT_DETACH);

  EXPECT_EQ(result.exitCode, 1) << result.output;
  const std::string text =
      "CANCEL Der Versionsordner '" + dir / "anderes" + "' liegt nicht im Dateisystem des Ziels.";
  EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
  EXPECT_NE(ReadFile(dir / "report.log").find("  CANCEL           Der Versionsordner '"),
            std::string::npos);
  // The refusal comes before anything is read or copied, so the destination stays empty.
  EXPECT_TRUE(fs::is_empty(dir / "dst"));
}
