#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_store.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "sicharo_version.h"
#include "support/fault_file_system.h"
#include "test_support.h"
#include "ui/job_options_dialog.h"
#include "ui_test_support.h"

namespace {

using testing_support::ReadFile;
// Paths written with "/", in the host's form.
const auto H = testing_support::HostPath;
using platform::WithSeparator;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui_testing::Asked;
using ui_testing::UiTest;

const std::string kTwoJobs =
    H("[Job_1]\r\n"
      "Source=/daten/\r\n"
      "Destination=/sicherung/daten/\r\n"
      "Report=/daten/Backup.log\r\n"
      "Recursive=1\r\n"
      "Append=0\r\n"
      "Wait=0\r\n"
      "[Job_2]\r\n"
      "Source=/bilder/\r\n"
      "Destination=/sicherung/bilder/\r\n"
      "Report=\r\n"
      "Recursive=0\r\n"
      "Append=5\r\n"
      "Wait=1\r\n"
      "DeleteLimit=30\r\n");

// The configuration window over a main window, with the jobs of a job file in a fresh directory
// opened through the real job store.
class ConfigWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    jobFile = dir / "jobs.ini";
    WriteFile(jobFile, kTwoJobs);
    ASSERT_TRUE(store.OpenJobStore(jobFile));
    store.LoadJobs(jobs);
    ASSERT_EQ(jobs.size(), 2u);
    BuildMainWindow(windows);
    OpenConfigWindow(windows.config);
    ASSERT_TRUE(gui::WindowExists(kConfigWindow));
  }
  void TearDown() override {
    store.CloseJobStore();
    UiTest::TearDown();
  }

  static std::string Field(int control) { return Text(kConfigWindow, control); }
  static void Type(int control, const std::string& text) {
    ASSERT_TRUE(gui::TypeText(kConfigWindow, control, text));
  }
  void Click(int control) {
    ASSERT_TRUE(gui::ClickControl(kConfigWindow, control));
    Settle();
  }
  void Select(int line) {
    ASSERT_TRUE(gui::SelectListLine(kConfigWindow, JobListBox, line));
    Settle();
  }
  static std::vector<std::string> Lines() {
    return gui::QueryControl(kConfigWindow, JobListBox)->lines;
  }
  static int Selected() { return gui::SelectedListLine(kConfigWindow, JobListBox); }
  static bool Checked(int control) { return gui::IsChecked(kConfigWindow, control); }
  // Fields and boxes as one text, for short comparisons.
  static std::string Shown() {
    return Field(SourceField) + "|" + Field(DestinationField) + "|" + Field(ReportField) + "|" +
           (Checked(RecursiveCheck) ? "R" : "-") + (Checked(AppendCheck) ? "A" : "-") +
           (Checked(WaitCheck) ? "W" : "-");
  }

  // The job options dialog.
  void OpenOptions() {
    Click(OptionsButton);
    ASSERT_TRUE(gui::WindowExists(kOptionsWindow));
  }
  void ClickOption(int control) {
    ASSERT_TRUE(gui::ClickControl(kOptionsWindow, control));
    Settle();
  }
  static void TypeOption(int control, const std::string& text) {
    ASSERT_TRUE(gui::TypeText(kOptionsWindow, control, text));
  }
  // The dialog's values as one text: versions box, days, minimum, delete limit, patterns, marked
  // folders box.
  static std::string ShownOptions() {
    auto box = [](int control) { return gui::IsChecked(kOptionsWindow, control) ? "x" : "-"; };
    return std::string(box(VersionsCheck)) + "|" + Text(kOptionsWindow, VersionsDaysField) + "|" +
           Text(kOptionsWindow, VersionsMinField) + "|" + Text(kOptionsWindow, DeleteLimitField) +
           "|" + Text(kOptionsWindow, ExcludeField) + "|" + box(SkipMarkedCheck);
  }
  // The options the dialog shows for the fields as they are, as ShownOptions gives them; the
  // dialog is closed again with Abbrechen.
  std::string OptionsShownNow() {
    OpenOptions();
    const std::string shown = ShownOptions();
    ClickOption(OptionsCancelButton);
    return shown;
  }

  TempDir dir;
  std::string jobFile;
};

TEST_F(ConfigWindowTest, OpensWithOneLinePerJobNothingSelectedAndTheMainWindowDisabled) {
  EXPECT_EQ(Lines(), (std::vector<std::string>{H("/daten/ > /sicherung/daten/"),
                                               H("/bilder/ > /sicherung/bilder/")}));
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(Shown(), "|||R--");
  EXPECT_EQ(windows.config.WorkingJobList, jobs);
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->enabled);

  auto config = gui::QueryWindow(kConfigWindow);
  auto main = gui::QueryWindow(kMainWindow);
  ASSERT_TRUE(config && main);
  EXPECT_TRUE(config->visible);
  EXPECT_EQ(config->owner, kMainWindow);
  EXPECT_TRUE(config->keptAboveOwner);
  EXPECT_FALSE(main->keptAboveOwner);
  // Centred over the main window's outer rectangle, never at a negative coordinate.
  const int x = main->x + (main->outerWidth - config->outerWidth) / 2;
  const int y = main->y + (main->outerHeight - config->outerHeight) / 2;
  EXPECT_EQ(config->x, x < 0 ? 0 : x);
  EXPECT_EQ(config->y, y < 0 ? 0 : y);
}

