#include "ui/job_options_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/exclusion_rules.h"
#include "engine/version_names.h"
#include "jobs/job_values.h"
#include "ui/config_window.h"
#include "ui/dialog_window.h"
#include "ui/program_windows.h"

namespace {

const std::vector<gui::ControlSetup>& OptionsControls() {
  using gui::ControlKind;
  static const std::vector<gui::ControlSetup> controls = {
      {VersionsFrame, ControlKind::Frame, 10, 10, 400, 118, "Versionen"},
      {VersionsCheck, ControlKind::CheckBox, 20, 27, 380, 20,
       "Gelöschte und ersetzte Dateien als Versionen behalten"},
      // The folder is shown, not edited: a folder of its own is set in the job file.
      {VersionsFolderText, ControlKind::LeftText, 38, 50, 362, 15, "", true},
      {VersionsDaysLabel, ControlKind::LeftText, 38, 73, 270, 15,
       "Aufbewahren (Tage, 0 = unbegrenzt):"},
      {VersionsDaysField, ControlKind::TextField, 320, 70, 80, 20, ""},
      {VersionsMinLabel, ControlKind::LeftText, 38, 98, 270, 15, "Mindestens behalten (Läufe):"},
      {VersionsMinField, ControlKind::TextField, 320, 95, 80, 20, ""},
      {DeleteGuardFrame, ControlKind::Frame, 10, 133, 400, 45, "Löschschutz"},
      {DeleteLimitLabel, ControlKind::LeftText, 20, 153, 290, 15,
       "Rückfrage ab gelöschtem Anteil (%, 100 = nie):"},
      {DeleteLimitField, ControlKind::TextField, 320, 150, 80, 20, ""},
      {ExclusionsFrame, ControlKind::Frame, 10, 183, 400, 100, "Auslassen"},
      {ExcludeLabel, ControlKind::LeftText, 20, 200, 100, 15, "Ausschließen:"},
      {ExcludeField, ControlKind::TextField, 25, 215, 375, 20, ""},
      {ExcludeHintText, ControlKind::LeftText, 25, 238, 375, 15,
       "Mit | trennen, z. B. *.tmp|Thumbs.db|cache/|/Downloads/"},
      {SkipMarkedCheck, ControlKind::CheckBox, 20, 257, 380, 20,
       "Mit CACHEDIR.TAG oder .nobackup markierte Ordner auslassen"},
      {OptionsOkButton, ControlKind::PushButton, 250, 290, 75, 30, "OK"},
      {OptionsCancelButton, ControlKind::PushButton, 335, 290, 75, 30, "&Abbrechen"},
  };
  return controls;
}

// The rules of the patterns in full, for the field's tool tip.
constexpr const char* kExcludeRules =
    "Mit | getrennte Muster. Ohne / gilt ein Muster in jeder Tiefe (*.tmp, Thumbs.db); mit / "
    "davor gilt es ab der Quelle (/Downloads/, Projekte/alt/*.iso); / am Ende: nur Ordner "
    "(cache/). * und ? innerhalb eines Namens, ** für beliebig viele Ordner.";

// A number field of the dialog: what it stands for, named in a refusal, and its range.
struct NumberField {
  int field;
  const char* name;
  int32_t highest;
  int32_t JobOptions::*value;
};

const NumberField kNumberFields[] = {
    {VersionsDaysField, "Aufbewahren", kMostVersionsDays, &JobOptions::VersionsDays},
    {VersionsMinField, "Mindestens behalten", kMostVersionsMin, &JobOptions::VersionsMin},
    {DeleteLimitField, "Rückfrage ab", kMostDeleteLimit, &JobOptions::DeleteLimit},
};

std::string FolderLine(const std::string& versions) {
  if (VersionsOn(versions) && versions != "1")
    return "Ordner: " + versions;
  std::string line = "Ordner: ";
  line += kDefaultVersionsFolder;
  return line + " oben im Ziel";
}

void ShowOptions(const JobOptions& options) {
  gui::SetChecked(kOptionsWindow, VersionsCheck, VersionsOn(options.Versions));
  gui::SetControlText(kOptionsWindow, VersionsFolderText, FolderLine(options.Versions));
  for (const NumberField& number : kNumberFields)
    gui::SetControlText(kOptionsWindow, number.field, std::to_string(options.*number.value));
  gui::SetControlText(kOptionsWindow, ExcludeField, options.Exclude);
  gui::SetChecked(kOptionsWindow, SkipMarkedCheck, options.SkipMarked != 0);
}

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return std::string();
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The options the dialog's controls hold, from `shown` (the options it opened with): a versions
// folder of the job's own stays while the box stays ticked, and a setting of the same meaning
// keeps its spelling. False, after a box that says why and with the focus on the field, when a
// number is not a whole number in its range or the patterns could not be stored.
bool OptionsFromDialog(const JobOptions& shown, JobOptions& options) {
  options = shown;
  const bool versions = gui::IsChecked(kOptionsWindow, VersionsCheck);
  if (versions != VersionsOn(shown.Versions)) {
    // Not `versions ? "1" : ""`: GCC 12 at -O3 warns falsely (-Wrestrict) about that assignment.
    options.Versions.clear();
    if (versions)
      options.Versions.push_back('1');
  }
  for (const NumberField& number : kNumberFields) {
    const std::string text = gui::ControlText(kOptionsWindow, number.field);
    int32_t value = 0;
    if (!ReadWholeNumber(text, value) || value < 0 || value > number.highest) {
      gui::ShowMessage("Sicharo", std::string("Ungültiger Wert für '") + number.name + "': '" +
                                      text + "' ist keine ganze Zahl von 0 bis " +
                                      std::to_string(number.highest) + ".");
      gui::SetFocus(kOptionsWindow, number.field);
      return false;
    }
    options.*number.value = value;
  }
  // Blanks around the patterns mean nothing; what is stored comes back as it is.
  options.Exclude = Trimmed(gui::ControlText(kOptionsWindow, ExcludeField));
  if (PathValueProblem problem = CheckPathValue(options.Exclude);
      problem != PathValueProblem::None) {
    gui::ShowMessage("Sicharo", std::string("Die Muster können nicht gespeichert werden: sie ") +
                                    DescribePathProblem(problem));
    gui::SetFocus(kOptionsWindow, ExcludeField);
    return false;
  }
  // A pattern the job would refuse at its start is refused here already.
  if (std::string problem; !ExclusionRules().Read(options.Exclude, problem)) {
    gui::ShowMessage("Sicharo", "Ungültiger Wert für 'Ausschließen': " + problem);
    gui::SetFocus(kOptionsWindow, ExcludeField);
    return false;
  }
  const bool skipMarked = gui::IsChecked(kOptionsWindow, SkipMarkedCheck);
  if (skipMarked != (shown.SkipMarked != 0))
    options.SkipMarked = skipMarked ? 1 : 0;
  return true;
}

}  // namespace

