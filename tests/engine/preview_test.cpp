// A preview: what it lists is what the real run then writes, entry for entry, and it writes
// nothing itself, neither in the trees nor in the report, the job file or the versions folder.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/preview_run.h"
#include "engine/preview_sink.h"
#include "engine/version_names.h"
#include "engine_fixture.h"
#include "platform/read_only_file_system.h"
#include "support/fault_file_system.h"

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

  // On the fixture's file system, or on `fs` when given.
  PreviewList Preview(const JobList& jobs, platform::FileSystem* fs = nullptr) {
    PreviewEnvironment environment{
        fs != nullptr ? *fs : Files(), RunStateWord(), jobFilePath, nullptr, {}, {}};
    environment.volumeFacts = VolumeFactsOfRuns();
    environment.mountMatch = Environment().mountMatch;
    return PreviewJobs(jobs, environment);
  }

  static std::vector<std::string> Lines(const JobPreview& job) {
    std::vector<std::string> lines;
    for (const PreviewEntry& entry : job.entries)
      lines.push_back(Slashed(entry.kind + " " + entry.text));  // as the report is read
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
         job.Versions.assign(1, '1');  // (GCC 12 at -O3 warns falsely about assigning "1")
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
           WriteFile(Dst(std::to_string(i) + ".txt"), "f");
         WriteFile(Dst("dir/g.txt"), "g");
       },
       PreviewVerdict::DeletionsSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    // Each case in a work folder of its own, with a report of an earlier run and a job file.
    std::string name = std::to_string(&c - cases.data());
    name.insert(0, "fall");
    const std::string work = temp / name;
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

