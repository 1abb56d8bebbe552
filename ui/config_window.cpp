#include "ui/config_window.h"

#include <string>
#include <vector>

#include "engine/status_board.h"
#include "jobs/job_store.h"
#include "jobs/job_values.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "ui/program_icon.h"
#include "ui/program_windows.h"
#include "ui/schedule_dialog.h"

namespace {

const std::vector<gui::ControlSetup>& ConfigControls() {
  using gui::ControlKind;
  // Where the host's font runs wider than the layout's (at 8 points the wide fonts of a Linux
  // desktop, such as DejaVu Sans), the two longer check-box captions need more than 250 pixels:
  // those boxes reach into the free space left of AddButton instead, still 10 pixels short of it;
  // and ApplyButton grows 10 pixels and ReportButton 5 to the left, so that their captions keep the
  // host's usual margin.
  static const bool wide = gui::CaptionsNeedExtraRoom();
  static const int longCheckWidth = wide ? 350 : 250;
  static const std::vector<gui::ControlSetup> controls = {
      {JobsFrame, ControlKind::Frame, 10, 10, 480, 85, "Aufträge"},
      {JobListBox, ControlKind::ListBox, 20, 25, 355, 60, ""},
      // In the free space above RemoveButton.
      {ChangeButton, ControlKind::PushButton, 385, 20, 95, 30, "Ä&ndern"},
      {RemoveButton, ControlKind::PushButton, 385, 55, 95, 30, "&Entfernen"},
      {PropertiesFrame, ControlKind::Frame, 10, 100, 480, 223, "Eigenschaften"},
      {SourceLabel, ControlKind::LeftText, 20, 120, 80, 15, "Quelle:"},
      {SourceField, ControlKind::TextField, 25, 135, 420, 20, ""},
      {SourceBrowseButton, ControlKind::PushButton, 450, 135, 30, 20, "..."},
      {DestinationLabel, ControlKind::LeftText, 20, 165, 80, 15, "Ziel:"},
      {DestinationField, ControlKind::TextField, 25, 180, 420, 20, ""},
      {DestinationBrowseButton, ControlKind::PushButton, 450, 180, 30, 20, "..."},
      {ReportLabel, ControlKind::LeftText, 20, 210, 80, 15, "Logdatei:"},
      {ReportField, ControlKind::TextField, 25, 225, 420, 20, ""},
      {ReportBrowseButton, ControlKind::PushButton, 450, 225, 30, 20, "..."},
      // In the free space between the report field and AddButton.
      {OptionsButton, ControlKind::PushButton, 385, 250, 95, 30, "&Optionen…"},
      {RecursiveCheck, ControlKind::CheckBox, 25, 255, longCheckWidth, 20,
       "Unterverzeichnisse durchsuchen (Rekursiv)"},
      {AppendCheck, ControlKind::CheckBox, 25, 275, longCheckWidth, 20,
       "Gelöschte Dateien im Ziel beibehalten (Additiv)"},
      {WaitCheck, ControlKind::CheckBox, 25, 295, 250, 20, "Warten bis Quelle/Ziel verfügbar ist"},
      {AddButton, ControlKind::PushButton, 385, 285, 95, 30, "&Hinzufügen"},
      // In the free space between WaitCheck and AddButton, below the long check boxes.
      {ScheduleButton, ControlKind::PushButton, 285, 296, 95, 24, "Zeit&plan…"},
      // In the free space left of ApplyButton: the selected job's runs, shortened in the middle
      // with the full text as the tool tip where they do not fit, and the button for its report.
      {LastRunText, ControlKind::LeftText, 10, 324, 195, 15, "", true},
      {RunResultText, ControlKind::LeftText, 10, 339, 195, 15, "", true},
      {LastCleanRunText, ControlKind::LeftText, 10, 354, 195, 15, "", true},
      {ReportButton, ControlKind::PushButton, wide ? 210 : 215, 330, wide ? 100 : 95, 30,
       "Logdatei &zeigen"},
      {ApplyButton, ControlKind::PushButton, wide ? 320 : 330, 330, wide ? 85 : 75, 30,
       "&Übernehmen"},
      {CancelButton, ControlKind::PushButton, 415, 330, 75, 30, "&Abbrechen"},
  };
  return controls;
}

using platform::WithSeparator;

// The fields of a job that the window shows, both ways: every value of a job that the user sets
// here goes through these two, its options included. Showing checks a flag's box for any value
// but 0.
void ShowJobInFields(ConfigWindow& window, const Job& job) {
  gui::SetControlText(kConfigWindow, SourceField, job.Source);
  gui::SetControlText(kConfigWindow, DestinationField, job.Destination);
  gui::SetControlText(kConfigWindow, ReportField, job.Report);
  gui::SetChecked(kConfigWindow, AppendCheck, job.Append != 0);
  gui::SetChecked(kConfigWindow, RecursiveCheck, job.Recursive != 0);
  gui::SetChecked(kConfigWindow, WaitCheck, job.Wait != 0);
  window.Options = OptionsOfJob(job);
}

// `job` with the values of the fields: the texts exactly as typed, a flag 1 for a checked box and
// 0 for an unchecked one, and the options that go with the fields. What the window does not show
// (the id) stays.
Job JobFromFields(const ConfigWindow& window, Job job = {}) {
  job.Source = gui::ControlText(kConfigWindow, SourceField);
  job.Destination = gui::ControlText(kConfigWindow, DestinationField);
  job.Report = gui::ControlText(kConfigWindow, ReportField);
  job.Append = gui::IsChecked(kConfigWindow, AppendCheck) ? 1 : 0;
  job.Recursive = gui::IsChecked(kConfigWindow, RecursiveCheck) ? 1 : 0;
  job.Wait = gui::IsChecked(kConfigWindow, WaitCheck) ? 1 : 0;
  PutOptionsIntoJob(window.Options, job);
  return job;
}

// The fields as they are now hold nothing that would be lost.
void NoteFieldsTaken(ConfigWindow& window) {
  window.FieldsTaken = JobFromFields(window);
}

bool FieldsEdited(const ConfigWindow& window) {
  return gui::WindowExists(kConfigWindow) && JobFromFields(window) != window.FieldsTaken;
}

// Before Apply, Cancel or the close box throw away what the fields hold: edits that neither Add
// nor Change took into the list are dropped only when the user says so. Enter keeps them.
bool MayDropFieldEdits(const ConfigWindow& window) {
  if (!FieldsEdited(window))
    return true;
  return gui::AskYesNo(kNameAndVersion,
                       "Die Eingaben für den Auftrag wurden weder hinzugefügt noch geändert.\r"
                       "Wirklich verwerfen ?",
                       platform::kWarningDefaultNo);
}

int SelectedJobIndex(const ConfigWindow& window) {
  const int i = gui::SelectedListLine(kConfigWindow, JobListBox);
  return i >= 0 && static_cast<size_t>(i) < window.WorkingJobList.size() ? i : -1;
}

JobHistory HistoryOfListJob(const ConfigWindow& window, const Job& job) {
  return HistoryOfJob(window.history.records, job.Source, job.Destination);
}

// The selected job's last run, its result and its last clean run; nothing while no line is
// selected.
void ShowSelectedJobRuns(const ConfigWindow& window) {
  const int i = SelectedJobIndex(window);
  JobRunLines lines;
  if (i >= 0)
    lines =
        DescribeJobRuns(HistoryOfListJob(window, window.WorkingJobList[static_cast<size_t>(i)]));
  gui::SetControlText(kConfigWindow, LastRunText, lines.lastRun);
  gui::SetControlText(kConfigWindow, RunResultText, lines.result);
  gui::SetControlText(kConfigWindow, LastCleanRunText, lines.lastClean);
}

void ShowSelectedJob(ConfigWindow& window) {
  const int i = SelectedJobIndex(window);
  if (i < 0)
    return;
  ShowJobInFields(window, window.WorkingJobList[static_cast<size_t>(i)]);
  NoteFieldsTaken(window);
  ShowSelectedJobRuns(window);
}

// The report of the selected job's last run, opened with the desktop's program for it; a box says
// why when there is none to open. Nothing while no line is selected.
void OpenSelectedReport(const ConfigWindow& window) {
  const int i = SelectedJobIndex(window);
  if (i < 0)
    return;
  const Job& job = window.WorkingJobList[static_cast<size_t>(i)];
  const std::string report = ReportOfJob(job, HistoryOfListJob(window, job));
  if (report.empty()) {
    gui::ShowMessage("Sicharo", "Für diesen Auftrag ist keine Logdatei angegeben.");
    return;
  }
  platform::FileStatus status;
  if (!platform::Fs().StatusFollowingLinks(report, status) ||
      status.kind == platform::EntryKind::Directory) {
    gui::ShowMessage("Sicharo", "Die Logdatei '" + report + "' gibt es nicht.");
    return;
  }
  if (!gui::OpenWithDesktop(report))
    gui::ShowMessage("Sicharo", "Die Logdatei '" + report + "' kann nicht geöffnet werden.");
}

// Why a path cannot be written into the job file as it is: a line break would bring the rest of
// it back as a line of its own (even as a job group of its own), blanks at its ends would be
// trimmed away, and a NUL would end it early.
std::string PathRefusal(PathValueProblem problem) {
  switch (problem) {
    case PathValueProblem::None:
      break;
    case PathValueProblem::LineBreak:
      return "Ein Pfad mit einem Zeilenumbruch kann nicht gespeichert werden.";
    case PathValueProblem::NulCharacter:
      return "Ein Pfad mit einem Nullzeichen kann nicht gespeichert werden.";
    case PathValueProblem::OuterBlanks:
      return "Ein Pfad, der mit einem Leerzeichen beginnt oder endet, kann nicht gespeichert "
             "werden.";
  }
  return "";
}

// Why a job cannot be taken into the list: no destination, or source and destination that are
// one folder or one inside the other (by their spelling, as the host compares names; a run checks
// the folders themselves again). Empty when nothing is wrong. An empty source is taken: its job
// is cancelled when it runs, as for any source that is not there.
std::string JobRefusal(const Job& job) {
  using platform::IsSameOrInside;
  if (job.Destination.empty())
    return "Es ist kein Ziel angegeben.";
  const bool destinationInSource = IsSameOrInside(job.Destination, job.Source);
  const bool sourceInDestination = IsSameOrInside(job.Source, job.Destination);
  if (destinationInSource && sourceInDestination)
    return "Quelle und Ziel sind derselbe Ordner: '" + job.Source + "'.";
  if (destinationInSource)
    return "Das Ziel '" + job.Destination + "' liegt in der Quelle '" + job.Source + "'.";
  if (sourceInDestination)
    return "Die Quelle '" + job.Source + "' liegt im Ziel '" + job.Destination + "'.";
  return "";
}

bool SameSourceAndDestination(const Job& a, const Job& b) {
  using platform::ComparablePath;
  return ComparablePath(a.Source) == ComparablePath(b.Source) &&
         ComparablePath(a.Destination) == ComparablePath(b.Destination);
}

// The job that Add or Change makes of the fields, from `job` (a new one, or the selected one):
// its directories end in a separator. False, after a box that says why, when it cannot be taken:
// a path that would not come back from the job file as it is (a line break, which a folder name
// on Linux may hold; blanks at its ends), or what JobRefusal refuses. Another job of the list
// than line `line` with the same source and destination is only named in a box.
bool TakeFields(const ConfigWindow& window, Job& job, int line) {
  // Taken exactly as typed: nothing is trimmed.
  job = JobFromFields(window, job);
  job.Source = WithSeparator(job.Source);
  job.Destination = WithSeparator(job.Destination);
  PathValueProblem problem = PathValueProblem::None;
  if (FirstBadPathKey(job, problem) != nullptr) {
    gui::ShowMessage("Sicharo", PathRefusal(problem));
    return false;
  }
  if (const std::string refusal = JobRefusal(job); !refusal.empty()) {
    gui::ShowMessage("Sicharo", refusal);
    return false;
  }
  for (size_t i = 0; i < window.WorkingJobList.size(); ++i) {
    if (static_cast<int>(i) != line && SameSourceAndDestination(window.WorkingJobList[i], job)) {
      std::string text = "Es gibt schon einen Auftrag mit dieser Quelle und diesem Ziel:\r";
      text += JobLine(window.WorkingJobList[i]);
      gui::ShowMessage("Sicharo", text);
      break;
    }
  }
  return true;
}

void AddJob(ConfigWindow& window) {
  Job job;  // Id 0: the store gives it its id
  if (!TakeFields(window, job, -1))
    return;
  window.WorkingJobList.push_back(job);
  gui::AddListLine(kConfigWindow, JobListBox, JobLine(job));
  NoteFieldsTaken(window);
}

// The selected job takes the values of the fields; its id and what the window does not show
// stay, and so do its line's place and the selection.
void ChangeSelectedJob(ConfigWindow& window) {
  const int i = SelectedJobIndex(window);
  if (i < 0)
    return;
  Job job = window.WorkingJobList[static_cast<size_t>(i)];
  if (!TakeFields(window, job, i))
    return;
  window.WorkingJobList[static_cast<size_t>(i)] = job;
  gui::SetListLine(kConfigWindow, JobListBox, i, JobLine(job));
  NoteFieldsTaken(window);
  ShowSelectedJobRuns(window);  // another source or destination has another history
}

void RemoveSelectedJob(ConfigWindow& window) {
  const int i = SelectedJobIndex(window);
  if (i < 0)
    return;
  ShowJobInFields(window, Job{});
  NoteFieldsTaken(window);
  window.WorkingJobList.erase(window.WorkingJobList.begin() + i);
  gui::RemoveListLine(kConfigWindow, JobListBox, i);
  gui::ClearListSelection(kConfigWindow, JobListBox);
  ShowSelectedJobRuns(window);
}

// A folder for the field: the chosen path with a separator at its end. A cancel leaves the field
// as it was, and so does a place that has no file-system path or a path that cannot be stored.
void ChooseFolderFor(int field, const std::string& title) {
  gui::DialogAnswer answer = gui::ChooseFolder(title);
  if (!answer.chosen)
    return;
  if (answer.path.empty()) {
    gui::ShowMessage("Sicharo",
                     "Dieser Ordner kann nicht gewählt werden: er hat keinen Pfad im "
                     "Dateisystem.");
    return;
  }
  const std::string text = WithSeparator(answer.path);
  // A folder whose path would come back from the job file as another folder is not taken.
  if (PathValueProblem problem = CheckPathValue(text); problem != PathValueProblem::None) {
    gui::ShowMessage("Sicharo", std::string("Dieser Ordner kann nicht gewählt werden: sein Pfad ") +
                                    DescribePathProblem(problem));
    return;
  }
  gui::SetControlText(kConfigWindow, field, text);
}

// A cancel leaves the field as it was.
void ChooseReportFile() {
  gui::DialogAnswer answer = gui::ChooseSaveFile("Protokoll speichern unter", "Backup.log",
                                                 {"Logdatei (*.log)", "Alle Dateien (*.*)"});
  if (answer.chosen)
    gui::SetControlText(kConfigWindow, ReportField, answer.path);
}

// The applied jobs go to the job file at once, not only at the end of the program: a change is
// then on disk when the user sees the window close, and a file that cannot be written says so now.
void Apply(ConfigWindow& window) {
  if (!MayDropFieldEdits(window))
    return;
  if (!window.store.SaveJobs(window.WorkingJobList, window.jobs)) {
    gui::ShowMessage("Sicharo",
                     "Ein Auftrag enthält einen Pfad, der so nicht gespeichert werden kann. Die "
                     "Änderungen werden nicht übernommen.");
    return;
  }
  window.jobs = window.WorkingJobList;
  std::string reason;
  if (!window.store.WriteJobFile(reason))
    gui::ShowMessage("Sicharo", "Die Auftragsdatei kann nicht gespeichert werden: " + reason);
  CloseConfigWindow(window);
}

}  // namespace

