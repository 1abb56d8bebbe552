// The pruning of old run folders: which go (calendar days from the last midnight, the newest
// that hold anything kept), and that nothing goes after a job that did not end cleanly or from
// a folder that could not be listed completely.
#include "engine/version_pruning.h"

#include "engine/version_names.h"
#include "engine_fixture.h"

namespace engine_test {
namespace {

using testing_support::FsCall;

platform::LocalDateTime At(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) {
  return platform::LocalDateTime{year, month, day, hour, minute, second};
}

// A run folder named for `start` (with its clash number), holding `entries` entries.
RunFolderFacts Folder(const platform::LocalDateTime& start, int64_t entries = 1, int clash = 1,
                      bool listedCompletely = true) {
  return RunFolderFacts{RunFolderName(start, clash), start, entries, listedCompletely};
}

TEST(ChooseFoldersToPruneTest, DaysAreCalendarDaysFromTheLastMidnight) {
  struct Case {
    std::string name;
    platform::LocalDateTime now;
    int32_t days;
    platform::LocalDateTime kept, pruned;  // the last start kept, the first pruned
  };
  const Case cases[] = {
      {"just after midnight", At(2026, 12, 13, 0, 0, 5), 30, At(2026, 11, 13),
       At(2026, 11, 12, 23, 59, 59)},
      {"just before midnight", At(2026, 12, 13, 23, 59, 59), 30, At(2026, 11, 13),
       At(2026, 11, 12, 23, 59, 59)},
      {"one day", At(2026, 12, 13, 12), 1, At(2026, 12, 12), At(2026, 12, 11, 23, 59, 59)},
      // The clock is put forward (Central Europe: the 29th of March 2026 has 23 hours) or back
      // (the 25th of October has 25): a day is a day.
      {"after a day of 23 hours", At(2026, 3, 30, 0, 30), 1, At(2026, 3, 29),
       At(2026, 3, 28, 23, 59, 59)},
      {"across it", At(2026, 4, 5, 0, 30), 7, At(2026, 3, 29), At(2026, 3, 28, 23, 59, 59)},
      {"after a day of 25 hours", At(2026, 10, 26, 23, 30), 1, At(2026, 10, 25),
       At(2026, 10, 24, 23, 59, 59)},
      {"across a year", At(2027, 1, 1, 8), 31, At(2026, 12, 1), At(2026, 11, 30, 23, 59, 59)},
      {"across a leap day", At(2028, 3, 1, 8), 1, At(2028, 2, 29), At(2028, 2, 28, 23, 59, 59)},
      {"30 days keep 30 days", At(2026, 3, 31, 12), 30, At(2026, 3, 1),
       At(2026, 2, 28, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RunFolderFacts> folders = {Folder(c.kept), Folder(c.pruned)};
    EXPECT_EQ(ChooseFoldersToPrune(folders, c.now, c.days, 0), std::vector<size_t>{1});
    EXPECT_TRUE(ChooseFoldersToPrune(folders, c.now, 0, 0).empty());  // 0: never
  }
}

TEST(ChooseFoldersToPruneTest, TheNewestThatHoldAnythingAreKeptWhateverTheirAge) {
  const platform::LocalDateTime now = At(2026, 12, 13, 12);
  struct Case {
    std::string name;
    std::vector<RunFolderFacts> folders;
    int32_t keepNewest;
    std::vector<size_t> pruned;
  };
  const Case cases[] = {
      {"the three newest of five old ones",
       {Folder(At(2020, 1, 1)), Folder(At(2020, 5, 1)), Folder(At(2020, 3, 1)),
        Folder(At(2020, 2, 1)), Folder(At(2020, 4, 1))},
       3,
       {0, 3}},
      {"empty folders count for nothing and go when old",
       {Folder(At(2020, 1, 1)), Folder(At(2020, 2, 1), 0), Folder(At(2020, 3, 1))},
       2,
       {1}},
      {"young folders stay, and count among the newest",
       {Folder(At(2026, 12, 12)), Folder(At(2020, 2, 1)), Folder(At(2020, 3, 1))},
       2,
       {1}},
      {"a folder not listed completely is never pruned and counts for nothing",
       {Folder(At(2020, 1, 1)), Folder(At(2020, 2, 1)), Folder(At(2020, 3, 1), 5, 1, false)},
       2,
       {}},
      {"within a second by the clash number",
       {Folder(At(2020, 1, 1), 1, 10), Folder(At(2020, 1, 1), 1, 2), Folder(At(2020, 1, 1))},
       1,
       {1, 2}},
      {"no minimum", {Folder(At(2020, 1, 1)), Folder(At(2026, 12, 13))}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseFoldersToPrune(c.folders, now, 30, c.keepNewest), c.pruned);
  }
}

class VersionPruningTest : public EngineTest {
 protected:
  VersionPruningTest() : EngineTest(Backing::Memory) {}

  // A job that keeps its versions beside the destination for 30 days, at least two run folders;
  // four old run folders in it, one of them with a directory, and what is not a run folder.
  void SetUp() override {
    EngineTest::SetUp();
    versions = temp / "versionen";
    job.Versions = versions;
    job.VersionsDays = 30;
    job.VersionsMin = 2;
    for (const char* old : {"2020-01-01 080000", "2020-02-01 080000", "2020-03-01 080000"})
      WriteFile(versions + "/" + old + "/a.txt", old);
    WriteFile(versions + "/2020-01-01 080000/dir/b.txt", "b");
    MakeDirectories(versions + "/2020-04-01 080000");  // empty: counts for nothing
    WriteFile(versions + "/notizen/2019-01-01 000000", "not a run folder's");
    WriteFile(versions + "/2019-01-01 000000", "a file, not a folder");
    WriteFile(Src("new.txt"), "new");
  }

  std::vector<std::string> Pruned() {
    std::vector<std::string> pruned;
    for (const std::string& entry : ReportEntries(report)) {
      if (entry.starts_with("PRUNED "))
        pruned.push_back(entry);
    }
    return pruned;
  }

  std::string versions;
  const std::vector<std::string> before = {"2019-01-01 000000", "2020-01-01 080000",
                                           "2020-02-01 080000", "2020-03-01 080000",
                                           "2020-04-01 080000", "notizen"};
};

TEST_F(VersionPruningTest, OldRunFoldersGoAfterAGoodJobAndTheNewestThatHoldAnythingStay) {
  RunJob();

  EXPECT_EQ(Pruned(), (std::vector<std::string>{
                          "PRUNED " + Slashed(versions) + "/" + "2020-01-01 080000 (3 Einträge)",
                          "PRUNED " + Slashed(versions) + "/" + "2020-04-01 080000 (0 Einträge)"}));
  EXPECT_EQ(NamesIn(versions), (std::vector<std::string>{"2019-01-01 000000", "2020-02-01 080000",
                                                         "2020-03-01 080000", "notizen"}));
  EXPECT_EQ(ReadFile(versions + "/notizen/2019-01-01 000000"), "not a run folder's");
  EXPECT_EQ(ReadFile(Dst("new.txt")), "new");
  EXPECT_FALSE(TheRunSummary.HadTrouble());
}

TEST_F(VersionPruningTest, NothingGoesAfterAJobThatDidNotEndCleanly) {
  struct Case {
    std::string name;
    std::function<void(FaultFileSystem&)> arrange;
    std::string entry;  // the job's trouble
  };
  // Each case copies a file of its own, so that the job writes; the last one empties the source.
  const Case cases[] = {
      {"a failed flush",
       [](FaultFileSystem& fault) {
         fault.onFlushVolume = [](const std::string&) { return false; };
       },
       "FLUSH ERROR"},
      {"a stop during the synchronisation",
       [this](FaultFileSystem& fault) {
         WriteFile(Src("stop.txt"), "stop");
         fault.failIf = [this](const FsCall& call) {
           if (call.operation == "CreateIn" || call.operation == "CreateUnnamedIn")
             RunStateWord() = CancelRequested;
           return false;
         };
       },
       "CANCEL Kopiervorgang unterbrochen"},
      {"deletions held back",
       [this](FaultFileSystem&) {
         RemoveAll(source);
         MakeDirectories(source);
         unattended = true;
       },
       "DELETE SKIPPED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    unattended = false;
    FaultFileSystem fault(Files());
    c.arrange(fault);
    {
      testing_support::ScopedFileSystem installed(fault);
      RunJob();
    }
    const std::vector<std::string> entries = ReportEntries(report);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&c](const std::string& e) {
      return e.starts_with(c.entry);
    })) << testing::PrintToString(entries);
    EXPECT_TRUE(Pruned().empty());
    EXPECT_EQ(NamesIn(versions), before);
  }
}

TEST_F(VersionPruningTest, AFolderThatCannotBeListedCompletelyStays) {
  FaultFileSystem fault(Files());
  const std::string sep(1, platform::kPathSeparator);
  fault.breakListingOf = versions + sep + "2020-01-01 080000" + sep + "dir" + sep;
  fault.breakAfter = 0;
  {
    testing_support::ScopedFileSystem installed(fault);
    RunJob();
  }

  // The broken one stays, and the two newest that hold anything besides it.
  EXPECT_EQ(Pruned(), (std::vector<std::string>{"PRUNED " + Slashed(versions) + "/" +
                                                "2020-04-01 080000 (0 Einträge)"}));
  EXPECT_EQ(NamesIn(versions),
            (std::vector<std::string>{"2019-01-01 000000", "2020-01-01 080000", "2020-02-01 080000",
                                      "2020-03-01 080000", "notizen"}));
  EXPECT_EQ(ReadFile(versions + "/2020-01-01 080000/dir/b.txt"), "b");
  const std::vector<std::string> entries = ReportEntries(report);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
    return e == "PRUNE ERROR " + Slashed(versions) + "/" + "2020-01-01 080000";
  })) << testing::PrintToString(entries);
}

}  // namespace
}  // namespace engine_test