TEST_F(ConfigWindowTest, SelectingALineShowsItsJobByMouseKeysAndDoubleClick) {
  Select(1);
  EXPECT_EQ(Shown(), H("/bilder/|/sicherung/bilder/||-AW"));  // a flag of 5 checks its box
  Select(0);
  EXPECT_EQ(Shown(), H("/daten/|/sicherung/daten/|/daten/Backup.log|R--"));

  ASSERT_TRUE(gui::PressKey(kConfigWindow, JobListBox, gui::Key::Down));
  Settle();
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(Shown(), H("/bilder/|/sicherung/bilder/||-AW"));
  ASSERT_TRUE(gui::PressKey(kConfigWindow, JobListBox, gui::Key::Up));
  Settle();
  EXPECT_EQ(Shown(), H("/daten/|/sicherung/daten/|/daten/Backup.log|R--"));

  // A double click shows the values and does nothing more.
  Type(SourceField, H("/anders/"));
  const JobList before = windows.config.WorkingJobList;
  ASSERT_TRUE(gui::DoubleClickControl(kConfigWindow, JobListBox));
  Settle();
  EXPECT_EQ(windows.config.WorkingJobList, before);
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_TRUE(gui::WindowExists(kConfigWindow));
  EXPECT_TRUE(responder.requests.empty());

  // Re-adding the job with the flag of 5 stores 1.
  Select(1);
  Click(AddButton);
  EXPECT_EQ(windows.config.WorkingJobList.back().Append, 1);
  EXPECT_EQ(windows.config.WorkingJobList.back().Wait, 1);
  EXPECT_EQ(windows.config.WorkingJobList.back().Recursive, 0);
}

// The keyboard: the window opens with the focus in the source field; with no line selected the
// first arrow key goes to the first line; Enter presses the focused button and nothing else.
TEST_F(ConfigWindowTest, KeyboardStartsInTheSourceFieldArrowsStartAtLineOneEnterPresses) {
  EXPECT_EQ(gui::FocusedControl(kConfigWindow), SourceField);

  auto press = [this](int control, gui::Key key) {
    ASSERT_TRUE(gui::PressKey(kConfigWindow, control, key));
    Settle();
  };
  for (gui::Key first : {gui::Key::Down, gui::Key::Up}) {
    gui::ClearListSelection(kConfigWindow, JobListBox);
    press(JobListBox, first);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Shown(), H("/daten/|/sicherung/daten/|/daten/Backup.log|R--"));
  }
  press(JobListBox, gui::Key::Down);
  EXPECT_EQ(Selected(), 1);
  // After a Remove no line is selected: Down starts again at the first line.
  Click(RemoveButton);
  press(JobListBox, gui::Key::Down);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Shown(), H("/daten/|/sicherung/daten/|/daten/Backup.log|R--"));

  Type(SourceField, H("/neu"));
  press(SourceField, gui::Key::Enter);  // a field has nothing to press
  EXPECT_EQ(Lines().size(), 1u);
  press(AddButton, gui::Key::Enter);
  EXPECT_EQ(Lines(), (std::vector<std::string>{H("/daten/ > /sicherung/daten/"),
                                               H("/neu/ > /sicherung/daten/")}));
  press(ApplyButton, gui::Key::Enter);
  EXPECT_FALSE(gui::WindowExists(kConfigWindow));
  EXPECT_EQ(jobs.size(), 2u);
}

// A line too long for the list box is shown shortened at its end with "…", and whole, on one
// line, as the tool tip of the line under the pointer.
TEST_F(ConfigWindowTest, ALongLineIsShortenedAndShowsWholeOnOneLineAsToolTip) {
  const std::string longSource = H("/daten/") + std::string(80, 'q') + H("/");
  const std::string longLine = longSource + H(" > /sicherung/ziel/");
  Type(SourceField, longSource);
  Type(DestinationField, H("/sicherung/ziel/"));
  Click(AddButton);
  auto list = gui::QueryControl(kConfigWindow, JobListBox);
  ASSERT_EQ(list->shownLines.size(), 3u);
  EXPECT_EQ(list->shownLines[1], H("/bilder/ > /sicherung/bilder/"));
  const std::string& shown = list->shownLines[2];
  EXPECT_TRUE(shown.ends_with("…")) << shown;
  EXPECT_TRUE(shown.starts_with(H("/daten/qq"))) << shown;
  EXPECT_LT(shown.size(), longLine.size());
  EXPECT_EQ(list->lines[2], longLine);
  EXPECT_EQ(gui::ToolTipUnderPointer(kConfigWindow, JobListBox, 1),
            H("/bilder/ > /sicherung/bilder/"));
  EXPECT_EQ(gui::ToolTipUnderPointer(kConfigWindow, JobListBox, 2), longLine);
  EXPECT_EQ(gui::ToolTipLinesUnderPointer(kConfigWindow, JobListBox, 2), 1);
}

// The window has no minimise button; a window manager that minimises it anyway gets it back at
// once, so that it does not take the main window off the screen with it. The main window, once
// enabled again, can be minimised.
TEST_F(ConfigWindowTest, IsNotMinimisedWhileTheMainWindowIs) {
  auto config = gui::QueryWindow(kConfigWindow);
  EXPECT_FALSE(config->minimiseButton);
  EXPECT_FALSE(config->maximiseButton);
  EXPECT_TRUE(gui::RequestMinimise(kConfigWindow));
  config = gui::QueryWindow(kConfigWindow);
  EXPECT_FALSE(config->minimised);
  EXPECT_TRUE(config->visible);
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->minimised);

  Click(CancelButton);
  EXPECT_TRUE(gui::RequestMinimise(kMainWindow));
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->minimised);
}

TEST_F(ConfigWindowTest, AddTakesTheFieldsAsTypedAndEndsDirectoriesInASeparator) {
  struct Case {
    std::string source, destination, report;
    std::string storedSource, storedDestination;
  };
  const std::vector<Case> cases = {
      // An empty source names no directory: it stays empty rather than becoming the root. (An
      // empty destination is refused.)
      {"", H("/ziel"), "", "", H("/ziel/")},
      {H("/daten"), "ziel", "", H("/daten/"), H("ziel/")},
      {H("/daten/"), H("/ziel//"), H("/log.txt"), H("/daten/"), H("/ziel//")},
#ifdef _WIN32
      // The other host's separator is a plain character here: the host's goes after it.
      {"C:\\mit leer ", "x/", "", "C:\\mit leer \\", "x/\\"},
#else
      {"/mit leer ", "x\\", "", "/mit leer /", "x\\/"},
#endif
  };
  for (const Case& c : cases) {
    Type(SourceField, c.source);
    Type(DestinationField, c.destination);
    Type(ReportField, c.report);
    Click(AddButton);
    const Job& added = windows.config.WorkingJobList.back();
    EXPECT_EQ(added.Id, 0);
    EXPECT_EQ(added.Source, c.storedSource);
    EXPECT_EQ(added.Destination, c.storedDestination);
    EXPECT_EQ(added.Report, c.report);
    EXPECT_EQ(Lines().back(), c.storedSource + " > " + c.storedDestination);
    // The fields stay as typed.
    EXPECT_EQ(Field(SourceField), c.source);
  }
  // The same again gives two identical jobs and lines.
  Click(AddButton);
  ASSERT_EQ(windows.config.WorkingJobList.size(), 2u + cases.size() + 1);
  EXPECT_EQ(windows.config.WorkingJobList[windows.config.WorkingJobList.size() - 1],
            windows.config.WorkingJobList[windows.config.WorkingJobList.size() - 2]);
  EXPECT_EQ(Lines()[Lines().size() - 1], Lines()[Lines().size() - 2]);
  // Nothing of this reached the job list.
  EXPECT_EQ(jobs.size(), 2u);
}

