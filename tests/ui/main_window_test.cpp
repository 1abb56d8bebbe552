#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/message_box.h"
#include "sicharo_version.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

using testing_support::Exists;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::Asked;
using ui_testing::UiTest;

const char kExitQuestion[] = "Das Backup wurde gestartet.\rWirklich abbrechen ?";

class MainWindowTest : public UiTest {
 protected:
  static std::string Main(int control) { return Text(kMainWindow, control); }
  static bool MainEnabled(int control) { return Enabled(kMainWindow, control); }
  static bool Click(int control) { return gui::ClickControl(kMainWindow, control); }

  // The one job of the window: from `dir`/quelle/ into `dir`/ziel/, both made.
  void OneJobIn(const TempDir& dir) {
    std::filesystem::create_directories(dir / "quelle");
    std::filesystem::create_directories(dir / "ziel");
    Job job;
    job.Source = dir / "quelle/";
    job.Destination = dir / "ziel/";
    jobs = {job};
  }

  // Runs the loop until the first worker-watch tick after `worker` has ended has been handled.
  bool RunToFirstWatchTickAfter(int32_t worker) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      gui::Event event;
      if (!gui::WaitForEvent(event, 100))
        continue;
      const bool ended = !platform::IsThreadRunning(worker);
      DispatchWindowEvent(windows, event);
      if (ended && event.window == kMainWindow && event.type == gui::EventType::Timer &&
          event.timer == WorkerWatchTimer)
        return true;
    }
    return false;
  }

  // A job whose source is missing and that waits for it: the worker stops at its first question.
  static Job WaitingJob(const TempDir& dir) {
    Job job;
    job.Source = dir / "missing/";
    job.Destination = dir.path() + "/";
    job.Wait = 1;
    return job;
  }
};

TEST_F(MainWindowTest, JobCounterShowsTheCountWithinOneRefreshAndOnlyWhenItDiffers) {
  // No jobs: the refresh finds nothing changed and leaves the initial text alone.
  BuildMainWindow(windows);
  EXPECT_EQ(Main(JobText), "Auftrag 0 von 0");
  gui::SetControlText(kMainWindow, JobText, "untouched");
  RefreshDisplay(windows);
  EXPECT_EQ(Main(JobText), "untouched");
  DestroyWindows();

  // Three jobs: the display timer puts the count in place of the second 0.
  jobs.resize(3);
  BuildMainWindow(windows);
  EXPECT_EQ(runs.Board().JobCount.load(), 3);
  EXPECT_EQ(Main(JobText), "Auftrag 0 von 0");
  EXPECT_TRUE(RunUntil([] { return Main(JobText) == "Auftrag 0 von 3"; }));
  EXPECT_EQ(Main(SourceText), "Quelle: ");
  EXPECT_EQ(Main(DestinationText), "Ziel: ");
}

TEST_F(MainWindowTest, RefreshUpdatesOnlyTheControlsWhoseBoardValueChanged) {
  BuildMainWindow(windows);
  runs.Board().JobNumber.store(3);
  runs.Board().JobCount.store(12);
  runs.Board().Source.Set("/daten/");
  runs.Board().Destination.Set("/sicherung/");
  runs.Board().StatusLine1.Set("Dateien synchronisieren ...");
  runs.Board().StatusLine2.Set("Briefe/Brief.txt");
  runs.Board().Progress.store(3333);
  RefreshDisplay(windows);
  EXPECT_EQ(Main(JobText), "Auftrag 3 von 12");
  EXPECT_EQ(Main(SourceText), "Quelle: /daten/");
  EXPECT_EQ(Main(DestinationText), "Ziel: /sicherung/");
  EXPECT_EQ(Main(StatusLine1Text), "Dateien synchronisieren ...");
  EXPECT_EQ(Main(StatusLine2Text), "Briefe/Brief.txt");
  EXPECT_EQ(gui::QueryControl(kMainWindow, ProgressBar)->progress, 3333);

  // Mark every control; a refresh may only overwrite the ones whose field changed.
  for (int control : {JobText, SourceText, DestinationText, StatusLine1Text, StatusLine2Text})
    gui::SetControlText(kMainWindow, control, "marker");
  runs.Board().Source.Set("/daten/");  // written again with the value it had
  runs.Board().StatusLine2.Set("Briefe/Antwort.txt");
  runs.Board().JobNumber.store(4);
  RefreshDisplay(windows);
  EXPECT_EQ(Main(JobText), "Auftrag 4 von 12");
  EXPECT_EQ(Main(SourceText), "marker");
  EXPECT_EQ(Main(DestinationText), "marker");
  EXPECT_EQ(Main(StatusLine1Text), "marker");
  EXPECT_EQ(Main(StatusLine2Text), "Briefe/Antwort.txt");

  // Texts that look like markup are shown as they are.
  runs.Board().StatusLine2.Set("<b>fett</b> & mehr");
  RefreshDisplay(windows);
  EXPECT_EQ(Main(StatusLine2Text), "<b>fett</b> & mehr");
}

