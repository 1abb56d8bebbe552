// The run history as the backup run writes it: one line per job of a real run, with the job's
// result and counts; none for a preview; a history that cannot be written is said and counted.
#include "logs/run_history.h"

#include "engine/backup_run.h"
#include "engine/preview_sink.h"
#include "engine_fixture.h"
#include "platform/read_only_file_system.h"

namespace engine_test {
namespace {

// Every case runs on the in-memory backing, so the files and faults below touch only this test's
// own trees.
class RunHistoryTest : public EngineTest {
 protected:
  RunHistoryTest() : EngineTest(Backing::Memory) {}
};

// Each case starts from ResetState with its own job and its own history file, so exactly one line
// is expected and it must also match the in-memory TheRunSummary.Records.
TEST_F(RunHistoryTest, EachJobLeavesOneLineWithItsResultAndCounts) {
  struct Case {
    const char* what;
    HistoryResult result;
    int64_t errors, copied, replaced, deleted, datesFixed, versions, excluded, bytes;
  };
  unattended = true;
  for (const Case& c : {
           // Worked counts for "clean": copied 2 ("new", "sub/deep"), replaced 1 ("changed"),
           // deleted 1 ("gone"), dates fixed 1 ("same", whose destination date differs), excluded
           // 2 ("x.tmp", "y.tmp"), and bytes 13 = "hallo" 5 + "abc" 3 + "neu!!" 5.
           Case{"clean", HistoryResult::Clean, 0, 2, 1, 1, 1, 2, 2, 13},
           Case{"unreadable file", HistoryResult::Errors, 1, 1, 0, 0, 0, 0, 0, 3},
           Case{"stopped", HistoryResult::Cancelled, 0, 0, 0, 0, 0, 0, 0, 0},
           Case{"source missing", HistoryResult::NotAvailable, 0, 0, 0, 0, 0, 0, 0, 0},
           Case{"flush fails", HistoryResult::FlushFailed, 1, 1, 0, 0, 0, 0, 0, 3},
           Case{"deletions held back", HistoryResult::DeletionsSkipped, 0, 0, 0, 0, 0, 0, 0, 0},
       }) {
    const std::string what = c.what;
    SCOPED_TRACE(what);
    ResetState();
    Job run = OwnJob(what);
    FaultFileSystem hooked(Files());
    if (what == "clean") {
      run.Versions.assign(1, '1');
      run.Exclude = "*.tmp";
      WriteFile(run.Source + "new", "hallo");
      WriteFile(run.Source + "sub/deep", "abc");
      WriteFile(run.Source + "changed", "neu!!");
      WriteFile(run.Destination + "changed", "alt");
      WriteFile(run.Source + "same", "same");
      WriteFile(run.Destination + "same", "same");
      SetModifiedTime(run.Destination + "same", 1'000'000'000);
      WriteFile(run.Destination + "gone", "x");
      WriteFile(run.Source + "x.tmp", "x");
      WriteFile(run.Destination + "y.tmp", "y");
    }
    // "good" is the one file copied in both cases, giving copied 1 and bytes 3; the single error
    // comes from "bad" or from the failing flush.
    if (what == "unreadable file" || what == "flush fails") {
      WriteFile(run.Source + "good", "abc");
      if (what == "unreadable file") {
        WriteFile(run.Source + "bad", "abc");
        // Returning false makes opening that one source path fail, so "bad" becomes the job's only
        // error.
        hooked.onOpenEntry = [&](const std::string& path) { return path != run.Source + "bad"; };
      } else {
        hooked.onFlushVolume = [](const std::string&) { return false; };
      }
    }
    if (what == "stopped") {
      WriteFile(run.Source + "sub/a", "x");
      // The stop is raised as the walk lists "sub/" in the source, before "sub/a" is copied, which
      // leaves every count at zero.
      hooked.onList = [&](const std::string& path) {
        if (path == run.Source + "sub" + platform::kPathSeparator)
          RunStateWord().store(CancelRequested);
        return true;
      };
    }
    if (what == "source missing")
      run.Source = temp / "nowhere/";
    if (what == "deletions held back")
      WriteFile(run.Destination + "all", "x");  // the source is empty
    // A history file per case keeps earlier cases' lines out of the single-line check.
    historyPath = temp / ("state/" + what + ".tsv");
    ScopedFileSystem installed(hooked);

    RunJobs({run});

    const std::vector<HistoryRecord> history = ReadHistory(historyPath);
    ASSERT_EQ(history.size(), 1u);
    const HistoryRecord& line = history[0];
    EXPECT_EQ(line.result, c.result) << HistoryResultWord(line.result);
    EXPECT_EQ(line.jobNumber, 1);
    EXPECT_EQ(line.source, run.Source);
    EXPECT_EQ(line.destination, run.Destination);
    EXPECT_EQ(line.report, run.Report);
    // The counts are compared as one vector, so a mismatch shows all eight values at once.
    const std::vector<int64_t> counts = {line.errors,   line.copied,     line.replaced,
                                         line.deleted,  line.datesFixed, line.versions,
                                         line.excluded, line.bytesCopied};
    EXPECT_EQ(counts, (std::vector<int64_t>{c.errors, c.copied, c.replaced, c.deleted, c.datesFixed,
                                            c.versions, c.excluded, c.bytes}));
    EXPECT_EQ(TheRunSummary.Records, history);
  }
}

TEST_F(RunHistoryTest, EveryJobOfARunHasItsLineAndAPreviewWritesNone) {
  Job first = OwnJob("first");
  Job second = OwnJob("second");
  second.Source = temp / "nowhere/";
  WriteFile(first.Source + "a", "a");
  historyPath = temp / "state/history.tsv";
  // The second job's source is missing; both jobs still get a line, in job order.
  RunJobs({first, second});
  std::vector<HistoryRecord> history = ReadHistory(historyPath);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].jobNumber, 1);
  EXPECT_EQ(history[0].result, HistoryResult::Clean);
  EXPECT_EQ(history[1].jobNumber, 2);
  EXPECT_EQ(history[1].result, HistoryResult::NotAvailable);