// `first` and then `second`, appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
// about "text" + string&&.
std::string Joined(const char* first, const std::string& second) {
  std::string joined = first;
  joined += second;
  return joined;
}

// A path that would not come back from the job file as it is (a line break, which a folder name
// may hold, would break the file apart; blanks at its ends would be trimmed away) is refused with
// a message, and no job is added.
TEST_F(ConfigWindowTest, AddRefusesAPathThatWouldNotComeBackAsItIs) {
  struct Case {
    int field;
    std::string text;
  };
  std::vector<Case> cases{{ReportField, H("/log.txt ")}};  // a folder's gets its separator after
  for (int field : {SourceField, DestinationField, ReportField}) {
    cases.push_back({field, H("/a\n[Job_9]\rSource=/b/")});
    cases.push_back({field, Joined("\t", H("/daten/"))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int other : {SourceField, DestinationField, ReportField})
      gui::SetControlText(kConfigWindow, other, H("/daten/"));
    gui::SetControlText(kConfigWindow, c.field, c.text);
    const size_t count = windows.config.WorkingJobList.size();
    const size_t messages = responder.Count(Asked::Message);
    Click(AddButton);
    EXPECT_EQ(windows.config.WorkingJobList.size(), count);
    EXPECT_EQ(Lines().size(), count);
    ASSERT_EQ(responder.Count(Asked::Message), messages + 1);
    EXPECT_EQ(responder.requests.back().title, "Sicharo");
  }
}

// Add and Change refuse a job without a destination, or whose source and destination are one
// folder or one inside the other, as the host compares names, with a box that names what is
// wrong; the list stays as it was. An empty source is taken (its run cancels the job).
TEST_F(ConfigWindowTest, AddAndChangeRefuseNoDestinationAndOverlappingFolders) {
  struct Case {
    std::string source, destination;
    std::string refusal;  // empty: taken
  };
  const std::string none = "Es ist kein Ziel angegeben.";
  const std::vector<Case> cases = {
      {H("/daten"), "", none},
      {"", "", none},
      {H("/daten"), H("/daten/"), "Quelle und Ziel sind derselbe Ordner: '" + H("/daten/") + "'."},
      {H("/daten/"), H("/daten//"),
       "Quelle und Ziel sind derselbe Ordner: '" + H("/daten/") + "'."},
      {H("/daten"), H("/daten/sicherung"),
       "Das Ziel '" + H("/daten/sicherung/") + "' liegt in der Quelle '" + H("/daten/") + "'."},
      {H("/daten/briefe"), H("/daten"),
       "Die Quelle '" + H("/daten/briefe/") + "' liegt im Ziel '" + H("/daten/") + "'."},
      {"", H("/ziel"), ""},
      {H("/daten"), H("/datensicherung"), ""},  // a longer name is not inside
      {H("/daten/a"), H("/daten/ab"), ""},
#ifdef _WIN32
      // Names ignore case, and "/" separates as "\\" does.
      {"C:\\Daten", "c:/daten/Sicherung",
       "Das Ziel 'c:/daten/Sicherung\\' liegt in der Quelle 'C:\\Daten\\'."},
#else
      {"/Daten", "/daten/sicherung", ""},  // names differ in case here
#endif
  };
  for (const int button : {AddButton, ChangeButton}) {
    // Each button on the list as loaded.
    CloseConfigWindow(windows.config);
    OpenConfigWindow(windows.config);
    for (const Case& c : cases) {
      SCOPED_TRACE((button == AddButton ? "Add " : "Change ") + c.source + " > " + c.destination);
      if (button == ChangeButton)
        Select(1);
      Type(SourceField, c.source);
      Type(DestinationField, c.destination);
      const JobList before = windows.config.WorkingJobList;
      const std::vector<std::string> lines = Lines();
      responder.requests.clear();
      Click(button);
      if (!c.refusal.empty()) {
        ASSERT_EQ(responder.requests.size(), 1u);
        EXPECT_EQ(responder.requests[0].kind, Asked::Message);
        EXPECT_EQ(responder.requests[0].title, "Sicharo");
        EXPECT_EQ(responder.requests[0].text, c.refusal);
        EXPECT_EQ(windows.config.WorkingJobList, before);
        EXPECT_EQ(Lines(), lines);
        continue;
      }
      EXPECT_TRUE(responder.requests.empty());
      const Job& taken = button == AddButton ? windows.config.WorkingJobList.back()
                                             : windows.config.WorkingJobList[1];
      EXPECT_EQ(taken.Destination, WithSeparator(c.destination));
      EXPECT_EQ(Lines().size(), button == AddButton ? lines.size() + 1 : lines.size());
    }
  }
}

// The same source and destination as another job, as the host compares names, is only named in a
// box: the job is added or changed all the same. A job changed into itself is no other job.
TEST_F(ConfigWindowTest, TheSameSourceAndDestinationTwiceOnlyWarns) {
  // The first job's folders, spelled otherwise.
#ifdef _WIN32
  const std::string source = "\\DATEN", destination = "/Sicherung/Daten";
#else
  const std::string source = "/daten//", destination = "/sicherung/daten";
#endif
  auto typeFirstJobsFolders = [&] {
    Type(SourceField, source);
    Type(DestinationField, destination);
  };
  // The box names the first other job with those folders.
  auto expectWarned = [&](const std::string& otherLine) {
    ASSERT_EQ(responder.requests.size(), 1u);
    EXPECT_EQ(responder.requests[0].kind, Asked::Message);
    EXPECT_EQ(responder.requests[0].title, "Sicharo");
    EXPECT_EQ(responder.requests[0].text,
              "Es gibt schon einen Auftrag mit dieser Quelle und diesem Ziel:\r" + otherLine);
    responder.requests.clear();
  };
  const std::string firstLine = Lines()[0];
  typeFirstJobsFolders();
  Click(AddButton);
  expectWarned(firstLine);
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(windows.config.WorkingJobList[2].Source, WithSeparator(source));

  Select(1);
  typeFirstJobsFolders();
  Click(ChangeButton);
  expectWarned(firstLine);
  EXPECT_EQ(windows.config.WorkingJobList[1].Source, WithSeparator(source));

  // The first job itself, changed in its report only, meets the other two: warned once.
  Select(0);
  Type(ReportField, H("/neu.log"));
  Click(ChangeButton);
  expectWarned(Lines()[1]);
  EXPECT_EQ(windows.config.WorkingJobList[0].Report, H("/neu.log"));

  // A job with folders of its own, changed into itself: no box.
  Type(SourceField, H("/musik"));
  Type(DestinationField, H("/sicherung/musik"));
  Click(AddButton);
  Select(3);
  Click(ChangeButton);
  EXPECT_TRUE(responder.requests.empty());
}

TEST_F(ConfigWindowTest, RemoveDeletesOnlyTheSelectedJobAndNeedsASelection) {
  // Nothing selected: nothing happens, the fields keep their contents.
  Type(SourceField, H("/behalten/"));
  Click(RemoveButton);
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Field(SourceField), H("/behalten/"));

  // Select, edit, Add: the new job goes to the end and the old one stays selected.
  Select(0);
  Type(SourceField, H("/neu/"));
  gui::ClickControl(kConfigWindow, WaitCheck);
  Click(AddButton);
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[2], H("/neu/ > /sicherung/daten/"));
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(windows.config.WorkingJobList[0].Source, H("/daten/"));

  // Remove deletes that selected job, empties the fields and leaves nothing selected.
  Click(RemoveButton);
  EXPECT_EQ(Lines(), (std::vector<std::string>{H("/bilder/ > /sicherung/bilder/"),
                                               H("/neu/ > /sicherung/daten/")}));
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(Shown(), "|||R--");
  ASSERT_EQ(windows.config.WorkingJobList.size(), 2u);
  EXPECT_EQ(windows.config.WorkingJobList[1].Source, H("/neu/"));
  EXPECT_EQ(windows.config.WorkingJobList[1].Wait, 1);

  // A second Remove right after does nothing.
  Type(ReportField, H("/bleibt.log"));
  Click(RemoveButton);
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Field(ReportField), H("/bleibt.log"));

  // Lines and jobs still match one to one.
  for (int i = 0; i < 2; ++i) {
    Select(i);
    EXPECT_EQ(Field(SourceField), windows.config.WorkingJobList[static_cast<size_t>(i)].Source);
    EXPECT_EQ(Lines()[static_cast<size_t>(i)],
              JobLine(windows.config.WorkingJobList[static_cast<size_t>(i)]));
  }
}

