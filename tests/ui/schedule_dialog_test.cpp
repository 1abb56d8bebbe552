#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/job_store.h"
#include "platform/process.h"
#include "test_support.h"
#include "ui/schedule_dialog.h"
#include "ui_test_support.h"

namespace {

using platform::Schedule;
using platform::ScheduleKind;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::Asked;
using ui_testing::RecordingScheduler;
using ui_testing::UiTest;

// The configuration window over a main window, with a job file of one job in a fresh directory
// and a stand-in for the system's scheduler lent to it.
class ScheduleDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    jobFile = dir / "jobs.ini";
    WriteFile(jobFile, testing_support::HostPath("[Job_1]\r\nSource=/daten/\r\n"
                                                 "Destination=/sicherung/\r\n"));
    ASSERT_TRUE(store.OpenJobStore(jobFile));
    store.LoadJobs(jobs);
    windows.config.scheduler = &scheduler;
    BuildMainWindow(windows);
    OpenConfigWindow(windows.config);
  }
  void TearDown() override {
    store.CloseJobStore();
    UiTest::TearDown();
  }

  void OpenDialog() {
    ASSERT_TRUE(gui::ClickControl(kConfigWindow, ScheduleButton));
    Settle();
    ASSERT_TRUE(gui::WindowExists(kScheduleWindow));
  }
  void Click(int control) {
    ASSERT_TRUE(gui::ClickControl(kScheduleWindow, control));
    Settle();
  }
  void SelectKind(ScheduleKind kind) {
    ASSERT_TRUE(gui::SelectListLine(kScheduleWindow, ScheduleKindList, static_cast<int>(kind)));
    Settle();
  }
  static std::string Shown(int control) { return Text(kScheduleWindow, control); }
  static int SelectedLine() { return gui::SelectedListLine(kScheduleWindow, ScheduleKindList); }
  std::string LastMessage() const {
    for (auto r = responder.requests.rbegin(); r != responder.requests.rend(); ++r)
      if (r->kind == Asked::Message)
        return r->text;
    return "";
  }

  TempDir dir;
  std::string jobFile;
  RecordingScheduler scheduler;
};

// The dialog shows what the system holds each time it opens, not what it applied last; OK hands
// the chosen schedule with the program and the job file in use to the scheduler.
TEST_F(ScheduleDialogTest, ShowsTheScheduleReadBackAndAppliesAChangedOne) {
  scheduler.held = Schedule{ScheduleKind::Daily, 2, 30, 0};
  OpenDialog();
  EXPECT_FALSE(gui::QueryWindow(kConfigWindow)->enabled);
  EXPECT_EQ(scheduler.readPaths, std::vector<std::string>{jobFile});
  EXPECT_EQ(Shown(ScheduleFileText), "Auftragsdatei: " + jobFile);
  EXPECT_EQ(Shown(ScheduleNowText), "Eingetragen: täglich um 02:30");
  EXPECT_EQ(SelectedLine(), static_cast<int>(ScheduleKind::Daily));
  EXPECT_EQ(Shown(ScheduleTimeField), "02:30");
  EXPECT_TRUE(Enabled(kScheduleWindow, ScheduleTimeField));
  EXPECT_FALSE(Enabled(kScheduleWindow, ScheduleHoursField));

  SelectKind(ScheduleKind::EveryHours);
  EXPECT_FALSE(Enabled(kScheduleWindow, ScheduleTimeField));
  EXPECT_TRUE(Enabled(kScheduleWindow, ScheduleHoursField));
  ASSERT_TRUE(gui::TypeText(kScheduleWindow, ScheduleHoursField, "4"));
  Click(ScheduleOkButton);
  EXPECT_FALSE(gui::WindowExists(kScheduleWindow));
  EXPECT_TRUE(gui::QueryWindow(kConfigWindow)->enabled);
  ASSERT_EQ(scheduler.applied.size(), 1u);
  EXPECT_EQ(scheduler.applied[0].programPath, platform::ScheduledProgramPath());
  EXPECT_EQ(scheduler.applied[0].jobFilePath, jobFile);
  EXPECT_EQ(scheduler.applied[0].schedule, (Schedule{ScheduleKind::EveryHours, 0, 0, 4}));

  // Someone else changes the schedule meanwhile: the dialog shows that, not its own last one.
  scheduler.held = Schedule{ScheduleKind::AtLogon};
  OpenDialog();
  EXPECT_EQ(Shown(ScheduleNowText), "Eingetragen: bei der Anmeldung");
  EXPECT_EQ(SelectedLine(), static_cast<int>(ScheduleKind::AtLogon));
  SelectKind(ScheduleKind::None);
  Click(ScheduleOkButton);
  ASSERT_EQ(scheduler.applied.size(), 2u);
  EXPECT_EQ(scheduler.applied[1].schedule, Schedule{});
}