std::string JobLine(const Job& job) {
  return job.Source + " > " + job.Destination;
}

void OpenConfigWindow(ConfigWindow& configWindow) {
  if (gui::WindowExists(kConfigWindow)) {
    gui::ActivateWindow(kConfigWindow);
    return;
  }
  gui::SetWindowEnabled(kMainWindow, false);
  gui::WindowSetup window;
  window.window = kConfigWindow;
  window.title = kConfigTitle;
  window.clientWidth = 500;
  window.clientHeight = 370;
  window.buttons = gui::TitleButtons::CloseOnly;
  window.owner = kMainWindow;
  window.cancelControl = CancelButton;  // Escape
  if (!gui::OpenWindow(window)) {
    gui::SetWindowEnabled(kMainWindow, true);
    return;
  }
  gui::SetWindowIcon(kConfigWindow, ProgramIcon());
  for (const gui::ControlSetup& control : ConfigControls())
    gui::AddControl(kConfigWindow, control);
  gui::SetChecked(kConfigWindow, RecursiveCheck, true);
  configWindow.Options = JobOptions{};
  NoteFieldsTaken(configWindow);

  configWindow.history.Reread();
  configWindow.WorkingJobList.clear();
  for (const Job& job : configWindow.jobs) {
    configWindow.WorkingJobList.push_back(job);
    gui::AddListLine(kConfigWindow, JobListBox, JobLine(job));
  }
  gui::CentreWindowOver(kConfigWindow, kMainWindow);
  gui::ShowWindow(kConfigWindow);
  gui::SetFocus(kConfigWindow, SourceField);  // typing goes to the first field
  gui::ActivateWindow(kConfigWindow);
}