// Change puts the fields into the selected job: its line keeps its place and its selection, and
// its id and what the window does not show stay; Apply stores it in the job's own group. Without
// a selection Change does nothing.
TEST_F(ConfigWindowTest, ChangeReplacesTheSelectedJobInItsPlace) {
  Type(SourceField, H("/neu/"));
  Type(DestinationField, H("/sicherung/neu/"));
  Click(ChangeButton);
  EXPECT_EQ(windows.config.WorkingJobList, jobs);

  Select(1);
  Type(SourceField, H("/bilder2"));
  Type(ReportField, H("/bilder.log"));
  ASSERT_TRUE(gui::ClickControl(kConfigWindow, RecursiveCheck));
  Click(ChangeButton);
  EXPECT_TRUE(responder.requests.empty());
  EXPECT_EQ(Lines(), (std::vector<std::string>{H("/daten/ > /sicherung/daten/"),
                                               H("/bilder2/ > /sicherung/bilder/")}));
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(gui::ToolTipUnderPointer(kConfigWindow, JobListBox, 1),
            H("/bilder2/ > /sicherung/bilder/"));
  EXPECT_EQ(Field(SourceField), H("/bilder2"));  // the fields stay as typed
  Job expected = jobs[1];
  expected.Source = H("/bilder2/");
  expected.Report = H("/bilder.log");
  expected.Recursive = 1;
  expected.Append = 1;  // was 5: the box stores 1
  EXPECT_EQ(windows.config.WorkingJobList[1], expected);
  EXPECT_EQ(windows.config.WorkingJobList[1].Id, 2);
  EXPECT_EQ(windows.config.WorkingJobList[1].DeleteLimit, 30);

  Click(ApplyButton);
  EXPECT_FALSE(gui::WindowExists(kConfigWindow));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1], expected);
  const std::string written = ReadFile(jobFile);
  EXPECT_NE(written.find("[Job_2]\r\nSource = " + H("/bilder2/") + "\r\n"), std::string::npos)
      << written;
  EXPECT_EQ(written.find("[Job_3]"), std::string::npos) << written;
}

