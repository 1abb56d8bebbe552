#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/preview.h"
#include "test_support.h"
#include "ui/preview_window.h"
#include "ui_test_support.h"

namespace {

using testing_support::Exists;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::UiTest;

// What the fake preview finds, whatever the jobs: one job whose deletions the guard holds back and
// one that would be cancelled.
PreviewList FakeFindings() {
  JobPreview first;
  first.number = 1;
  first.source = "/daten/";
  first.destination = "/sicherung/";
  first.entries = {{"DELETE FILE", "alt/Brief.txt", -1},
                   {"DELETE SKIPPED", "2 von 3 Einträgen", -1},
                   {"NEW FILE", "Fotos/Meer.jpg", 1536}};
  first.counts = {.toCopy = 1, .toDelete = 1, .bytesToCopy = 1536, .excluded = 4};
  first.verdict = PreviewVerdict::DeletionsSkipped;
  JobPreview second;
  second.number = 2;
  second.source = "/musik/";
  second.destination = "/sicherung/";
  second.entries = {{"CANCEL", "Quelle und Ziel überschneiden sich", -1}};
  second.verdict = PreviewVerdict::Cancelled;
  return {first, second};
}

class PreviewWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::filesystem::create_directories(dir / "quelle");
    std::filesystem::create_directories(dir / "ziel");
    WriteFile(dir / "quelle/Brief.txt", "Hallo");
    Job job;
    job.Source = dir / "quelle/";
    job.Destination = dir / "ziel/";
    job.Report = dir / "bericht.log";
    jobs = {job};
  }

  // The fake in place of the preview run: notes where and with what it ran, and, while `block`
  // holds, waits for its stop before it returns.
  void InstallFake(bool block) {
    runs.SetPreviewMaker([this, block](const JobList& seen, PreviewEnvironment& environment) {
      previewThread = std::this_thread::get_id();
      seenSources.clear();
      for (const Job& job : seen)
        seenSources.push_back(job.Source);
      stopAtStart = environment.runState.load();
      calls.fetch_add(1);  // after what it noted: the test reads that once it sees the call
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (block && environment.runState.load() != CancelRequested &&
             std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sawStop = environment.runState.load() == CancelRequested;
      return FakeFindings();
    });
  }

  static std::string Shown(int control) { return Text(kPreviewWindow, control); }
  static std::vector<std::string> Lines(int control) {
    return gui::QueryControl(kPreviewWindow, control)->lines;
  }

  // Clicks "Vorschau" and handles the click.
  void ClickPreview() {
    ASSERT_TRUE(gui::ClickControl(kMainWindow, PreviewButton));
    ASSERT_TRUE(HandleUpTo(kMainWindow, PreviewButton));
  }

  // Nothing was written: the destination is empty and no report was made.
  void ExpectNothingWritten() {
    EXPECT_TRUE(std::filesystem::is_empty(dir / "ziel"));
    EXPECT_FALSE(Exists(dir / "bericht.log"));
  }

  TempDir dir;
  std::atomic<int> calls{0};
  std::thread::id previewThread;
  std::vector<std::string> seenSources;
  int32_t stopAtStart = -1;
  bool sawStop = false;
};