TEST_F(MainWindowTest, StartRunsTheWorkerAndGivesTheButtonsBackAfterTheRun) {
  TempDir dir;
  WriteFile(dir / "quelle/Briefe/Brief.txt", "Hallo");
  OneJobIn(dir);
  BuildMainWindow(windows);

  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  EXPECT_TRUE(runs.HasWorker());
  EXPECT_FALSE(MainEnabled(StartButton));
  EXPECT_FALSE(MainEnabled(ConfigButton));
  EXPECT_TRUE(MainEnabled(ExitButton));

  // The buttons come back at the first watch tick after the run, at most 500 ms later.
  ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
  EXPECT_TRUE(MainEnabled(StartButton));
  EXPECT_TRUE(MainEnabled(ConfigButton));
  EXPECT_FALSE(runs.HasWorker());
  EXPECT_EQ(runs.State().load(), Running);  // without an auto run the program stays, idle

  ASSERT_TRUE(RunUntil([] { return Main(StatusLine1Text) == "Fertig"; }));
  EXPECT_EQ(Main(JobText), "Auftrag 1 von 1");
  EXPECT_EQ(Main(SourceText), "Quelle: " + jobs[0].Source);
  EXPECT_EQ(Main(DestinationText), "Ziel: " + jobs[0].Destination);
  EXPECT_EQ(gui::QueryControl(kMainWindow, ProgressBar)->progress, 10000);
  EXPECT_TRUE(Exists(dir / "ziel/Briefe/Brief.txt"));

  // The Start button can start it again.
  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  EXPECT_TRUE(runs.HasWorker());
  ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
  EXPECT_TRUE(MainEnabled(StartButton));
}

// The end of a run names in status line 2 the jobs that had errors; a clean run leaves it empty.
// Each run is started as from the keyboard: Enter on the focused Start button.
TEST_F(MainWindowTest, RunEndNamesTheJobsThatHadErrors) {
  TempDir dir;
  WriteFile(dir / "quelle/Brief.txt", "Hallo");
  std::filesystem::create_directories(dir / "ziel");
  Job clean;
  clean.Source = dir / "quelle/";
  clean.Destination = dir / "ziel/";
  Job missing = clean;
  missing.Source = dir / "fehlt/";
  Job reportless = missing;
  reportless.Report = "";
  missing.Report = dir / "fehlt.log";
  struct Case {
    JobList jobs;
    std::string line2;
  };
  for (const Case& c : std::vector<Case>{
           {{clean}, ""},
           {{clean, missing}, "Fehler in Auftrag 2 – siehe Logdatei"},
           {{missing, clean, reportless}, "Fehler in Auftrag 1 und 3 – siehe Logdatei"},
       }) {
    SCOPED_TRACE(c.line2);
    ResetBoard();
    jobs = c.jobs;
    BuildMainWindow(windows);
    ASSERT_TRUE(gui::PressKey(kMainWindow, StartButton, gui::Key::Enter));
    ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
    ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
    RefreshDisplay(windows);  // everything the worker wrote is on the board by now
    EXPECT_EQ(Main(StatusLine1Text), "Fertig");
    EXPECT_EQ(Main(StatusLine2Text), c.line2);
    DestroyWindows();
  }
  EXPECT_TRUE(Exists(dir / "ziel/Brief.txt"));
}