// Apply, Cancel, the close box and Escape ask before they drop fields edited but neither added
// nor changed: edits to a shown job, or to the empty fields when no line is selected, also by a
// folder dialog. No (the default) keeps the window and the edits; Yes goes on without them.
TEST_F(ConfigWindowTest, EditsNeitherAddedNorChangedAreDroppedOnlyAfterAQuestion) {
  enum class Way { Apply, Cancel, CloseBox, Escape };
  struct Case {
    std::function<void()> edit;
    Way way;
  };
  const std::vector<Case> cases = {
      {[this] {
         Select(0);
         Type(DestinationField, H("/sicherung/anders/"));
       },
       Way::Apply},
      {[this] { ASSERT_TRUE(gui::ClickControl(kConfigWindow, WaitCheck)); }, Way::Cancel},
      {[this] {
         responder.dialogAnswers = {H("/home/anna")};
         Click(SourceBrowseButton);
       },
       Way::CloseBox},
      {[this] {
         Type(SourceField, H("/neu/"));
         Type(DestinationField, H("/sicherung/neu/"));
         Click(AddButton);
         Type(ReportField, H("/neu.log"));
       },
       Way::Escape},
  };
  auto close = [this](Way way) {
    switch (way) {
      case Way::Apply:
        ASSERT_TRUE(gui::ClickControl(kConfigWindow, ApplyButton));
        break;
      case Way::Cancel:
        ASSERT_TRUE(gui::ClickControl(kConfigWindow, CancelButton));
        break;
      case Way::CloseBox:
        ASSERT_TRUE(gui::RequestClose(kConfigWindow));
        break;
      case Way::Escape:
        ASSERT_TRUE(gui::PressKey(kConfigWindow, ReportField, gui::Key::Escape));
        break;
    }
    Settle();
  };
  const JobList before = jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.way));
    c.edit();
    const std::string shown = Shown();
    responder.requests.clear();
    close(c.way);  // answered No
    ASSERT_EQ(responder.requests.size(), 1u);
    EXPECT_EQ(responder.requests[0].kind, Asked::Question);
    EXPECT_EQ(responder.requests[0].title, std::string(kNameAndVersion));
    EXPECT_EQ(responder.requests[0].text,
              "Die Eingaben für den Auftrag wurden weder hinzugefügt noch geändert.\r"
              "Wirklich verwerfen ?");
    EXPECT_EQ(responder.requests[0].look, platform::kWarningDefaultNo);
    EXPECT_TRUE(gui::WindowExists(kConfigWindow));
    EXPECT_EQ(Shown(), shown);

    responder.questionAnswers = {gui::Answer::Yes};
    close(c.way);
    EXPECT_FALSE(gui::WindowExists(kConfigWindow));
    EXPECT_EQ(jobs, before);  // applied without the edit, or nothing applied
    OpenConfigWindow(windows.config);
  }
}

// Fields that hold nothing new close without a question: as opened, showing a job (also typed
// back to its values), or right after Add, Change or Remove.
TEST_F(ConfigWindowTest, FieldsWithNothingNewCloseWithoutAQuestion) {
  const std::vector<std::function<void()>> steps = {
      [] {},
      [this] { Select(1); },
      [this] {
        Select(0);
        Type(SourceField, H("/anders/"));
        Type(SourceField, H("/daten/"));
      },
      [this] {
        Type(SourceField, H("/neu"));
        Type(DestinationField, H("/sicherung/neu"));
        Click(AddButton);
      },
      [this] {
        Select(1);
        Type(SourceField, H("/neu"));
        Click(ChangeButton);
      },
      [this] {
        Select(0);
        Type(SourceField, H("/weg"));
        Click(RemoveButton);
      },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i]();
    responder.requests.clear();
    Click(CancelButton);
    EXPECT_TRUE(responder.requests.empty());
    EXPECT_FALSE(gui::WindowExists(kConfigWindow));
    OpenConfigWindow(windows.config);
  }
}

TEST_F(ConfigWindowTest, ApplySavesTheLinesInOrderAndReplacesTheJobList) {
  Select(0);
  Click(RemoveButton);
  Type(SourceField, H("/musik"));
  Type(DestinationField, H("/sicherung/musik"));
  Click(AddButton);
  Click(ApplyButton);

  EXPECT_FALSE(gui::WindowExists(kConfigWindow));
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Source, H("/bilder/"));
  EXPECT_EQ(jobs[0].DeleteLimit, 30);  // not shown, but kept
  EXPECT_EQ(jobs[1].Source, H("/musik/"));
  EXPECT_EQ(jobs[1].DeleteLimit, 50);
  EXPECT_NE(jobs[1].Id, 0);  // the store gave the new job its id
  EXPECT_NE(jobs[1].Id, jobs[0].Id);
  EXPECT_EQ(windows.config.WorkingJobList, jobs);
  EXPECT_EQ(runs.Board().JobCount.load(), 2);
  EXPECT_TRUE(RunUntil([] { return Text(kMainWindow, JobText) == "Auftrag 0 von 2"; }));

  // The job file on disk holds the same jobs after the shutdown.
  store.CloseJobStore();
  ASSERT_TRUE(store.OpenJobStore(jobFile));
  JobList reloaded;
  store.LoadJobs(reloaded);
  EXPECT_EQ(reloaded, jobs);
}

TEST_F(ConfigWindowTest, ApplyWithNoJobsLeavesAnEmptyListAndACountOfZero) {
  // Let the counter show the loaded count first.
  ASSERT_TRUE(RunUntil([] { return Text(kMainWindow, JobText) == "Auftrag 0 von 2"; }));
  Select(0);
  Click(RemoveButton);
  Select(0);
  Click(RemoveButton);
  Click(ApplyButton);
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(RunUntil([] { return Text(kMainWindow, JobText) == "Auftrag 0 von 0"; }));
  store.CloseJobStore();
  ASSERT_TRUE(store.OpenJobStore(jobFile));
  JobList reloaded;
  store.LoadJobs(reloaded);
  EXPECT_TRUE(reloaded.empty());
}

// "Übernehmen" puts the jobs into the job file at once, not only at the end of the program; a file
// that cannot be written says so in a box then, and stays as it was.
TEST_F(ConfigWindowTest, ApplyWritesTheJobFileAtOnceAndSaysWhenItCannot) {
  Select(0);
  Click(RemoveButton);
  Click(ApplyButton);
  std::string written = ReadFile(jobFile);
  EXPECT_EQ(written.find("[Job_1]"), std::string::npos) << written;
  EXPECT_NE(written.find("[Job_2]\r\nSource = " + H("/bilder/") + "\r\n"), std::string::npos)
      << written;
  EXPECT_EQ(responder.Count(Asked::Message), 0u);

  OpenConfigWindow(windows.config);
  Select(0);
  Click(RemoveButton);
  testing_support::FaultFileSystem faulty;
  faulty.failIf = [this](const testing_support::FsCall& call) {
    return call.operation == "Write" && call.path.starts_with(jobFile);
  };
  platform::SetFileSystem(&faulty);
  Click(ApplyButton);
  platform::SetFileSystem(nullptr);
  ASSERT_EQ(responder.Count(Asked::Message), 1u);
  EXPECT_EQ(responder.requests.back().title, "Sicharo");
  EXPECT_EQ(responder.requests.back().text,
            "Die Auftragsdatei kann nicht gespeichert werden: " + jobFile + ": " +
                std::string(testing_support::FaultFileSystem::kInjectedReason));
  EXPECT_EQ(ReadFile(jobFile), written);
  EXPECT_FALSE(gui::WindowExists(kConfigWindow));
  EXPECT_TRUE(jobs.empty());  // the change holds for this run
}