TEST_F(PreviewWindowTest, PreviewRunsOnTheWorkerAndShowsEachJobsCountsVerdictAndEntries) {
  InstallFake(false);
  BuildMainWindow(windows);
  ClickPreview();

  // The window opens at once over the disabled main window, while the worker looks at the jobs.
  ASSERT_TRUE(gui::WindowExists(kPreviewWindow));
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->enabled);
  EXPECT_FALSE(Enabled(kPreviewWindow, PreviewStartButton));
  EXPECT_TRUE(Enabled(kPreviewWindow, PreviewCloseButton));
  EXPECT_EQ(Shown(PreviewCountsText), "Die Aufträge werden geprüft ...");
  for (int button : {StartButton, ConfigButton, PreviewButton})
    EXPECT_FALSE(gui::QueryControl(kMainWindow, button)->enabled) << button;
  EXPECT_TRUE(RunUntil([] { return Text(kMainWindow, StatusLine1Text).starts_with("Vorschau"); }));

  ASSERT_TRUE(RunUntil([] { return Enabled(kPreviewWindow, PreviewStartButton); }));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_NE(previewThread, std::this_thread::get_id());
  EXPECT_EQ(seenSources, std::vector<std::string>{jobs[0].Source});
  EXPECT_EQ(stopAtStart, Running);

  EXPECT_EQ(Lines(PreviewJobList),
            (std::vector<std::string>{
                "Auftrag 1: Löschen zurückgehalten, Löschen: 1 (!) – /daten/ > /sicherung/",
                "Auftrag 2: Abbruch – /musik/ > /sicherung/"}));
  EXPECT_EQ(gui::SelectedListLine(kPreviewWindow, PreviewJobList), 0);
  EXPECT_EQ(Shown(PreviewCountsText),
            "Löschen: 1 (!) | Kopieren: 1 | Ersetzen: 0 | 1,5 KB | Datum/Attribute: 0 | "
            "Ausgelassen: 4");
  EXPECT_EQ(Shown(PreviewVerdictText),
            "Ergebnis: Der Löschschutz hält die Löschungen zurück (DELETE SKIPPED).");
  EXPECT_EQ(
      Lines(PreviewEntryList),
      (std::vector<std::string>{"DELETE FILE  alt/Brief.txt", "DELETE SKIPPED  2 von 3 Einträgen",
                                "NEW FILE  Fotos/Meer.jpg  (1,5 KB)"}));

  // Another job selected shows its own findings in place of the first's.
  ASSERT_TRUE(gui::SelectListLine(kPreviewWindow, PreviewJobList, 1));
  Settle();
  EXPECT_EQ(Shown(PreviewCountsText),
            "Löschen: 0 | Kopieren: 0 | Ersetzen: 0 | 0 Bytes | Datum/Attribute: 0 | "
            "Ausgelassen: 0");
  EXPECT_EQ(Shown(PreviewVerdictText),
            "Ergebnis: Der Auftrag würde abgebrochen (CANCEL), siehe Einträge.");
  EXPECT_EQ(Lines(PreviewEntryList),
            std::vector<std::string>{"CANCEL  Quelle und Ziel überschneiden sich"});

  // The main window's status says the preview is done; nothing was run.
  EXPECT_TRUE(RunUntil([] { return Text(kMainWindow, StatusLine1Text) == "Vorschau fertig"; }));
  ExpectNothingWritten();

  // Schließen closes the window and gives the main window back; the program goes on.
  ASSERT_TRUE(gui::ClickControl(kPreviewWindow, PreviewCloseButton));
  ASSERT_TRUE(HandleUpTo(kPreviewWindow, PreviewCloseButton));
  EXPECT_FALSE(gui::WindowExists(kPreviewWindow));
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
  for (int button : {StartButton, ConfigButton, PreviewButton})
    EXPECT_TRUE(Enabled(kMainWindow, button)) << button;
  EXPECT_EQ(runs.State().load(), Running);
}

TEST_F(PreviewWindowTest, StartInThePreviewWindowStartsARealRun) {
  InstallFake(false);
  BuildMainWindow(windows);
  ClickPreview();
  ASSERT_TRUE(RunUntil([] { return Enabled(kPreviewWindow, PreviewStartButton); }));
  ExpectNothingWritten();

  ASSERT_TRUE(gui::ClickControl(kPreviewWindow, PreviewStartButton));
  ASSERT_TRUE(HandleUpTo(kPreviewWindow, PreviewStartButton));
  EXPECT_FALSE(gui::WindowExists(kPreviewWindow));
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
  ASSERT_TRUE(runs.HasWorker());
  EXPECT_FALSE(runs.IsPreview());
  EXPECT_FALSE(gui::QueryControl(kMainWindow, StartButton)->enabled);

  ASSERT_TRUE(RunUntil([] { return Text(kMainWindow, StatusLine1Text) == "Fertig"; }));
  ASSERT_TRUE(RunUntil([] { return Enabled(kMainWindow, StartButton); }));
  EXPECT_EQ(calls.load(), 1);  // the run scans anew, without the preview
  EXPECT_TRUE(Exists(dir / "ziel/Brief.txt"));
  EXPECT_TRUE(Exists(dir / "bericht.log"));
  EXPECT_FALSE(gui::WindowExists(kPreviewWindow));
  EXPECT_EQ(runs.State().load(), Running);
}