namespace engine_test {
namespace {

// The counts of a job's preview, and the size of each file to be copied.
TEST_F(PreviewTest, CountsWhatTheRunWouldDo) {
  UseWorkFolder(temp / "w");
  job.Exclude = "*.tmp";
  WriteFile(Src("neu.txt"), "abc");
  WriteDated(Src("größer.txt"), "0123456789", kOld);
  WriteDated(Dst("größer.txt"), "01234", kOld);
  WriteDated(Src("datum.txt"), "same", kOld + 100);
  WriteDated(Dst("datum.txt"), "same", kOld);
  WriteFile(Src("a.tmp"), "t");
  WriteFile(Dst("b.tmp"), "t");
  WriteFile(Dst("alt.txt"), "o");
  WriteFile(Dst("altdir/x.txt"), "x");

  const PreviewList previews = Preview({job});
  ASSERT_EQ(previews.size(), 1u);
  const JobPreview& preview = previews[0];
  EXPECT_EQ(preview.number, 1);
  EXPECT_EQ(preview.source, job.Source);
  EXPECT_EQ(preview.destination, job.Destination);
  EXPECT_EQ(preview.counts, (PreviewCounts{1, 1, 3, 1, 13, 2}));
  EXPECT_EQ(preview.verdict, PreviewVerdict::Clean);
  const std::vector<PreviewEntry> sized = {{"MODIFIED FILE", "größer.txt", 10},
                                           {"NEW FILE", "neu.txt", 3}};
  std::vector<PreviewEntry> copies;
  for (const PreviewEntry& entry : preview.entries) {
    if (entry.size >= 0)
      copies.push_back(entry);
  }
  EXPECT_EQ(copies, sized);
}

// A preview asks nobody and makes nothing: a folder to wait for is the cancel of an unattended
// run, a missing destination is not offered to be made, a destination held by another run is that
// run's cancel; the run state is left to its owner.
TEST_F(PreviewTest, AsksNobodyAndMakesNoFolder) {
  UseWorkFolder(temp / "w");
  AnswerQuestions([](const std::string& title, const std::string&) {
    ADD_FAILURE() << "asked: " << title;
    return true;
  });
  Job waiting = job;
  waiting.Wait = 1;
  waiting.Source = temp / "fehlt";
  Job missing = job;
  missing.Destination = temp / "w/neues-ziel";
  Job held = job;
  platform::DirectoryLock lock;
  ASSERT_EQ(Files().LockDirectory(destination, lock), platform::DirectoryLockResult::Locked);

  const std::vector<std::string> before = Listing(temp / "w");
  const PreviewList previews = Preview({waiting, missing, held});
  EXPECT_EQ(Listing(temp / "w"), before);
  ASSERT_EQ(previews.size(), 3u);
  for (const JobPreview& preview : previews) {
    SCOPED_TRACE(preview.number);
    EXPECT_EQ(preview.verdict, PreviewVerdict::Cancelled);
    ASSERT_EQ(preview.entries.size(), 1u);
    EXPECT_EQ(preview.entries[0].kind, "CANCEL");
  }
  EXPECT_EQ(previews[2].entries[0].text, "Das Ziel wird gerade von einem anderen Lauf gesichert.");
  EXPECT_EQ(RunStateWord().load(), Running);
}

// A preview looks at the destination's lock and takes none, so that a run starting meanwhile gets
// it. Only where the host cannot show the lock does the preview take it and give it back at once.
// A destination held by another run is that run's cancel either way.
TEST_F(PreviewTest, LooksAtTheDestinationLockWithoutTakingIt) {
  UseWorkFolder(temp / "w");
  WriteFile(Src("neu.txt"), "n");
  struct Case {
    const char* name;
    std::optional<platform::DirectoryLockLook> look;  // the host's own when empty
    bool held;
    int locksTaken;
  };
  const std::vector<Case> cases = {
      {"free", std::nullopt, false, 0},
      {"held by another run", std::nullopt, true, 0},
      {"the host cannot tell, free", platform::DirectoryLockLook::CannotTell, false, 1},
      {"the host cannot tell, held", platform::DirectoryLockLook::CannotTell, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DirectoryLock other;
    if (c.held) {
      ASSERT_EQ(Files().LockDirectory(destination, other), platform::DirectoryLockResult::Locked);
    }
    testing_support::FaultFileSystem watched(Files());
    watched.lookResult = c.look;
    watched.recordCalls = true;
    std::mutex mutex;
    std::vector<platform::DirectoryLockResult> runs;  // a run starting while the preview walks
    watched.onList = [&](const std::string&) {
      platform::DirectoryLock run;
      const platform::DirectoryLockResult result = Files().LockDirectory(destination, run);
      std::lock_guard<std::mutex> guard(mutex);
      runs.push_back(result);
      return true;
    };

    const PreviewList previews = Preview({job}, &watched);
    ASSERT_EQ(previews.size(), 1u);
    int locksTaken = 0;
    for (const std::string& call : watched.Calls())
      locksTaken += call.starts_with("LockOpenDirectory ") || call.starts_with("LockDirectory ");
    EXPECT_EQ(locksTaken, c.locksTaken);
    if (c.held) {
      EXPECT_EQ(Lines(previews[0]),
                std::vector<std::string>{"CANCEL Das Ziel wird gerade von einem anderen Lauf "
                                         "gesichert."});
      continue;
    }
    EXPECT_EQ(previews[0].verdict, PreviewVerdict::Clean);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs, std::vector<platform::DirectoryLockResult>(
                        runs.size(), platform::DirectoryLockResult::Locked));
  }
}

// The safety net under the executor: the synchronisation itself, run on a preview's file system,
// writes nothing and leaves an error entry for every write it tried.
TEST_F(PreviewTest, AWriteTriedInAPreviewIsAnError) {
  UseWorkFolder(temp / "w");
  WriteFile(Src("neu.txt"), "n");
  WriteFile(Src("dir/x.txt"), "x");
  WriteFile(Dst("alt.txt"), "o");
  WriteDated(Src("größer.txt"), "0123456789", kOld);
  WriteDated(Dst("größer.txt"), "01234", kOld);
  const std::vector<std::string> before = Listing(temp / "w");

  platform::ReadOnlyFileSystem fs(Files());
  PreviewSink sink;
  std::atomic<int32_t> state{Running};
  RunEnvironment environment{fs, sink, state, true, "", VolumeFactsOfRuns(), {}, {}, true};
  JobRun run(job, environment);
  std::string why;
  ASSERT_TRUE(OpenJobBases(run.fs, job, run.bases, why)) << why;
  run.LearnVolume();
  ASSERT_EQ(::ScanTrees(run), ScanOutcome::Read);
  static_cast<void>(::CompareTrees(run));
  sink.JobStarted(1, 1, job.Source, job.Destination);
  EXPECT_TRUE(::SyncTree(run, run.destinationTree));

  EXPECT_EQ(Listing(temp / "w"), before);
  const PreviewList previews = sink.Take();
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].verdict, PreviewVerdict::Errors);
  std::vector<std::string> kinds;
  for (const PreviewEntry& entry : previews[0].entries)
    kinds.push_back(Slashed(entry.kind + " " + entry.text));
  EXPECT_EQ(kinds, (std::vector<std::string>{"DEL FILE ERROR alt.txt", "FILECOPY ERROR größer.txt",
                                             "NEW DIR ERROR dir/", "FILECOPY ERROR neu.txt"}));
}

}  // namespace
}  // namespace engine_test