// Cancel, the close box and Escape (wherever the focus is) all throw the changes away.
TEST_F(ConfigWindowTest, CancelCloseBoxAndEscapeKeepTheJobListAndTheFile) {
  enum class Way { Cancel, CloseBox, EscapeInField, EscapeInList };
  for (Way way : {Way::Cancel, Way::CloseBox, Way::EscapeInField, Way::EscapeInList}) {
    SCOPED_TRACE(static_cast<int>(way));
    const JobList before = jobs;
    Select(0);
    Click(RemoveButton);
    Type(DestinationField, H("/sicherung/neu"));
    Click(AddButton);
    ASSERT_EQ(Lines().size(), 2u);
    switch (way) {
      case Way::Cancel:
        Click(CancelButton);
        break;
      case Way::CloseBox:
        ASSERT_TRUE(gui::RequestClose(kConfigWindow));
        Settle();
        break;
      case Way::EscapeInField:
        ASSERT_TRUE(gui::PressKey(kConfigWindow, SourceField, gui::Key::Escape));
        Settle();
        break;
      case Way::EscapeInList:
        ASSERT_TRUE(gui::PressKey(kConfigWindow, JobListBox, gui::Key::Escape));
        Settle();
        break;
    }
    EXPECT_FALSE(gui::WindowExists(kConfigWindow));
    EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
    EXPECT_EQ(jobs, before);
    EXPECT_EQ(runs.Board().JobCount.load(), 2);
    EXPECT_EQ(runs.State().load(), Running);

    // Opening again starts from the job list, not from the thrown-away changes.
    OpenConfigWindow(windows.config);
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(windows.config.WorkingJobList, jobs);
  }
  store.CloseJobStore();
  EXPECT_EQ(ReadFile(jobFile), kTwoJobs);
}

// A cancelled dialog leaves its field as it was.
TEST_F(ConfigWindowTest, FolderDialogsFillTheirFieldsAndCancelKeepsThem) {
  struct Case {
    int button;
    int field;
    std::string title;
    std::optional<std::string> answer;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {SourceBrowseButton, SourceField, "Quelle auswählen", H("/home/anna/Briefe"),
       H("/home/anna/Briefe/")},
      {SourceBrowseButton, SourceField, "Quelle auswählen", H("/home/anna/"), H("/home/anna/")},
      {SourceBrowseButton, SourceField, "Quelle auswählen", std::nullopt, "vorher"},
      {DestinationBrowseButton, DestinationField, "Ziel auswählen", H("/mnt/usb"), H("/mnt/usb/")},
      {DestinationBrowseButton, DestinationField, "Ziel auswählen", std::nullopt, "vorher"},
  };
  for (const Case& c : cases) {
    Type(c.field, "vorher");
    responder.requests.clear();
    responder.dialogAnswers = {c.answer};
    Click(c.button);
    ASSERT_EQ(responder.requests.size(), 1u);
    EXPECT_EQ(responder.requests[0].kind, Asked::Folder);
    EXPECT_EQ(responder.requests[0].title, c.title);
    EXPECT_EQ(Field(c.field), c.shown);
  }
}

// A folder whose path holds a line break, or begins with a blank, would come back from the job
// file as another folder, and a place without a file-system path names no folder: each is refused
// with a message and the field keeps what it had.
TEST_F(ConfigWindowTest, FolderDialogsRefuseAFolderThatCannotBeStored) {
  for (const std::string& chosen :
       {H("/home/anna/neu\nordner"), Joined(" ", H("/home/anna")), std::string()}) {
    Type(DestinationField, "vorher");
    responder.requests.clear();
    responder.dialogAnswers = {chosen};
    Click(DestinationBrowseButton);
    ASSERT_EQ(responder.requests.size(), 2u);
    EXPECT_EQ(responder.requests[1].kind, Asked::Message);
    EXPECT_EQ(responder.requests[1].title, "Sicharo");
    EXPECT_NE(responder.requests[1].text.find("Dieser Ordner kann nicht gewählt werden"),
              std::string::npos);
    EXPECT_EQ(Field(DestinationField), "vorher");
  }
}

TEST_F(ConfigWindowTest, SaveFileDialogProposesTheLogAndCancelKeepsTheField) {
  responder.dialogAnswers = {std::string(H("/home/anna/Sicherung.txt")), std::nullopt};
  Click(ReportBrowseButton);
  ASSERT_EQ(responder.requests.size(), 1u);
  EXPECT_EQ(responder.requests[0].kind, Asked::SaveFile);
  EXPECT_EQ(responder.requests[0].title, "Protokoll speichern unter");
  EXPECT_EQ(responder.requests[0].text, "Backup.log");
  EXPECT_EQ(responder.requests[0].filters,
            (std::vector<std::string>{"Logdatei (*.log)", "Alle Dateien (*.*)"}));
  EXPECT_EQ(Field(ReportField), H("/home/anna/Sicherung.txt"));  // no extension added

  Click(ReportBrowseButton);
  EXPECT_EQ(Field(ReportField), H("/home/anna/Sicherung.txt"));
}

