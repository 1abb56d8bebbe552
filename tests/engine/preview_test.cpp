// A preview: what it lists is what the real run then writes, entry for entry, and it writes
// nothing itself, neither in the trees nor in the report, the job file or the versions folder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/preview_run.h"
#include "engine/preview_sink.h"
#include "engine/version_names.h"
#include "engine_fixture.h"
#include "platform/read_only_file_system.h"

namespace engine_test {
namespace {

class PreviewTest : public EngineTest {
 protected:
  PreviewTest() : EngineTest(Backing::Memory) {}

  // Every entry below `directory` with its kind, size, date, attributes and content: two equal
  // listings mean that nothing there was written.
  std::vector<std::string> Listing(const std::string& directory) {
    std::vector<std::string> lines;
    for (const std::string& entry : EntriesBelow(directory)) {
      const std::string path = HostPath(directory + "/" + entry);
      const platform::FileStatus status = StatusOf(path);
      std::string line = entry + " " + std::to_string(static_cast<int>(status.kind)) + " " +
                         std::to_string(status.size) + " " +
                         std::to_string(status.modifiedSeconds) + "." +
                         std::to_string(status.modifiedNanoseconds) + " " +
                         std::to_string(status.attributes.native);
      if (status.kind == platform::EntryKind::File)
        line += " " + ReadFile(path);
      lines.push_back(line);
    }
    const platform::FileStatus top = StatusOf(directory);
    lines.push_back(". " + std::to_string(top.modifiedSeconds) + "." +
                    std::to_string(top.modifiedNanoseconds));
    return lines;
  }

  PreviewList Preview(const JobList& jobs) {
    PreviewEnvironment environment{Files(), RunStateWord(), jobFilePath, nullptr, {}, {}};
    environment.volumeFacts = VolumeFactsOfRuns();
    environment.mountMatch = Environment().mountMatch;
    return PreviewJobs(jobs, environment);
  }

  static std::vector<std::string> Lines(const JobPreview& job) {
    std::vector<std::string> lines;
    for (const PreviewEntry& entry : job.entries)
      lines.push_back(entry.kind + " " + entry.text);
    return lines;
  }

  // A file of `content` dated `seconds`.
  void WriteDated(const std::string& path, const std::string& content, int64_t seconds) {
    WriteFile(path, content);
    SetModifiedTime(path, seconds);
  }
  // The same file on both sides, with the same date.
  void WriteBoth(const std::string& relative, const std::string& content) {
    WriteDated(Src(relative), content, kOld);
    WriteDated(Dst(relative), content, kOld);
  }

  // A job from `work`/src to `work`/dst, with the report of an earlier run and a job file there;
  // its runs unattended, as a preview answers the questions.
  void UseWorkFolder(const std::string& work) {
    work_ = work;
    source = HostPath(work + "/src");
    destination = HostPath(work + "/dst");
    report = HostPath(work + "/report.log");
    jobFilePath = HostPath(work + "/sicharo.ini");
    MakeDirectories(source);
    MakeDirectories(destination);
    job = Job();
    job.Id = 1;
    job.Source = source + platform::kPathSeparator;
    job.Destination = destination + platform::kPathSeparator;
    job.Report = report;
    job.Recursive = 1;
    WriteFile(jobFilePath, "[Job1]\r\n");
    WriteFile(report, "the last real report\r\n");
    unattended = true;
  }

