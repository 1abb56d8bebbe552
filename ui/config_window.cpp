#include "ui/config_window.h"

#include <string>
#include <vector>

#include "engine/status_board.h"
#include "jobs/job_store.h"
#include "jobs/job_values.h"
#include "platform/path.h"
#include "ui/program_icon.h"
#include "ui/program_windows.h"

namespace gui = platform::gui;

namespace {

const std::vector<gui::ControlSetup>& ConfigControls() {
  using gui::ControlKind;
  // Where the host's font runs wider than the layout's (at 8 points the wide fonts of a Linux
  // desktop, such as DejaVu Sans), the two longer check-box captions need more than 250 pixels:
  // those boxes reach into the free space left of AddButton instead, still 10 pixels short of it;
  // and ApplyButton grows 10 pixels to the left, so that its caption keeps the host's usual margin.
  static const bool wide = gui::CaptionsNeedExtraRoom();
  static const int longCheckWidth = wide ? 350 : 250;
  static const std::vector<gui::ControlSetup> controls = {
      {JobsFrame, ControlKind::Frame, 10, 10, 480, 85, "Aufträge"},
      {JobListBox, ControlKind::ListBox, 20, 25, 355, 60, ""},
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
      {RecursiveCheck, ControlKind::CheckBox, 25, 255, longCheckWidth, 20,
       "Unterverzeichnisse durchsuchen (Rekursiv)"},
      {AppendCheck, ControlKind::CheckBox, 25, 275, longCheckWidth, 20,
       "Gelöschte Dateien im Ziel beibehalten (Additiv)"},
      {WaitCheck, ControlKind::CheckBox, 25, 295, 250, 20, "Warten bis Quelle/Ziel verfügbar ist"},
      {AddButton, ControlKind::PushButton, 385, 285, 95, 30, "&Hinzufügen"},
      {ApplyButton, ControlKind::PushButton, wide ? 320 : 330, 330, wide ? 85 : 75, 30,
       "&Übernehmen"},
      {CancelButton, ControlKind::PushButton, 415, 330, 75, 30, "&Abbrechen"},
  };
  return controls;
}

using platform::WithSeparator;

void ShowSelectedJob(const ConfigWindow& window) {
  const int i = gui::SelectedListLine(kConfigWindow, JobListBox);
  if (i < 0 || static_cast<size_t>(i) >= window.WorkingJobList.size())
    return;
  const Job& job = window.WorkingJobList[static_cast<size_t>(i)];
  gui::SetControlText(kConfigWindow, SourceField, job.Source);
  gui::SetControlText(kConfigWindow, DestinationField, job.Destination);
  gui::SetControlText(kConfigWindow, ReportField, job.Report);
  gui::SetChecked(kConfigWindow, AppendCheck, job.Append != 0);
  gui::SetChecked(kConfigWindow, RecursiveCheck, job.Recursive != 0);
  gui::SetChecked(kConfigWindow, WaitCheck, job.Wait != 0);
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

void AddJob(ConfigWindow& window) {
  Job job;
  job.Id = 0;
  // Taken exactly as typed: nothing is trimmed. Only a path that would not come back from the job
  // file as it is (a line break, which a folder name on Linux may hold; blanks at its ends) is
  // refused.
  job.Source = WithSeparator(gui::ControlText(kConfigWindow, SourceField));
  job.Destination = WithSeparator(gui::ControlText(kConfigWindow, DestinationField));
  job.Report = gui::ControlText(kConfigWindow, ReportField);
  PathValueProblem problem = PathValueProblem::None;
  if (FirstBadPathKey(job, problem) != nullptr) {
    gui::ShowMessage("Sicharo", PathRefusal(problem));
    return;
  }
  job.Append = gui::IsChecked(kConfigWindow, AppendCheck) ? 1 : 0;
  job.Recursive = gui::IsChecked(kConfigWindow, RecursiveCheck) ? 1 : 0;
  job.Wait = gui::IsChecked(kConfigWindow, WaitCheck) ? 1 : 0;
  window.WorkingJobList.push_back(job);
  gui::AddListLine(kConfigWindow, JobListBox, JobLine(job));
}

void RemoveSelectedJob(ConfigWindow& window) {
  const int i = gui::SelectedListLine(kConfigWindow, JobListBox);
  if (i < 0 || static_cast<size_t>(i) >= window.WorkingJobList.size())
    return;
  gui::SetControlText(kConfigWindow, SourceField, "");
  gui::SetControlText(kConfigWindow, DestinationField, "");
  gui::SetControlText(kConfigWindow, ReportField, "");
  gui::SetChecked(kConfigWindow, RecursiveCheck, true);
  gui::SetChecked(kConfigWindow, AppendCheck, false);
  gui::SetChecked(kConfigWindow, WaitCheck, false);
  window.WorkingJobList.erase(window.WorkingJobList.begin() + i);
  gui::RemoveListLine(kConfigWindow, JobListBox, i);
  gui::ClearListSelection(kConfigWindow, JobListBox);
}

// A folder for the field: the chosen path with a separator at its end; empty after a cancel, and
// for a place that has no file-system path. A path that cannot be stored leaves the field as it
// was.
void ChooseFolderFor(int field, const std::string& title) {
  gui::DialogAnswer answer = gui::ChooseFolder(title);
  std::string text;
  if (answer.chosen && !answer.path.empty())
    text = WithSeparator(answer.path);
  // A folder whose path would come back from the job file as another folder is not taken.
  if (PathValueProblem problem = CheckPathValue(text); problem != PathValueProblem::None) {
    gui::ShowMessage("Sicharo", std::string("Dieser Ordner kann nicht gewählt werden: sein Pfad ") +
                                    DescribePathProblem(problem));
    return;
  }
  gui::SetControlText(kConfigWindow, field, text);
}

void ChooseReportFile() {
  gui::DialogAnswer answer = gui::ChooseSaveFile("Protokoll speichern unter", "Backup.log",
                                                 {"Logdatei (*.log)", "Alle Dateien (*.*)"});
  gui::SetControlText(kConfigWindow, ReportField, answer.chosen ? answer.path : std::string());
}

// The applied jobs go to the job file at once, not only at the end of the program: a change is
// then on disk when the user sees the window close, and a file that cannot be written says so now.
void Apply(ConfigWindow& window) {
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
      CloseConfigWindow(window);
      break;
    default:
      break;
  }
}

void CloseConfigWindow(const ConfigWindow& window) {
  window.board.JobCount.store(static_cast<int32_t>(window.jobs.size()));
  gui::SetWindowEnabled(kMainWindow, true);
  gui::DestroyWindow(kConfigWindow);
  gui::ActivateWindow(kMainWindow);
}