// "Optionen…" opens the dialog over the configuration window, which it disables (the main window
// stays disabled), with the options of the fields: the defaults when nothing was selected. OK
// takes what was typed; Abbrechen, Escape and the close box leave the options as they were.
TEST_F(ConfigWindowTest, OptionsDialogShowsTheFieldsOptionsAndOnlyOkTakesItsValues) {
  OpenOptions();
  auto dialog = gui::QueryWindow(kOptionsWindow);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, std::string(kNameAndVersion) + " Optionen");
  EXPECT_EQ(dialog->owner, kConfigWindow);
  EXPECT_TRUE(dialog->visible);
  EXPECT_TRUE(dialog->keptAboveOwner);
  EXPECT_FALSE(dialog->minimiseButton);
  EXPECT_FALSE(gui::QueryWindow(kConfigWindow)->enabled);
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->enabled);
  EXPECT_FALSE(gui::ClickControl(kConfigWindow, ApplyButton));
  EXPECT_EQ(ShownOptions(), "-|30|3|50||-");
  EXPECT_EQ(Text(kOptionsWindow, VersionsFolderText), "Ordner: .sicharo-versionen oben im Ziel");
  EXPECT_EQ(gui::FocusedControl(kOptionsWindow), VersionsCheck);

  auto edit = [] {
    ASSERT_TRUE(gui::ClickControl(kOptionsWindow, VersionsCheck));
    TypeOption(VersionsDaysField, "0");
    TypeOption(VersionsMinField, " 7 ");
    TypeOption(DeleteLimitField, "100");
    TypeOption(ExcludeField, "  *.tmp|cache/ ");
    ASSERT_TRUE(gui::ClickControl(kOptionsWindow, SkipMarkedCheck));
  };
  enum class Way { Cancel, Escape, CloseBox };
  for (Way way : {Way::Cancel, Way::Escape, Way::CloseBox}) {
    SCOPED_TRACE(static_cast<int>(way));
    if (!gui::WindowExists(kOptionsWindow))
      OpenOptions();
    edit();
    if (way == Way::Cancel)
      ASSERT_TRUE(gui::ClickControl(kOptionsWindow, OptionsCancelButton));
    else if (way == Way::Escape)
      ASSERT_TRUE(gui::PressKey(kOptionsWindow, ExcludeField, gui::Key::Escape));
    else
      ASSERT_TRUE(gui::RequestClose(kOptionsWindow));
    Settle();
    EXPECT_FALSE(gui::WindowExists(kOptionsWindow));
    EXPECT_TRUE(gui::QueryWindow(kConfigWindow)->enabled);
    EXPECT_FALSE(gui::QueryWindow(kMainWindow)->enabled);
    EXPECT_EQ(windows.config.Options, JobOptions{});
  }
  EXPECT_TRUE(responder.requests.empty());

  OpenOptions();
  edit();
  ClickOption(OptionsOkButton);
  EXPECT_FALSE(gui::WindowExists(kOptionsWindow));
  EXPECT_TRUE(gui::QueryWindow(kConfigWindow)->enabled);
  EXPECT_EQ(windows.config.Options, (JobOptions{"1", 0, 7, 100, "*.tmp|cache/", 1}));
  EXPECT_EQ(OptionsShownNow(), "x|0|7|100|*.tmp|cache/|x");
  // Nothing reached a job yet: the options wait for Add or Change like the other fields.
  EXPECT_EQ(windows.config.WorkingJobList, jobs);
}