  static constexpr int64_t kOld = 1600000000;
  std::string work_;
};

// Tree by tree: the preview's entries are the real run's report entries, kind for kind and in
// order, and after the preview every file below the work folder (the trees, the report of the last
// run, the job file, the versions folders) is as it was, dates included.
TEST_F(PreviewTest, ListsWhatTheRunThenWritesAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    PreviewVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"new files and directories",
       [&] {
         WriteFile(Src("a.txt"), "a");
         WriteFile(Src("neu/b.txt"), "bb");
         WriteFile(Src("neu/tief/c.txt"), "ccc");
         MakeDirectories(Src("leer"));
       },
       PreviewVerdict::Clean},
      {"changed and date-only",
       [&] {
         WriteDated(Src("größer.txt"), "longer", kOld);
         WriteDated(Dst("größer.txt"), "short", kOld);
         WriteDated(Src("inhalt.txt"), "new!", kOld + 100);
         WriteDated(Dst("inhalt.txt"), "old!", kOld);
         WriteDated(Src("datum.txt"), "same", kOld + 100);
         WriteDated(Dst("datum.txt"), "same", kOld);
         WriteBoth("gleich.txt", "equal");
       },
       PreviewVerdict::Clean},
      {"deleted files and directories",
       [&] {
         WriteBoth("bleibt.txt", "x");
         WriteFile(Dst("alt.txt"), "old");
         WriteFile(Dst("altdir/eins.txt"), "1");
         WriteFile(Dst("altdir/unter/zwei.txt"), "2");
         MakeDirectories(Dst("altdir/unter/leer"));
       },
       PreviewVerdict::Clean},
#ifndef _WIN32  // links on the in-memory file system follow Linux's rules only
      {"links",
       [&] {
         MakeLink("ziel-a", Src("neu-link"));
         MakeLink("ziel-neu", Src("link"));
         MakeLink("ziel-alt", Dst("link"));
         MakeLink("weg", Dst("alt-link"));
       },
       PreviewVerdict::Clean},
#endif
      {"an excluded subtree",
       [&] {
         job.Exclude = "cache/ | *.tmp";
         WriteFile(Src("cache/x.bin"), "x");
         WriteFile(Src("a.tmp"), "t");
         WriteFile(Src("a.txt"), "a");
         WriteFile(Dst("cache/y.bin"), "y");
         WriteFile(Dst("weg/cache/z.bin"), "z");
         WriteFile(Dst("weg/z.txt"), "z");
         WriteFile(Dst("ganz/z.txt"), "z");
       },
       PreviewVerdict::Clean},
      {"versions in the destination",
       [&] {
         job.Versions = "1";
         WriteDated(Src("geändert.txt"), "new", kOld + 100);
         WriteDated(Dst("geändert.txt"), "old", kOld);
         WriteFile(Dst("gelöscht.txt"), "gone");
         WriteFile(Dst("altdir/eins.txt"), "1");
         WriteFile(Dst("altdir/unter/zwei.txt"), "2");
         WriteFile(Src("neu.txt"), "n");
       },
       PreviewVerdict::Clean},
      {"versions in a folder still to be made",
       [&] {
         job.Versions = HostPath(work_ + "/versionen");
         WriteDated(Src("geändert.txt"), "new", kOld + 100);
         WriteDated(Dst("geändert.txt"), "old", kOld);
       },
       PreviewVerdict::Clean},
      {"versions pruned",
       [&] {
         const std::string versions = HostPath(work_ + "/versionen");
         job.Versions = versions;
         job.VersionsDays = 30;
         job.VersionsMin = 1;
         for (const char* old : {"2020-01-01 080000", "2020-02-01 080000", "2020-03-01 080000"})
           WriteFile(versions + "/" + old + "/a.txt", old);
         WriteDated(Src("geändert.txt"), "new", kOld + 100);
         WriteDated(Dst("geändert.txt"), "old", kOld);
       },
       PreviewVerdict::Clean},
      {"an emptied source over the limit",
       [&] {
         for (int i = 0; i < 12; ++i)
           WriteFile(Dst("f" + std::to_string(i) + ".txt"), "f");
         WriteFile(Dst("dir/g.txt"), "g");
       },
       PreviewVerdict::DeletionsSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    // Each case in a work folder of its own, with a report of an earlier run and a job file.
    const std::string work = temp / ("fall" + std::to_string(&c - cases.data()));
    UseWorkFolder(work);
    c.setUp();

    const std::vector<std::string> before = Listing(work);
    const PreviewList previews = Preview({job});
    EXPECT_EQ(Listing(work), before);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].verdict, c.verdict) << testing::PrintToString(Lines(previews[0]));

    RunJob();
    EXPECT_EQ(Lines(previews[0]), ReportEntries(report));
  }
}

}  // namespace
}  // namespace engine_test