// What the host's scheduler can do is said, and a start at logon is offered only where it can.
TEST_F(ScheduleDialogTest, SaysWhatTheSchedulerCanDoAndOffersLogonOnlyWhereItCan) {
  scheduler.facts = {false, false, false, "Crontab-Zeile", ""};
  OpenDialog();
  EXPECT_EQ(gui::QueryControl(kScheduleWindow, ScheduleKindList)->lines.size(), 3u);
  EXPECT_EQ(Shown(ScheduleHowText), "Crontab-Zeile");
  EXPECT_NE(Shown(ScheduleCatchUpText).find("kein Nachholen"), std::string::npos);
  EXPECT_NE(Shown(ScheduleCatchUpText).find("kein Start bei der Anmeldung"), std::string::npos);
  EXPECT_EQ(Shown(ScheduleLoggedOutText), "Er läuft nur, solange Sie angemeldet sind.");
  Click(ScheduleCancelButton);

  scheduler.facts = {true, true, true, "Systemd-Timer", "Einschalten mit: loginctl enable-linger"};
  OpenDialog();
  EXPECT_EQ(gui::QueryControl(kScheduleWindow, ScheduleKindList)->lines.back(),
            "Bei der Anmeldung");
  EXPECT_EQ(Shown(ScheduleCatchUpText), "Verpasste Läufe werden nachgeholt.");
  EXPECT_EQ(Shown(ScheduleLoggedOutText), "Er läuft auch, wenn niemand angemeldet ist.");
  EXPECT_EQ(Shown(ScheduleAdviceText), "Einschalten mit: loginctl enable-linger");
}

// A scheduled run reads the job file as saved: jobs changed in the window but not applied are
// named.
TEST_F(ScheduleDialogTest, SaysWhenTheJobListHasChangesNotApplied) {
  OpenDialog();
  EXPECT_EQ(Shown(ScheduleUnappliedText),
            "Ein geplanter Lauf nimmt die Aufträge, wie sie gespeichert sind.");
  Click(ScheduleCancelButton);
  ASSERT_TRUE(gui::SelectListLine(kConfigWindow, JobListBox, 0));
  Settle();
  ASSERT_TRUE(gui::ClickControl(kConfigWindow, RemoveButton));
  Settle();
  OpenDialog();
  EXPECT_EQ(Shown(ScheduleUnappliedText),
            "Achtung: Änderungen ohne „Übernehmen“ sieht ein geplanter Lauf nicht.");
}

