// A job that keeps versions, seen from outside: unattended runs over a tree that changes between
// them leave every old content in a run folder, with its date, and the mirror exact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// Sets only the modification time to `seconds`: UTIME_OMIT leaves the access time as it is, and
// AT_SYMLINK_NOFOLLOW acts on a link itself. A failed ASSERT here returns only from this helper.
void SetDate(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Returns the modification time in whole seconds, without following a link, to compare with the
// dates set by SetDate.
time_t DateOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mtim.tv_sec;
}

// Every entry below `directory` as sorted relative paths, directories ending in "/"; entries
// whose path starts with `leaveOut` are left out.
std::vector<std::string> EntriesBelow(const std::string& directory,
                                      const std::string& leaveOut = "\n") {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // The path is relative to `directory`, so trees under different roots compare equal, for
    // example "d/e/y.txt".
    std::string path = std::filesystem::relative(entry.path(), directory).string();
    // The "/" tells a directory "d/" from a file "d" and lets an emptied directory still show.
    if (entry.is_directory())
      path += "/";
    // The default "\n" starts none of the names these tests make, so by default nothing is left
    // out.
    if (!path.starts_with(leaveOut))
      entries.push_back(path);
  }
  // Sorting makes the result independent of the order in which the file system lists entries.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The run folder's name of a job started at `when`, in local time.
std::string RunFolderAt(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  char name[32];
  // Gives names like "2021-05-01 101010", the form of the run folders, in the 32-byte buffer.
  strftime(name, sizeof name, "%Y-%m-%d %H%M%S", &local);
  return name;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

}  // namespace

TEST(VersionsProgramTest, UnattendedRunsKeepEveryOldContentInARunFolderOfTheirOwn) {
  TempDir dir;
  const std::string versions = dir / "dst/.sicharo-versionen";
  WriteFile(dir / "src/a.txt", "a1");
  WriteFile(dir / "src/b.txt", "b1");
  WriteFile(dir / "src/d/x.txt", "x1");
  WriteFile(dir / "src/d/e/y.txt", "y1");
  for (const char* name : {"k1.txt", "k2.txt", "k3.txt", "k4.txt", "k5.txt"})
    WriteFile(dir / "src/" + name, name);
  // These dates are set before the first run so that the versioned copies must keep them, as
  // checked further down.
  SetDate(dir / "src/a.txt", 1'500'000'000);
  SetDate(dir / "src/b.txt", 1'500'000'100);
  SetDate(dir / "src/d/e/y.txt", 1'500'000'200);
  RunCommand("mkdir -p " + ShellQuote(dir / "dst"));
  WriteFile(dir / "jobs.ini",
            JobFile(dir / "src/", dir / "dst/", dir / "report.log") + "Versions = 1\r\n");
  ProcessResult first = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // The first run only adds files, so it has nothing old to keep and makes no versions folder.
  EXPECT_FALSE(std::filesystem::exists(versions));  // nothing replaced or deleted yet

  // Changed, deleted, and a directory removed.
  WriteFile(dir / "src/a.txt", "a2");
  SetDate(dir / "src/a.txt", 1'600'000'000);
  std::filesystem::remove(dir / "src/b.txt");
  std::filesystem::remove_all(dir / "src/d");
  ProcessResult second = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  ASSERT_EQ(second.exitCode, 0) << second.output;
  // The mirror equals the source once the versions folder, which lies inside the destination, is
  // left out.
  EXPECT_EQ(EntriesBelow(dir / "dst", ".sicharo-versionen"), EntriesBelow(dir / "src"));
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a2");
  const std::vector<std::string> runs = NamesIn(versions);
  ASSERT_EQ(runs.size(), 1u);
  const std::string run = versions + "/" + runs[0];
  // The removed directory d is kept whole, its subtree included.
  EXPECT_EQ(EntriesBelow(run),
            (std::vector<std::string>{"a.txt", "b.txt", "d/", "d/e/", "d/e/y.txt", "d/x.txt"}));
  EXPECT_EQ(ReadFile(run + "/a.txt"), "a1");
  EXPECT_EQ(ReadFile(run + "/b.txt"), "b1");
  EXPECT_EQ(ReadFile(run + "/d/e/y.txt"), "y1");
  EXPECT_EQ(DateOf(run + "/a.txt"), 1'500'000'000);
  EXPECT_EQ(DateOf(run + "/b.txt"), 1'500'000'100);
  EXPECT_EQ(DateOf(run + "/d/e/y.txt"), 1'500'000'200);
  std::string report = ReadFile(dir / "report.log");
  for (const char* line :
       {"  VERSIONED        a.txt\r\n  MODIFIED FILE    a.txt\r\n",
        "  VERSIONED        b.txt\r\n  DELETE FILE      b.txt\r\n", "  VERSIONED        d/\r\n"})
    EXPECT_TRUE(Contains(report, line)) << line << report;
  EXPECT_TRUE(Contains(report, "\r\n  Versionen: " + run + "/\r\n  Ende: ")) << report;

  // A run that starts in a second whose run folder another run has made gets a folder of its own.
  WriteFile(dir / "src/a.txt", "a3");
  SetDate(dir / "src/a.txt", 1'700'000'000);
  // Folders are made for every second from one before now to 29 after it, so whichever second the
  // third run starts in, its plain name is already taken.
  const time_t now = time(nullptr);
  std::vector<std::string> taken;
  for (time_t second = now - 1; second < now + 30; ++second) {
    taken.push_back(RunFolderAt(second));
    std::filesystem::create_directory(versions + "/" + taken.back());
  }
  ProcessResult third = RunSicharo({"/s", "/f", "jobs.ini"}, dir.path());
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a3");
  std::string made;
  // The pre-made folders must stay empty. The one name not among them is the folder the third run
  // made.
  for (const std::string& name : NamesIn(versions)) {
    if (name == runs[0])
      continue;
    if (std::find(taken.begin(), taken.end(), name) != taken.end())
      EXPECT_TRUE(std::filesystem::is_empty(versions + "/" + name)) << name;
    else
      made = name;
  }
  // The taken name gets a "-2" suffix, and the part before that suffix is one of the pre-made
  // seconds.
  ASSERT_TRUE(made.ends_with("-2")) << made;
  EXPECT_NE(std::find(taken.begin(), taken.end(), made.substr(0, made.size() - 2)), taken.end());
  // The third run replaced "a2", so that content lands in its own folder, while the second run's
  // folder still holds "a1".
  EXPECT_EQ(ReadFile(versions + "/" + made + "/a.txt"), "a2");
  EXPECT_EQ(ReadFile(run + "/a.txt"), "a1");
}