  // The same jobs as a preview, which is a backup run that writes nothing.
  platform::ReadOnlyFileSystem readOnly(Files());
  PreviewSink sink;
  std::atomic<int32_t> state{Running};
  // A read-only file system and a PreviewSink are what a preview runs on; pointing historyPath at
  // the same file shows the preview adds no line.
  RunEnvironment environment{readOnly, sink, state, true, "", VolumeFactsOfRuns(), {}, {}, true};
  environment.historyPath = historyPath;
  BackupRun({first, second}, environment).Run();
  EXPECT_EQ(ReadHistory(historyPath), history);
}

TEST_F(RunHistoryTest, AHistoryThatCannotBeWrittenIsSaidAndCountedButTheBackupGoesOn) {
  Job first = OwnJob("first");
  Job second = OwnJob("second");
  WriteFile(first.Source + "a", "a");
  WriteFile(second.Source + "b", "b");
  // A plain file stands where the history's folder would be, so neither job's line can be written.
  WriteFile(temp / "state", "a file where the history's folder would be");
  historyPath = temp / "state/history.tsv";
  unattended = true;
  CapturedEcho echo;
  RunJobs({first, second});
  EXPECT_EQ(ReadFile(second.Destination + "b"), "b");
  // HistoryTrouble counts 2, one per job, while TroubleEntries stays 0 because no report entry is
  // involved.
  EXPECT_EQ(TheRunSummary.HistoryTrouble.load(), 2);
  EXPECT_EQ(TheRunSummary.TroubleEntries(), 0);
  EXPECT_TRUE(TheRunSummary.HadTrouble());
  EXPECT_EQ(TheRunSummary.Records.size(), 2u);
  const std::vector<std::string> lines = echo.Lines();
  // Each of the two failures is echoed on a line of its own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("sicharo: Verlauf nicht geschrieben: " + historyPath + ": "))
      << lines[0];
  // Nothing of it in the reports.
  EXPECT_EQ(ReportEntries(second.Report), std::vector<std::string>{"NEW FILE b"});
  // The failure does not reach the status line either.
  EXPECT_EQ(board.StatusLine2.Get(), "");
}

}  // namespace
}  // namespace engine_test