// A run started with Enter leaves the focus on Start when the buttons come back, with its focus
// frame shown: Enter again starts the next run instead of ending the program.
TEST_F(MainWindowTest, FocusReturnsToStartAfterARunSoEnterRunsAgain) {
  TempDir dir;
  WriteFile(dir / "quelle/Brief.txt", "Hallo");
  OneJobIn(dir);
  BuildMainWindow(windows);
  gui::ShowWindow(kMainWindow);
  gui::ActivateWindow(kMainWindow);

  ASSERT_TRUE(gui::PressKey(kMainWindow, StartButton, gui::Key::Enter));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
  EXPECT_EQ(gui::FocusedControl(kMainWindow), StartButton);
  EXPECT_TRUE(gui::QueryControl(kMainWindow, StartButton)->showsFocusFrame);
  EXPECT_FALSE(gui::QueryControl(kMainWindow, ExitButton)->showsFocusFrame);

  // Enter where the focus is.
  const int focused = gui::FocusedControl(kMainWindow);
  ASSERT_TRUE(gui::PressKey(kMainWindow, focused, gui::Key::Enter));
  ASSERT_TRUE(HandleUpTo(kMainWindow, focused));
  EXPECT_EQ(runs.State().load(), Running);
  ASSERT_TRUE(runs.HasWorker());
  ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
  EXPECT_EQ(gui::FocusedControl(kMainWindow), StartButton);
}

// Paths too long for their control are shortened in the middle, so that the start of the folder
// and the file name stay readable; the control keeps its place and size, the program keeps the
// whole text, and the pointer shows it as the tool tip. A text that fits has no tool tip.
TEST_F(MainWindowTest, LongPathsAreShortenedInTheMiddleWithTheWholeTextAsToolTip) {
  BuildMainWindow(windows);
  const std::string longSource = "/home/anna/Dokumente/Steuer/" + std::string(60, 'a') + "/Belege/";
  const std::string longEntry = "Fotos/2024/" + std::string(90, 'b') + "/Urlaub am Meer.jpg";
  struct Case {
    int control;
    std::string whole;
    std::string start;  // visible at the start of the shortened text
    std::string end;    // and at its end
  };
  const std::vector<Case> cases = {
      {SourceText, "Quelle: " + longSource, "Quelle: /home", "Belege/"},
      {DestinationText, "Ziel: /sicherung/", "", ""},
      {StatusLine2Text, longEntry, "Fotos/2024/", "/Urlaub am Meer.jpg"},
  };
  std::vector<gui::ControlState> before;
  for (const Case& c : cases)
    before.push_back(*gui::QueryControl(kMainWindow, c.control));
  runs.Board().Source.Set(longSource);
  runs.Board().Destination.Set("/sicherung/");
  runs.Board().StatusLine2.Set(longEntry);
  RefreshDisplay(windows);

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.whole);
    auto state = gui::QueryControl(kMainWindow, c.control);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->text, c.whole);
    EXPECT_EQ(std::tie(state->x, state->y, state->width, state->height),
              std::tie(before[i].x, before[i].y, before[i].width, before[i].height));
    EXPECT_LE(state->captionWidth, state->captionRoomWidth);
    if (c.start.empty()) {
      EXPECT_EQ(state->shownText, c.whole);
      EXPECT_EQ(state->toolTip, "");
      EXPECT_EQ(gui::ToolTipUnderPointer(kMainWindow, c.control), "");
      continue;
    }
    EXPECT_NE(state->shownText.find("…"), std::string::npos) << state->shownText;
    EXPECT_TRUE(state->shownText.starts_with(c.start)) << state->shownText;
    EXPECT_TRUE(state->shownText.ends_with(c.end)) << state->shownText;
    EXPECT_EQ(state->toolTip, c.whole);
    EXPECT_EQ(gui::ToolTipUnderPointer(kMainWindow, c.control), c.whole);
    EXPECT_EQ(gui::ToolTipLinesUnderPointer(kMainWindow, c.control), 1);  // never wrapped
  }

  // Short again: shown whole, and the tool tip is gone.
  runs.Board().StatusLine2.Set("Briefe/Brief.txt");
  RefreshDisplay(windows);
  auto line2 = gui::QueryControl(kMainWindow, StatusLine2Text);
  EXPECT_EQ(line2->shownText, "Briefe/Brief.txt");
  EXPECT_EQ(gui::ToolTipUnderPointer(kMainWindow, StatusLine2Text), "");
}