// Nothing reaches the system's scheduler unless the dialog holds a whole schedule: a value that
// is not understood, or no kind chosen because the schedule could not be read (OK then never
// removes a schedule nobody saw). Cancel, Escape and the close box apply nothing.
TEST_F(ScheduleDialogTest, AppliesNothingThatIsNotUnderstoodOrNotSeen) {
  struct Case {
    ScheduleKind kind;
    int field;
    const char* text;
  };
  for (const Case& c : {Case{ScheduleKind::Daily, ScheduleTimeField, "24:00"},
                        Case{ScheduleKind::Daily, ScheduleTimeField, "7.30"},
                        Case{ScheduleKind::EveryHours, ScheduleHoursField, "0"},
                        Case{ScheduleKind::EveryHours, ScheduleHoursField, "25"}}) {
    SCOPED_TRACE(c.text);
    OpenDialog();
    SelectKind(c.kind);
    ASSERT_TRUE(gui::TypeText(kScheduleWindow, c.field, c.text));
    Click(ScheduleOkButton);
    EXPECT_TRUE(gui::WindowExists(kScheduleWindow));
    EXPECT_NE(LastMessage().find(c.text), std::string::npos) << LastMessage();
    EXPECT_EQ(gui::FocusedControl(kScheduleWindow), c.field);
    Click(ScheduleCancelButton);
  }
  OpenDialog();
  ASSERT_TRUE(gui::PressKey(kScheduleWindow, ScheduleKindList, gui::Key::Escape));
  Settle();
  EXPECT_FALSE(gui::WindowExists(kScheduleWindow));
  OpenDialog();
  ASSERT_TRUE(gui::RequestClose(kScheduleWindow));
  Settle();
  EXPECT_FALSE(gui::WindowExists(kScheduleWindow));

  scheduler.held = Schedule{ScheduleKind::Daily, 3, 0, 0};
  scheduler.readWhy = "systemctl antwortet nicht.";
  OpenDialog();
  EXPECT_EQ(Shown(ScheduleNowText),
            "Der Zeitplan kann nicht gelesen werden: systemctl antwortet nicht.");
  EXPECT_EQ(SelectedLine(), -1);
  Click(ScheduleOkButton);
  EXPECT_TRUE(gui::WindowExists(kScheduleWindow));
  EXPECT_EQ(LastMessage(), "Bitte wählen Sie, wann die Aufträge laufen sollen.");
  EXPECT_TRUE(scheduler.applied.empty());
}

// A schedule the system refuses is said in a box, and the dialog stays for another try.
TEST_F(ScheduleDialogTest, AFailedApplyIsSaidAndTheDialogStays) {
  scheduler.applyWhy = "Die Aufgabe kann nicht angelegt werden.";
  OpenDialog();
  SelectKind(ScheduleKind::Daily);
  ASSERT_TRUE(gui::TypeText(kScheduleWindow, ScheduleTimeField, "7:05"));
  Click(ScheduleOkButton);
  ASSERT_EQ(scheduler.applied.size(), 1u);
  EXPECT_EQ(scheduler.applied[0].schedule, (Schedule{ScheduleKind::Daily, 7, 5, 0}));
  EXPECT_EQ(LastMessage(),
            "Der Zeitplan kann nicht eingetragen werden: Die Aufgabe kann nicht angelegt werden.");
  EXPECT_TRUE(gui::WindowExists(kScheduleWindow));
  // Closing the configuration window takes the dialog with it.
  CloseConfigWindow(windows.config);
  EXPECT_FALSE(gui::WindowExists(kScheduleWindow));
}

TEST(TimeOfDay, ReadsHoursAndMinutesOfADayOnly) {
  struct Case {
    const char* text;
    bool ok;
    int32_t hour, minute;
  };
  for (const Case& c :
       {Case{"02:30", true, 2, 30}, Case{"7:05", true, 7, 5}, Case{"23:59", true, 23, 59},
        Case{"24:00", false, 0, 0}, Case{"12:60", false, 0, 0}, Case{"1230", false, 0, 0},
        Case{"12:3", false, 0, 0}, Case{"123:00", false, 0, 0}, Case{":30", false, 0, 0},
        Case{"+1:30", false, 0, 0}, Case{" 1:30", false, 0, 0}, Case{"", false, 0, 0}}) {
    SCOPED_TRACE(c.text);
    int32_t hour = -1, minute = -1;
    EXPECT_EQ(ReadTimeOfDay(c.text, hour, minute), c.ok);
    if (c.ok) {
      EXPECT_EQ(hour, c.hour);
      EXPECT_EQ(minute, c.minute);
    }
  }
}

TEST_F(UiTest, WithoutASchedulerTheButtonSaysSoInABox) {
  BuildMainWindow(windows);
  OpenConfigWindow(windows.config);
  ASSERT_TRUE(gui::ClickControl(kConfigWindow, ScheduleButton));
  Settle();
  EXPECT_FALSE(gui::WindowExists(kScheduleWindow));
  ASSERT_EQ(responder.Count(Asked::Message), 1u);
  EXPECT_EQ(responder.requests.back().text,
            "Auf diesem System kann kein Zeitplan eingetragen werden.");
}

}  // namespace