// A number that is not a whole number in its range, or a pattern the job would refuse, is named in
// a box; the dialog stays open with the focus on that field, and the options stay as they were.
// The ends of the ranges are taken.
TEST_F(ConfigWindowTest, OptionsDialogRefusesANumberOutsideItsRange) {
  struct Case {
    int field;
    std::string text;
    std::string refusal;  // empty: taken
  };
  const std::vector<Case> cases = {
      {VersionsDaysField, "abc",
       "Ungültiger Wert für 'Aufbewahren': 'abc' ist keine ganze Zahl von 0 bis 100000."},
      {VersionsDaysField, "",
       "Ungültiger Wert für 'Aufbewahren': '' ist keine ganze Zahl von 0 bis 100000."},
      {VersionsDaysField, "100001",
       "Ungültiger Wert für 'Aufbewahren': '100001' ist keine ganze Zahl von 0 bis 100000."},
      {VersionsMinField, "-1",
       "Ungültiger Wert für 'Mindestens behalten': '-1' ist keine ganze Zahl von 0 bis 100000."},
      {VersionsMinField, "2.5",
       "Ungültiger Wert für 'Mindestens behalten': '2.5' ist keine ganze Zahl von 0 bis 100000."},
      {DeleteLimitField, "101",
       "Ungültiger Wert für 'Rückfrage ab': '101' ist keine ganze Zahl von 0 bis 100."},
      {DeleteLimitField, "50%",
       "Ungültiger Wert für 'Rückfrage ab': '50%' ist keine ganze Zahl von 0 bis 100."},
      {ExcludeField, "*.tmp||cache/", "Ungültiger Wert für 'Ausschließen': Muster 2 ist leer."},
      {ExcludeField, "a**b",
       "Ungültiger Wert für 'Ausschließen': 'a**b': '**' steht nur für ganze Ebenen, nicht "
       "innerhalb eines Namens."},
      {VersionsDaysField, "100000", ""},
      {VersionsMinField, "0", ""},
      {DeleteLimitField, "+0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JobOptions before = windows.config.Options;
    OpenOptions();
    TypeOption(c.field, c.text);
    responder.requests.clear();
    ClickOption(OptionsOkButton);
    if (c.refusal.empty()) {
      EXPECT_TRUE(responder.requests.empty());
      EXPECT_FALSE(gui::WindowExists(kOptionsWindow));
      EXPECT_NE(windows.config.Options, before);
      continue;
    }
    ASSERT_EQ(responder.requests.size(), 1u);
    EXPECT_EQ(responder.requests[0].kind, Asked::Message);
    EXPECT_EQ(responder.requests[0].title, "Sicharo");
    EXPECT_EQ(responder.requests[0].text, c.refusal);
    EXPECT_TRUE(gui::WindowExists(kOptionsWindow));
    EXPECT_EQ(gui::FocusedControl(kOptionsWindow), c.field);
    EXPECT_EQ(Text(kOptionsWindow, c.field), c.text);
    EXPECT_EQ(windows.config.Options, before);
    ClickOption(OptionsCancelButton);
  }
  EXPECT_EQ(windows.config.Options, (JobOptions{"", 100000, 0, 0, "", 0}));
}

// The options belong to the fields: selecting a job shows its options the next time the dialog
// opens, Change and Add take them into a job (which then no longer reports a value it did not
// understand for a key the options changed), Remove sets them back to the defaults, and options
// neither added nor changed are dropped only after the question.
TEST_F(ConfigWindowTest, OptionsAreTakenByAddAndChangeAndShownWithTheSelectedJob) {
  Select(1);
  EXPECT_EQ(OptionsShownNow(), "-|30|3|30||-");  // the second job's DeleteLimit
  Select(0);
  EXPECT_EQ(OptionsShownNow(), "-|30|3|50||-");

  // Changed in the dialog only: Cancel asks first.
  OpenOptions();
  TypeOption(ExcludeField, "Thumbs.db");
  ClickOption(OptionsOkButton);
  responder.requests.clear();
  Click(CancelButton);
  ASSERT_EQ(responder.requests.size(), 1u);
  EXPECT_EQ(responder.requests[0].kind, Asked::Question);
  ASSERT_TRUE(gui::WindowExists(kConfigWindow));

  windows.config.WorkingJobList[0].Unread = {{"DeleteLimit", "abc", 50}, {"VersionsMin", "x", 3}};
  OpenOptions();
  TypeOption(DeleteLimitField, "80");
  ClickOption(OptionsOkButton);
  Click(ChangeButton);
  Job changed = jobs[0];
  changed.Exclude = "Thumbs.db";
  changed.DeleteLimit = 80;
  changed.Unread = {{"VersionsMin", "x", 3}};
  EXPECT_EQ(windows.config.WorkingJobList[0], changed);

  // Add with another job's options selected takes those; nothing selected keeps what the fields
  // hold.
  Select(1);
  Type(DestinationField, H("/sicherung/bilder2/"));
  Click(AddButton);
  EXPECT_EQ(windows.config.WorkingJobList[2].DeleteLimit, 30);
  gui::ClearListSelection(kConfigWindow, JobListBox);
  OpenOptions();
  ASSERT_TRUE(gui::ClickControl(kOptionsWindow, VersionsCheck));
  ClickOption(OptionsOkButton);
  Type(DestinationField, H("/sicherung/bilder3/"));
  Click(AddButton);
  EXPECT_EQ(windows.config.WorkingJobList[3].Versions, "1");
  EXPECT_EQ(windows.config.WorkingJobList[3].DeleteLimit, 30);

  Select(3);
  Click(RemoveButton);
  EXPECT_EQ(windows.config.Options, JobOptions{});
  EXPECT_EQ(OptionsShownNow(), "-|30|3|50||-");

  responder.requests.clear();
  Click(ApplyButton);
  EXPECT_TRUE(responder.requests.empty());
  ASSERT_EQ(jobs.size(), 3u);
  const std::string written = ReadFile(jobFile);
  EXPECT_NE(written.find("Wait = 0\r\nDeleteLimit = 80\r\nExclude = Thumbs.db\r\n[Job_2]"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("[Job_3]"), std::string::npos) << written;
  EXPECT_EQ(written.find("Versions"), std::string::npos) << written;
}

// A job's own versions folder is shown, not edited, and stays while the box stays ticked; a
// setting is kept in its own spelling when the dialog leaves its meaning as it was; a job file
// whose options were looked at and not changed is written back byte for byte.
TEST_F(ConfigWindowTest, OptionsKeepAJobsOwnFolderAndLeaveAnUntouchedFileAsItWas) {
  const std::string file =
      H("[Job_1]\r\n"
        "Source = /daten/\r\n"
        "Destination = /sicherung/daten/\r\n"
        "Report = \r\n"
        "Recursive = 1\r\n"
        "Append = 0\r\n"
        "Wait = 0\r\n"
        "Versions = /sicherung/versionen/\r\n"
        "DeleteLimit = 50\r\n"
        "SkipMarked = 5\r\n"
        "[Job_2]\r\n"
        "Source = /bilder/\r\n"
        "Destination = /sicherung/bilder/\r\n"
        "Report = \r\n"
        "Recursive = 1\r\n"
        "Append = 0\r\n"
        "Wait = 0\r\n"
        "Versions = 0\r\n"
        "VersionsMin = abc\r\n");
  CloseConfigWindow(windows.config);
  store.CloseJobStore();
  WriteFile(jobFile, file);
  ASSERT_TRUE(store.OpenJobStore(jobFile));
  store.LoadJobs(jobs);
  OpenConfigWindow(windows.config);

  for (int line : {0, 1}) {
    Select(line);
    OpenOptions();
    ClickOption(OptionsOkButton);
    Click(ChangeButton);
  }
  Select(0);
  OpenOptions();
  EXPECT_EQ(ShownOptions(), "x|30|3|50||x");
  EXPECT_EQ(Text(kOptionsWindow, VersionsFolderText), "Ordner: " + H("/sicherung/versionen/"));
  // Unticked and ticked again: the folder stays.
  ASSERT_TRUE(gui::ClickControl(kOptionsWindow, VersionsCheck));
  ASSERT_TRUE(gui::ClickControl(kOptionsWindow, VersionsCheck));
  ClickOption(OptionsOkButton);
  EXPECT_EQ(windows.config.Options.Versions, H("/sicherung/versionen/"));
  Click(ChangeButton);
  Select(1);
  EXPECT_EQ(OptionsShownNow(), "-|30|3|50||-");
  EXPECT_EQ(windows.config.WorkingJobList, jobs);
  Click(ApplyButton);
  EXPECT_EQ(ReadFile(jobFile), file);

  // Unticked, the folder goes with its key.
  OpenConfigWindow(windows.config);
  Select(0);
  OpenOptions();
  ASSERT_TRUE(gui::ClickControl(kOptionsWindow, VersionsCheck));
  ClickOption(OptionsOkButton);
  Click(ChangeButton);
  Click(ApplyButton);
  const std::string written = ReadFile(jobFile);
  EXPECT_EQ(written.find("/sicherung/versionen/"), std::string::npos) << written;
  EXPECT_NE(written.find("DeleteLimit = 50\r\nSkipMarked = 5\r\n"), std::string::npos) << written;
}

}  // namespace