void OnConfigWindowEvent(ConfigWindow& window, const gui::Event& event) {
  switch (event.type) {
    case gui::EventType::CloseRequest:
      if (MayDropFieldEdits(window))
        CloseConfigWindow(window);
      break;
    case gui::EventType::Control:
      OnConfigWindowControl(window, event.control, event.controlEvent);
      break;
    case gui::EventType::Timer:
      break;  // the window has no timers
  }
}

void OnConfigWindowControl(ConfigWindow& window, int control, gui::ControlEventType type) {
  if (control == JobListBox) {
    // Only a change of the selection, by mouse or keyboard; a double click does nothing more.
    if (type == gui::ControlEventType::SelectionChange)
      ShowSelectedJob(window);
    return;
  }
  if (type != gui::ControlEventType::Click)
    return;
  switch (control) {
    case AddButton:
      AddJob(window);
      break;
    case ChangeButton:
      ChangeSelectedJob(window);
      break;
    case OptionsButton:
      OpenJobOptionsDialog(window);
      break;
    case ReportButton:
      OpenSelectedReport(window);
      break;
    case ScheduleButton:
      OpenScheduleDialog(window);
      break;
    case RemoveButton:
      RemoveSelectedJob(window);
      break;
    case SourceBrowseButton:
      ChooseFolderFor(SourceField, "Quelle auswählen");
      break;
    case DestinationBrowseButton:
      ChooseFolderFor(DestinationField, "Ziel auswählen");
      break;
    case ReportBrowseButton:
      ChooseReportFile();
      break;
    case ApplyButton:
      Apply(window);
      break;
    case CancelButton:
      if (MayDropFieldEdits(window))
        CloseConfigWindow(window);
      break;
    default:
      break;
  }
}

void CloseConfigWindow(const ConfigWindow& window) {
  CloseJobOptionsDialog();
  CloseScheduleDialog();
  window.board.JobCount.store(static_cast<int32_t>(window.jobs.size()));
  gui::SetWindowEnabled(kMainWindow, true);
  gui::DestroyWindow(kConfigWindow);
  gui::ActivateWindow(kMainWindow);
}