TEST_F(MainWindowTest, EmptyJobListRunEndsAndButtonsComeBack) {
  BuildMainWindow(windows);
  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  EXPECT_FALSE(MainEnabled(StartButton));
  ASSERT_TRUE(RunToFirstWatchTickAfter(runs.Worker()));
  EXPECT_TRUE(MainEnabled(StartButton));
  EXPECT_TRUE(MainEnabled(ConfigButton));
  EXPECT_FALSE(runs.HasWorker());
  EXPECT_TRUE(RunUntil([] { return Main(StatusLine1Text) == "Fertig"; }));
}

// Clicks that were queued before the first of them was handled: once Start has disabled the
// buttons, a second Start or a Configuration click still waiting is dropped, so there is never a
// second worker and the job list never changes under the running one.
TEST_F(MainWindowTest, ClicksQueuedBehindStartAreDroppedOnceTheButtonsAreDisabled) {
  for (int second : {StartButton, ConfigButton}) {
    SCOPED_TRACE(second == StartButton ? "Start, Start" : "Start, Configuration");
    TempDir dir;
    jobs = {WaitingJob(dir)};
    BuildMainWindow(windows);
    responder.questionAnswers = {gui::Answer::Later};  // the worker waits until we answer
    ASSERT_TRUE(Click(StartButton));
    ASSERT_TRUE(Click(second));
    ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
    const int32_t worker = runs.Worker();
    ASSERT_GT(worker, 0);

    RunFor(300);
    EXPECT_EQ(runs.Worker(), worker);
    EXPECT_FALSE(gui::WindowExists(kConfigWindow));

    EXPECT_EQ(gui::AnswerWaitingQuestions(false), 1);
    ASSERT_TRUE(RunToFirstWatchTickAfter(worker));
    EXPECT_FALSE(runs.HasWorker());
    DestroyWindows();
    responder.requests.clear();
  }
}

TEST_F(MainWindowTest, WorkerThatCannotStartLeavesButtonsDisabledAndExitStillEnds) {
  BuildMainWindow(windows);
  platform::SetThreadStartFailure(true);
  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(HandleUpTo(kMainWindow, StartButton));
  EXPECT_FALSE(runs.HasWorker());
  RunFor(700);
  EXPECT_FALSE(MainEnabled(StartButton));
  EXPECT_FALSE(MainEnabled(ConfigButton));
  ASSERT_TRUE(Click(ExitButton));
  Settle();
  EXPECT_EQ(runs.State().load(), Quit);
  EXPECT_EQ(responder.Count(Asked::Question), 0u);
}

TEST_F(MainWindowTest, ExitWhileIdleEndsAtOnceByButtonAndByCloseBox) {
  BuildMainWindow(windows);
  ASSERT_TRUE(Click(ExitButton));
  Settle();
  EXPECT_EQ(runs.State().load(), Quit);

  runs.State().store(Running);
  ASSERT_TRUE(gui::RequestClose(kMainWindow));
  Settle();
  EXPECT_EQ(runs.State().load(), Quit);
  EXPECT_TRUE(responder.requests.empty());
  // A close request never closes the window by itself.
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->visible);
}

