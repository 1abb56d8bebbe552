/*
 * Checks how the run history file, written the way a run leaves it, shows up in three places: the
 * main window's two status lines at start, the configuration window's three run lines for the
 * selected job, and the report button. The fixture sets up three jobs whose folders match
 * kSources, and Line builds a record for a job by its number. WriteHistory turns records into the
 * file's text, and StartWith builds the main window and waits until its first refresh has counted
 * the three jobs. Each table case removes the file before it builds the windows and destroys them
 * afterwards, so no case sees another's history or windows.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "logs/run_history.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::Asked;
using ui_testing::UiTest;

// Seconds are always zero, so the shown times such as "18:40" come from the hour and minute alone.
platform::LocalDateTime At(int year, int month, int day, int hour, int minute) {
  return {year, month, day, hour, minute, 0};
}

// The local time `days` days and two hours before now: as many whole days by the wall clock, also
// across a change to or from summer time.
platform::LocalDateTime DaysAgo(int days) {
  // Counts back whole 24-hour spans plus two hours from the current time: DaysAgo(9) at 10:00
  // lands nine days back at about 08:00.
  const std::time_t then =
      std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 60 * 60 - 2 * 60 * 60;
  // std::localtime returns a pointer to shared static storage, so the struct is copied out at once
  // before anything else can overwrite it.
  const std::tm local = *std::localtime(&then);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The three jobs of the window; their folders need not exist.
const std::vector<std::string> kSources = {"/daten/", "/bilder/", "/musik/"};

// The job number is 1-based and indexes kSources at job - 1, so only 1 to 3 are valid. Job 2 gives
// source "/bilder/" and destination "/sicherung/bilder/". Start and end are the same instant.
HistoryRecord Line(int job, HistoryResult result, const platform::LocalDateTime& end,
                   int64_t errors = 0, const std::string& report = "") {
  HistoryRecord record;
  record.start = end;
  record.end = end;
  record.jobNumber = job;
  record.source = testing_support::HostPath(kSources[static_cast<size_t>(job - 1)]);
  record.destination =
      testing_support::HostPath("/sicherung" + kSources[static_cast<size_t>(job - 1)]);
  record.result = result;
  record.errors = errors;
  record.report = report;
  return record;
}

// The windows over a run history of their three jobs, written as a run leaves it.
class RunHistoryViewTest : public UiTest {
 protected:
  // The jobs are pushed in kSources order, so job number n in a record is line n - 1 of the job
  // list.
  void SetUp() override {
    UiTest::SetUp();
    for (size_t i = 0; i < kSources.size(); ++i) {
      Job job;
      job.Source = testing_support::HostPath(kSources[i]);
      job.Destination = testing_support::HostPath("/sicherung" + kSources[i]);
      jobs.push_back(job);
    }
  }

  // Each record is formatted and followed by the platform's line end, including the last one, and
  // the whole text is written in a single call.
  void WriteHistory(const std::vector<HistoryRecord>& records) {
#ifdef _WIN32
    const char* lineEnd = "\r\n";
#else
    const char* lineEnd = "\n";
#endif
    std::string text;
    for (const HistoryRecord& record : records)
      text += FormatHistoryLine(record) + lineEnd;
    WriteFile(historyPath, text);
  }

  // The main window at start over the history, once its first refresh has shown the board.
  void StartWith(int32_t warnAfterDays) {
    ProgramSettings settings;
    settings.warnAfterDays = warnAfterDays;
    BuildMainWindow(windows, historyPath, settings);
    // "Auftrag 0 von 3" only appears once the board has taken in all three jobs, so the status
    // lines are read after the first refresh.
    ASSERT_TRUE(RunUntil([] { return Text(kMainWindow, JobText) == "Auftrag 0 von 3"; }));
  }

  void OpenConfiguration() {
    OpenConfigWindow(windows.config);
    ASSERT_TRUE(gui::WindowExists(kConfigWindow));
  }
  void Select(int line) {
    ASSERT_TRUE(gui::SelectListLine(kConfigWindow, JobListBox, line));
    Settle();
  }
  void Click(int control) {
    ASSERT_TRUE(gui::ClickControl(kConfigWindow, control));
    Settle();
  }
  // The order is: last run, its result, last clean run.
  static std::vector<std::string> RunLines() {
    return {Text(kConfigWindow, LastRunText), Text(kConfigWindow, RunResultText),
            Text(kConfigWindow, LastCleanRunText)};
  }

  TempDir dir;
  // Members are initialised in declaration order, so dir must stay declared before this path,
  // which is built from it.
  std::string historyPath = dir / "sicharo.history";
};

TEST_F(RunHistoryViewTest, MainWindowShowsTheLastRunAndTheStaleJobsAtStart) {
  struct Case {
    const char* name;
    std::optional<std::vector<HistoryRecord>> history;  // nullopt: no history file
    int32_t warnAfterDays;
    std::optional<std::string> line1;  // nullopt: not looked at
    std::string line2;
  };
  // In the second case job 1's clean line at 18:38 replaces its older error line, and 18:40 is the
  // newest end among the jobs' latest lines. In the third case jobs 1 and 3 end badly, which gives
  // the count of 2.
  const std::vector<Case> cases = {
      {"no history yet", std::nullopt, 7, "", ""},
      {"clean: the newest end of the jobs' latest lines",
       std::vector<HistoryRecord>{Line(1, HistoryResult::Errors, At(2026, 12, 11, 18, 30), 2),
                                  Line(1, HistoryResult::Clean, At(2026, 12, 12, 18, 38)),
                                  Line(2, HistoryResult::Clean, At(2026, 12, 12, 18, 40))},
       0, "Letzte Sicherung: 12.12.2026 18:40 – fehlerfrei", ""},
      {"jobs whose latest line is not clean are counted",
       std::vector<HistoryRecord>{Line(1, HistoryResult::Errors, At(2026, 12, 12, 18, 38), 5),
                                  Line(2, HistoryResult::Clean, At(2026, 12, 12, 18, 39)),
                                  Line(3, HistoryResult::Cancelled, At(2026, 12, 12, 18, 40))},
       0, "Letzte Sicherung: 12.12.2026 18:40 – 2 Aufträge mit Fehlern", ""},
      {"one job with errors",
       std::vector<HistoryRecord>{Line(2, HistoryResult::Errors, At(2026, 1, 2, 3, 4), 1)}, 0,
       "Letzte Sicherung: 02.01.2026 03:04 – 1 Auftrag mit Fehlern", ""},
      {"a stale job is named",
       std::vector<HistoryRecord>{Line(1, HistoryResult::Clean, DaysAgo(0)),
                                  Line(2, HistoryResult::Clean, DaysAgo(9)),
                                  Line(2, HistoryResult::Errors, DaysAgo(1), 3)},
       7, std::nullopt, "Auftrag 2: seit 9 Tagen keine fehlerfreie Sicherung"},
      {"several stale jobs in one line; a job without lines is not stale",
       std::vector<HistoryRecord>{Line(1, HistoryResult::Errors, DaysAgo(1), 4),
                                  Line(3, HistoryResult::Clean, DaysAgo(12))},
       7, std::nullopt, "Aufträge 1 und 3: keine aktuelle fehlerfreie Sicherung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that does not exist is not an error, so the first case starts with no file
    // at all.
    std::filesystem::remove(historyPath);
    if (c.history)
      WriteHistory(*c.history);
    ResetBoard();
    StartWith(c.warnAfterDays);
    if (c.line1) {
      EXPECT_EQ(Text(kMainWindow, StatusLine1Text), *c.line1);
    }
    EXPECT_EQ(Text(kMainWindow, StatusLine2Text), c.line2);
    DestroyWindows();
  }
}

TEST_F(RunHistoryViewTest, TheLinesAtStartMakeWayForARun) {
  // A job that waits for its missing source: the run stops at its first question.
  jobs = {jobs[0]};
  // The missing source folder, together with Wait, makes the run stop at a question instead of
  // finishing.
  jobs[0].Source = dir / "fehlt/";
  jobs[0].Destination = dir.path() + testing_support::HostPath("/");
  jobs[0].Wait = 1;
  HistoryRecord failed = Line(1, HistoryResult::Errors, DaysAgo(1), 2);
  failed.source = jobs[0].Source;
  failed.destination = jobs[0].Destination;
  WriteHistory({failed});
  ProgramSettings settings;
  BuildMainWindow(windows, historyPath, settings);
  ASSERT_TRUE(RunUntil([] {
    return Text(kMainWindow, StatusLine2Text) == "Auftrag 1: noch keine fehlerfreie Sicherung";
  }));

  // The queued answer is given to the single question the run asks. The test only waits for that
  // question, then for one refresh.
  responder.questionAnswers = {gui::Answer::Later};
  ASSERT_TRUE(gui::ClickControl(kMainWindow, StartButton));
  ASSERT_TRUE(RunUntil([] { return gui::WaitingQuestionCount() == 1; }));
  RunFor(300);  // the display's refresh
  EXPECT_EQ(Text(kMainWindow, StatusLine1Text), "");
  EXPECT_EQ(Text(kMainWindow, StatusLine2Text), "");
}

TEST_F(RunHistoryViewTest, ConfigurationShowsTheSelectedJobsRunsAsReadWhenItOpens) {
  WriteHistory({Line(1, HistoryResult::Clean, At(2026, 12, 10, 8, 15)),
                Line(1, HistoryResult::Errors, At(2026, 12, 12, 18, 40), 3),
                Line(3, HistoryResult::NotAvailable, At(2026, 12, 12, 18, 41))});
  StartWith(0);
  // A run after the start: the window reads the history again when it opens.
  WriteHistory({Line(1, HistoryResult::Clean, At(2026, 12, 10, 8, 15)),
                Line(1, HistoryResult::Errors, At(2026, 12, 12, 18, 40), 3),
                Line(3, HistoryResult::NotAvailable, At(2026, 12, 12, 18, 41)),
                Line(1, HistoryResult::Errors, At(2026, 12, 13, 7, 5), 1)});
  OpenConfiguration();
  using Lines = std::vector<std::string>;
  EXPECT_EQ(RunLines(), (Lines{"", "", ""}));  // nothing selected

  Select(0);
  // The last clean run shows the date only. The 12.12 error line is passed over because it is not
  // the newest line.
  EXPECT_EQ(RunLines(), (Lines{"Letzter Lauf: 13.12.2026 07:05", "Ergebnis: 1 Fehler",
                               "Zuletzt fehlerfrei: 10.12.2026"}));
  Select(1);
  // Job 2 has no lines, so only the first line is filled.
  EXPECT_EQ(RunLines(), (Lines{"Letzter Lauf: noch keiner", "", ""}));
  Select(2);
  EXPECT_EQ(RunLines(), (Lines{"Letzter Lauf: 12.12.2026 18:41", "Ergebnis: Ordner nicht verfügbar",
                               "Zuletzt fehlerfrei: noch nie"}));
  // Removing the selected job leaves nothing selected, so all three lines clear.
  Click(RemoveButton);
  EXPECT_EQ(RunLines(), (Lines{"", "", ""}));
}

TEST_F(RunHistoryViewTest, ReportButtonOpensTheLastRunsReportWithTheDesktop) {
  // The name contains a space and must reach the desktop request unchanged.
  const std::string report = dir / "bericht 1.log";
  WriteFile(report, "Bericht");
  jobs[0].Report = dir / "neu.log";  // named after the run: the run's own report is the one
  jobs[2].Report = dir / "fehlt.log";
  WriteHistory({Line(1, HistoryResult::Errors, At(2026, 12, 12, 18, 40), 2, report),
                Line(2, HistoryResult::NotAvailable, At(2026, 12, 12, 18, 41))});
  StartWith(0);
  OpenConfiguration();

  Click(ReportButton);  // nothing selected: nothing happens
  EXPECT_TRUE(responder.requests.empty());

  Select(0);
  Click(ReportButton);
  ASSERT_EQ(responder.requests.size(), 1u);
  EXPECT_EQ(responder.requests[0].kind, Asked::OpenFile);
  EXPECT_EQ(responder.requests[0].text, report);

  // The desktop request now fails, and a box names the report that could not be opened.
  responder.desktopOpens = false;
  Click(ReportButton);
  ASSERT_EQ(responder.Count(Asked::Message), 1u);
  EXPECT_EQ(responder.requests.back().text,
            "Die Logdatei '" + report + "' kann nicht geöffnet werden.");

  // A job that has no report, and one whose report is not there: a box says so, nothing opens.
  responder.requests.clear();
  Select(1);
  Click(ReportButton);
  Select(2);
  Click(ReportButton);
  ASSERT_EQ(responder.requests.size(), 2u);
  EXPECT_EQ(responder.Count(Asked::OpenFile), 0u);
  EXPECT_EQ(responder.requests[0].text, "Für diesen Auftrag ist keine Logdatei angegeben.");
  // Job 3 has no history line, so the path in this box is the job's own Report setting.
  EXPECT_EQ(responder.requests[1].text, "Die Logdatei '" + jobs[2].Report + "' gibt es nicht.");
}

}  // namespace