// Every way to stop a preview under way ends the preview and keeps the program; it can look
// again at once. Only the program's end request also ends the program, without a question.
TEST_F(PreviewWindowTest, StoppingAPreviewEndsThePreviewNotTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> stop;
    int32_t stateAfter;
  };
  const std::vector<Case> cases = {
      {"Schließen",
       [this] {
         ASSERT_TRUE(gui::ClickControl(kPreviewWindow, PreviewCloseButton));
         Settle();
       },
       Running},
      {"Escape",
       [this] {
         ASSERT_TRUE(gui::PressKey(kPreviewWindow, PreviewJobList, gui::Key::Escape));
         Settle();
       },
       Running},
      {"close box",
       [this] {
         ASSERT_TRUE(gui::RequestClose(kPreviewWindow));
         Settle();
       },
       Running},
      {"end of the program", [this] { ApplyExitRequest(windows); }, Quit},
  };
  InstallFake(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runs.State().store(Running);
    BuildMainWindow(windows);
    ClickPreview();
    ASSERT_TRUE(RunUntil([this] { return calls.load() > 0; }));
    EXPECT_EQ(stopAtStart, Running);
    c.stop();
    if (c.stateAfter == Running) {
      EXPECT_FALSE(gui::WindowExists(kPreviewWindow));
    }
    ASSERT_TRUE(RunUntil([this] { return !runs.HasWorker() || runs.State().load() == Quit; }));
    RunFor(600);  // a further watch tick
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(runs.State().load(), c.stateAfter);
    EXPECT_EQ(responder.requests.size(), 0u);  // nobody was asked
    if (c.stateAfter == Running) {
      EXPECT_TRUE(Enabled(kMainWindow, PreviewButton));
      EXPECT_EQ(Text(kMainWindow, StatusLine1Text), "Vorschau abgebrochen");
      EXPECT_FALSE(gui::WindowExists(kPreviewWindow));  // what it found is not shown
    }
    ExpectNothingWritten();
    calls.store(0);
    DestroyWindows();
  }
}

TEST_F(PreviewWindowTest, PreviewWhoseWorkerCannotStartOpensNoWindowAndGivesTheButtonsBack) {
  InstallFake(false);
  BuildMainWindow(windows);
  platform::SetThreadStartFailure(true);
  ClickPreview();
  EXPECT_FALSE(gui::WindowExists(kPreviewWindow));
  EXPECT_FALSE(runs.HasWorker());
  for (int button : {StartButton, ConfigButton, PreviewButton})
    EXPECT_TRUE(Enabled(kMainWindow, button)) << button;
  EXPECT_TRUE(RunUntil([] {
    return Text(kMainWindow, StatusLine1Text) == "Die Vorschau konnte nicht gestartet werden.";
  }));
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(runs.State().load(), Running);
}

TEST(PreviewTextTest, SizesCountInUnitsOf1024CutToOneDecimal) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0 Bytes"},      {1, "1 Byte"},          {1023, "1023 Bytes"},
      {1024, "1,0 KB"},    {1535, "1,4 KB"},       {1048575, "1023,9 KB"},
      {1048576, "1,0 MB"}, {5368709120, "5,0 GB"}, {int64_t{3} << 40, "3,0 TB"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(SizeText(bytes), text) << bytes;
}

}  // namespace