TEST_F(MainWindowTest, ExitDuringRunAsksAndCancelsOnlyOnYesThenEndsAfterTheWorker) {
  TempDir dir;
  jobs = {WaitingJob(dir)};
  BuildMainWindow(windows);
  // The worker's availability question waits; then No, Yes and No to three exit requests.
  responder.questionAnswers = {gui::Answer::Later, gui::Answer::No, gui::Answer::Yes,
                               gui::Answer::No};
  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(RunUntil([] { return gui::WaitingQuestionCount() == 1; }));
  ASSERT_TRUE(RunUntil([&] { return responder.Count(Asked::Question) == 1; }));
  EXPECT_EQ(responder.requests[0].title, "Quellverzeichnis nicht verfügbar");

  // While the worker waits for its answer, the window goes on showing the board.
  EXPECT_TRUE(RunUntil([] { return Main(JobText) == "Auftrag 1 von 1"; }));
  EXPECT_EQ(Main(SourceText), "Quelle: " + jobs[0].Source);

  // No: nothing changes.
  ASSERT_TRUE(Click(ExitButton));
  Settle();
  ASSERT_EQ(responder.Count(Asked::Question), 2u);
  EXPECT_EQ(responder.requests[1].title, std::string(kNameAndVersion));
  EXPECT_EQ(responder.requests[1].text, kExitQuestion);
  EXPECT_EQ(runs.State().load(), Running);
  EXPECT_TRUE(platform::IsThreadRunning(runs.Worker()));

  // Yes through the close box: a cancel request, shown at the next refresh.
  ASSERT_TRUE(gui::RequestClose(kMainWindow));
  Settle();
  EXPECT_EQ(responder.Count(Asked::Question), 3u);
  EXPECT_EQ(runs.State().load(), CancelRequested);
  EXPECT_TRUE(RunUntil([] { return Main(StatusLine1Text) == "Wird abgebrochen ..."; }));
  EXPECT_EQ(Main(StatusLine2Text), "");

  // A second request while the cancel is pending asks again.
  ASSERT_TRUE(Click(ExitButton));
  Settle();
  EXPECT_EQ(responder.Count(Asked::Question), 4u);
  EXPECT_EQ(runs.State().load(), CancelRequested);

  // The program does not end while the worker still runs ...
  RunFor(700);
  EXPECT_EQ(runs.State().load(), CancelRequested);
  EXPECT_FALSE(MainEnabled(StartButton));
  // ... and ends within a watch tick once it has stopped.
  const int32_t worker = runs.Worker();
  EXPECT_EQ(gui::AnswerWaitingQuestions(false), 1);
  ASSERT_TRUE(RunToFirstWatchTickAfter(worker));
  EXPECT_EQ(runs.State().load(), Quit);
}