bool VersionsOn(const std::string& versions) {
  return !versions.empty() && versions != "0";
}

JobOptions OptionsOfJob(const Job& job) {
  return JobOptions{job.Versions,    job.VersionsDays, job.VersionsMin,
                    job.DeleteLimit, job.Exclude,      job.SkipMarked};
}

void PutOptionsIntoJob(const JobOptions& options, Job& job) {
  const JobOptions before = OptionsOfJob(job);
  auto forget = [&job](const char* key) {
    std::erase_if(job.Unread, [key](const UnreadValue& unread) { return unread.key == key; });
  };
  if (options.DeleteLimit != before.DeleteLimit)
    forget("DeleteLimit");
  if (options.VersionsDays != before.VersionsDays)
    forget("VersionsDays");
  if (options.VersionsMin != before.VersionsMin)
    forget("VersionsMin");
  job.Versions = options.Versions;
  job.VersionsDays = options.VersionsDays;
  job.VersionsMin = options.VersionsMin;
  job.DeleteLimit = options.DeleteLimit;
  job.Exclude = options.Exclude;
  job.SkipMarked = options.SkipMarked;
}

void OpenJobOptionsDialog(ConfigWindow& configWindow) {
  if (gui::WindowExists(kOptionsWindow)) {
    gui::ActivateWindow(kOptionsWindow);
    return;
  }
  const DialogSetup dialog{.window = kOptionsWindow,
                           .title = kOptionsTitle,
                           .clientWidth = 420,
                           .clientHeight = 330,
                           .owner = kConfigWindow,
                           .cancelControl = OptionsCancelButton};
  if (!OpenDialog(dialog, OptionsControls()))
    return;
  gui::SetToolTip(kOptionsWindow, ExcludeField, kExcludeRules);
  ShowOptions(configWindow.Options);
  ShowDialog(dialog, VersionsCheck);
}

void CloseJobOptionsDialog() {
  CloseDialog(kOptionsWindow, kConfigWindow);
}

void OnJobOptionsDialogEvent(ConfigWindow& window, const gui::Event& event) {
  if (event.type == gui::EventType::CloseRequest) {
    CloseJobOptionsDialog();
    return;
  }
  if (event.type != gui::EventType::Control || event.controlEvent != gui::ControlEventType::Click)
    return;
  if (event.control == OptionsCancelButton) {
    CloseJobOptionsDialog();
  } else if (event.control == OptionsOkButton) {
    JobOptions options;
    if (!OptionsFromDialog(window.Options, options))
      return;
    window.Options = options;
    CloseJobOptionsDialog();
  }
}