TEST_F(MainWindowTest, WorkerQuestionsNeverOutliveTheEventLoop) {
  TempDir dir;
  jobs = {WaitingJob(dir)};
  BuildMainWindow(windows);
  responder.questionAnswers = {gui::Answer::Later};
  ASSERT_TRUE(Click(StartButton));
  ASSERT_TRUE(RunUntil([&] { return responder.Count(Asked::Question) == 1; }));

  // The loop has ended: the waiting question gets No, and the worker can end and be joined.
  gui::StopAnsweringQuestions();
  auto joined = std::async(std::launch::async, [this] { runs.JoinWorker(); });
  ASSERT_EQ(joined.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // A later question from another thread is answered No at once.
  auto later = std::async(std::launch::async, [] { return platform::AskYesNo("Titel", "Text"); });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(later.get());
  EXPECT_EQ(responder.Count(Asked::Question), 1u);
}

TEST_F(MainWindowTest, BoxesOfOtherThreadsAreShownOnTheGuiThread) {
  BuildMainWindow(windows);
  responder.questionAnswers = {gui::Answer::Yes};
  auto asked = std::async(std::launch::async, [] {
    bool yes = platform::AskYesNo("Frage", "Eins\rZwei");
    platform::ShowMessage("Meldung", "Drei");
    return yes;
  });
  ASSERT_TRUE(RunUntil([&] { return responder.Count(Asked::Message) == 1; }));
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(asked.get());
  ASSERT_EQ(responder.requests.size(), 2u);
  EXPECT_EQ(responder.requests[0].title, "Frage");
  EXPECT_EQ(responder.requests[0].text, "Eins\rZwei");
  EXPECT_EQ(responder.requests[1].title, "Meldung");
  for (const auto& request : responder.requests)
    EXPECT_EQ(request.thread, std::this_thread::get_id());

#ifndef _WIN32
  // With nobody to answer on the invisible display, a question counts as No. (The Windows tests
  // run on a display, where the real boxes are shown and answered.)
  gui::SetResponder(nullptr);
  auto unanswered = std::async(std::launch::async, [] { return platform::AskYesNo("F", "T"); });
  ASSERT_TRUE(RunUntil(
      [&] { return unanswered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_FALSE(unanswered.get());
  EXPECT_FALSE(gui::AskYesNo("F", "T"));
#endif
}

// The delete guard's question as the toolkit shows it, with nobody standing in for the user: it
// names the destination and warns, and Enter, which presses "Nein", keeps the destination whole.
TEST_F(MainWindowTest, EnterOnTheDeleteQuestionAnswersNoAndDeletesNothing) {
  TempDir dir;
  WriteFile(dir / "ziel/Brief.txt", "Hallo");
  OneJobIn(dir);
  BuildMainWindow(windows);
  gui::SetResponder(nullptr);
  gui::ShowBoxesOnInvisibleDisplay(true);

  ASSERT_TRUE(Click(StartButton));
  std::optional<gui::BoxState> box;
  ASSERT_TRUE(RunUntil([&box] { return (box = gui::QueryOpenBox()).has_value(); }, 20000));
  EXPECT_EQ(box->title, std::string(kNameAndVersion));
  EXPECT_EQ(box->text, "Im Ziel " + jobs[0].Destination +
                           " würden 1 von 1 Einträgen gelöscht.\rTrotzdem löschen ?");
  std::vector<std::string> buttons = box->buttons;
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Ja", "&Nein"}));
  EXPECT_EQ(box->defaultButton, "&Nein");
  EXPECT_EQ(box->icon, platform::BoxIcon::Warning);

  const int32_t worker = runs.Worker();
  ASSERT_TRUE(gui::PressKeyInBox(gui::Key::Enter));
  ASSERT_TRUE(RunToFirstWatchTickAfter(worker));
  EXPECT_FALSE(gui::QueryOpenBox());
  EXPECT_TRUE(Exists(dir / "ziel/Brief.txt"));
}

TEST_F(MainWindowTest, LogoClickOpensOneInfoBoxAndADoubleClickToo) {
  BuildMainWindow(windows);
  auto logo = gui::QueryControl(kMainWindow, LogoImage);
  ASSERT_TRUE(logo);
  EXPECT_TRUE(logo->hasImage);
  EXPECT_EQ(logo->toolTip, "Info");

  ASSERT_TRUE(gui::ClickControl(kMainWindow, LogoImage));
  Settle();
  ASSERT_EQ(responder.requests.size(), 1u);
  EXPECT_EQ(responder.requests[0].kind, Asked::Message);
  EXPECT_EQ(responder.requests[0].title, "Info");
  EXPECT_EQ(responder.requests[0].text, InfoBoxText());

  ASSERT_TRUE(gui::DoubleClickControl(kMainWindow, LogoImage));
  Settle();
  EXPECT_EQ(responder.requests.size(), 2u);
}

TEST_F(MainWindowTest, InfoBoxTextHasItsLinesInOrder) {
  const std::string text = InfoBoxText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\r');
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string(kNameAndVersion));
  EXPECT_EQ(lines[1], "");
  EXPECT_GT(lines[2].size(), 40u);  // one paragraph about the program
  EXPECT_EQ(lines[3], "");
  EXPECT_NE(lines[4].find("2026"), std::string::npos);
  EXPECT_NE(lines[5].find('@'), std::string::npos);
}

TEST_F(MainWindowTest, LogoThatDoesNotDecodeLeavesNoImageAndNoWayToTheInfoBox) {
  const unsigned char corrupt[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I'};
  BuildMainWindowWithLogo(windows, corrupt);
  EXPECT_TRUE(gui::WindowExists(kMainWindow));
  const std::vector<int> controls = gui::ControlIds(kMainWindow);
  EXPECT_EQ(std::count(controls.begin(), controls.end(), LogoImage), 0);
  EXPECT_FALSE(gui::ClickControl(kMainWindow, LogoImage));
  Settle();
  EXPECT_TRUE(responder.requests.empty());
  EXPECT_EQ(gui::ControlIds(kMainWindow).size(), 10u);
}

TEST_F(MainWindowTest, ConfigButtonOpensTheConfigurationAndTheDisabledMainWindowTakesNoClose) {
  jobs.resize(1);
  BuildMainWindow(windows);
  ASSERT_TRUE(Click(ConfigButton));
  Settle();
  ASSERT_TRUE(gui::WindowExists(kConfigWindow));
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->enabled);
  // The main window's timers keep running meanwhile.
  EXPECT_TRUE(RunUntil([] { return Main(JobText) == "Auftrag 0 von 1"; }));
  // A disabled window takes no input: neither its buttons nor its close box.
  EXPECT_FALSE(Click(ExitButton));
  gui::RequestClose(kMainWindow);
  Settle();
  EXPECT_EQ(runs.State().load(), Running);
  EXPECT_TRUE(gui::WindowExists(kConfigWindow));
}

}  // namespace
