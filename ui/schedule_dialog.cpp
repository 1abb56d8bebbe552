#include "ui/schedule_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "jobs/job_store.h"
#include "jobs/job_values.h"
#include "platform/path.h"
#include "platform/process.h"
#include "ui/config_window.h"
#include "ui/dialog_window.h"
#include "ui/program_windows.h"

namespace {

using platform::Schedule;
using platform::ScheduleKind;

const std::vector<gui::ControlSetup>& ScheduleControls() {
  using gui::ControlKind;
  static const std::vector<gui::ControlSetup> controls = {
      {ScheduleFileText, ControlKind::LeftText, 10, 10, 400, 15, "", true},
      {ScheduleNowText, ControlKind::LeftText, 10, 27, 400, 15, "", true},
      {ScheduleKindLabel, ControlKind::LeftText, 10, 50, 200, 15, "Ausführen:"},
      {ScheduleKindList, ControlKind::ListBox, 10, 66, 200, 62, ""},
      {ScheduleTimeLabel, ControlKind::LeftText, 220, 69, 115, 15, "Uhrzeit (HH:MM):"},
      {ScheduleTimeField, ControlKind::TextField, 340, 66, 70, 20, ""},
      {ScheduleHoursLabel, ControlKind::LeftText, 220, 97, 115, 15, "Stunden (1 bis 24):"},
      {ScheduleHoursField, ControlKind::TextField, 340, 94, 70, 20, ""},
      {ScheduleHowText, ControlKind::LeftText, 10, 138, 400, 15, "", true},
      {ScheduleCatchUpText, ControlKind::LeftText, 10, 155, 400, 15, "", true},
      {ScheduleLoggedOutText, ControlKind::LeftText, 10, 172, 400, 15, "", true},
      {ScheduleAdviceText, ControlKind::LeftText, 10, 189, 400, 15, "", true},
      {ScheduleUnappliedText, ControlKind::LeftText, 10, 206, 400, 15, "", true},
      {ScheduleOkButton, ControlKind::PushButton, 250, 228, 75, 30, "OK"},
      {ScheduleCancelButton, ControlKind::PushButton, 335, 228, 75, 30, "&Abbrechen"},
  };
  return controls;
}

// The lines of the kind list: line i stands for ScheduleKind i; the last, at logon, only where
// the host's scheduler can start a run then (or holds such a schedule already).
void FillKindList(const platform::SchedulerFacts& facts, const Schedule& held) {
  gui::AddListLine(kScheduleWindow, ScheduleKindList, "Nie (kein Zeitplan)");
  gui::AddListLine(kScheduleWindow, ScheduleKindList, "Täglich um eine Uhrzeit");
  gui::AddListLine(kScheduleWindow, ScheduleKindList, "Alle paar Stunden");
  if (facts.atLogon || held.kind == ScheduleKind::AtLogon)
    gui::AddListLine(kScheduleWindow, ScheduleKindList, "Bei der Anmeldung");
}

std::string TwoDigits(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(n));
  return text;
}

// The kind whose line is selected; false when none is.
bool SelectedKind(ScheduleKind& kind) {
  const int line = gui::SelectedListLine(kScheduleWindow, ScheduleKindList);
  if (line < 0)
    return false;
  kind = static_cast<ScheduleKind>(line);
  return true;
}

// Only the field of the selected kind takes input.
void EnableFields() {
  ScheduleKind kind = ScheduleKind::None;
  const bool selected = SelectedKind(kind);
  gui::SetControlEnabled(kScheduleWindow, ScheduleTimeField,
                         selected && kind == ScheduleKind::Daily);
  gui::SetControlEnabled(kScheduleWindow, ScheduleHoursField,
                         selected && kind == ScheduleKind::EveryHours);
}

// One line that fits the dialog with either host's font: whether a run missed while the computer
// was off comes later, and, where it cannot be had, that nothing starts at logon.
std::string CatchUpLine(const platform::SchedulerFacts& facts) {
  if (facts.atLogon)
    return facts.catchesUp ? "Verpasste Läufe werden nachgeholt."
                           : "Verpasste Läufe werden nicht nachgeholt.";
  return facts.catchesUp ? "Verpasste Läufe werden nachgeholt; kein Start bei der Anmeldung."
                         : "Verpasste Läufe: kein Nachholen, kein Start bei der Anmeldung.";
}

// Whether a scheduled run would see the job list as the window shows it: it reads the job file
// as saved, without the changes that "Übernehmen" has not taken yet.
bool HasUnappliedChanges(const ConfigWindow& window) {
  return window.WorkingJobList != window.jobs;
}

void ShowFacts(ConfigWindow& window, const platform::SchedulerFacts& facts) {
  gui::SetControlText(kScheduleWindow, ScheduleHowText, facts.how);
  gui::SetControlText(kScheduleWindow, ScheduleCatchUpText, CatchUpLine(facts));
  gui::SetControlText(kScheduleWindow, ScheduleLoggedOutText,
                      facts.runsLoggedOut ? "Er läuft auch, wenn niemand angemeldet ist."
                                          : "Er läuft nur, solange Sie angemeldet sind.");
  gui::SetControlText(kScheduleWindow, ScheduleAdviceText, facts.advice);
  gui::SetControlText(kScheduleWindow, ScheduleUnappliedText,
                      HasUnappliedChanges(window)
                          ? "Achtung: Änderungen ohne „Übernehmen“ sieht ein geplanter Lauf nicht."
                          : "Ein geplanter Lauf nimmt die Aufträge, wie sie gespeichert sind.");
}

// The schedule the system holds: its kind selected and its values in the fields. When it cannot
// be read, no kind is selected, so that OK never removes a schedule nobody saw.
void ShowHeldSchedule(ConfigWindow& window, const platform::SchedulerFacts& facts) {
  Schedule held;
  std::string why;
  const bool read = window.scheduler->Read(window.store.JobFilePath(), held, why);
  if (!read)
    held = Schedule{};
  FillKindList(facts, held);
  if (read) {
    gui::SetControlText(kScheduleWindow, ScheduleNowText, "Eingetragen: " + DescribeSchedule(held));
    gui::SetListSelection(kScheduleWindow, ScheduleKindList, static_cast<int>(held.kind));
  } else {
    gui::SetControlText(kScheduleWindow, ScheduleNowText,
                        "Der Zeitplan kann nicht gelesen werden: " + why);
  }
  const bool daily = held.kind == ScheduleKind::Daily;
  gui::SetControlText(kScheduleWindow, ScheduleTimeField,
                      daily ? TwoDigits(held.hour) + ":" + TwoDigits(held.minute) : "12:00");
  gui::SetControlText(
      kScheduleWindow, ScheduleHoursField,
      held.kind == ScheduleKind::EveryHours ? std::to_string(held.hours) : std::string("6"));
  EnableFields();
}

// The schedule the dialog's controls hold. False, after a box that says why and with the focus
// where the fault is, when no kind is selected or its value is not understood.
bool ScheduleFromDialog(Schedule& schedule) {
  schedule = Schedule{};
  if (!SelectedKind(schedule.kind)) {
    gui::ShowMessage("Sicharo", "Bitte wählen Sie, wann die Aufträge laufen sollen.");
    gui::SetFocus(kScheduleWindow, ScheduleKindList);
    return false;
  }
  if (schedule.kind == ScheduleKind::Daily) {
    const std::string text = gui::ControlText(kScheduleWindow, ScheduleTimeField);
    if (!ReadTimeOfDay(text, schedule.hour, schedule.minute)) {
      gui::ShowMessage("Sicharo", "Ungültige Uhrzeit: '" + text +
                                      "' ist keine Uhrzeit von 00:00 bis 23:59 (HH:MM).");
      gui::SetFocus(kScheduleWindow, ScheduleTimeField);
      return false;
    }
  } else if (schedule.kind == ScheduleKind::EveryHours) {
    const std::string text = gui::ControlText(kScheduleWindow, ScheduleHoursField);
    if (!ReadWholeNumber(text, schedule.hours) || schedule.hours < 1 || schedule.hours > 24) {
      gui::ShowMessage("Sicharo", "Ungültiger Wert für 'Stunden': '" + text +
                                      "' ist keine ganze Zahl von 1 bis 24.");
      gui::SetFocus(kScheduleWindow, ScheduleHoursField);
      return false;
    }
  }
  return true;
}

// Makes the system hold the dialog's schedule for the job file in use; the dialog closes only
// when it does.
void ApplySchedule(ConfigWindow& window) {
  Schedule schedule;
  if (!ScheduleFromDialog(schedule))
    return;
  std::string why;
  if (!window.scheduler->Apply(platform::ScheduledProgramPath(), window.store.JobFilePath(),
                               schedule, why)) {
    gui::ShowMessage("Sicharo", "Der Zeitplan kann nicht eingetragen werden: " + why);
    return;
  }
  CloseScheduleDialog();
}

}  // namespace

std::string DescribeSchedule(const Schedule& schedule) {
  switch (schedule.kind) {
    case ScheduleKind::None:
      break;
    case ScheduleKind::Daily:
      return "täglich um " + TwoDigits(schedule.hour) + ":" + TwoDigits(schedule.minute);
    case ScheduleKind::EveryHours:
      return schedule.hours == 1 ? "jede Stunde"
                                 : "alle " + std::to_string(schedule.hours) + " Stunden";
    case ScheduleKind::AtLogon:
      return "bei der Anmeldung";
  }
  return "kein Zeitplan";
}

bool ReadTimeOfDay(const std::string& text, int32_t& hour, int32_t& minute) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != colon && (text[i] < '0' || text[i] > '9'))
      return false;
  }
  hour = std::stoi(text.substr(0, colon));
  minute = std::stoi(text.substr(colon + 1));
  return hour < 24 && minute < 60;
}

void OpenScheduleDialog(ConfigWindow& configWindow) {
  if (gui::WindowExists(kScheduleWindow)) {
    gui::ActivateWindow(kScheduleWindow);
    return;
  }
  if (configWindow.scheduler == nullptr) {
    gui::ShowMessage("Sicharo", "Auf diesem System kann kein Zeitplan eingetragen werden.");
    return;
  }
  // The system's scheduler starts the program from no particular folder: it needs the job file's
  // full path.
  const std::string& jobFile = configWindow.store.JobFilePath();
  if (!platform::IsAbsolutePath(jobFile)) {
    gui::ShowMessage("Sicharo", "Für die Auftragsdatei '" + jobFile +
                                    "' kann kein Zeitplan eingetragen werden: sie ist nicht mit "
                                    "vollem Pfad angegeben.");
    return;
  }
  const DialogSetup dialog{.window = kScheduleWindow,
                           .title = kScheduleTitle,
                           .clientWidth = 420,
                           .clientHeight = 268,
                           .owner = kConfigWindow,
                           .cancelControl = ScheduleCancelButton};
  if (!OpenDialog(dialog, ScheduleControls()))
    return;
  gui::SetControlText(kScheduleWindow, ScheduleFileText, "Auftragsdatei: " + jobFile);
  const platform::SchedulerFacts facts = configWindow.scheduler->Facts();
  ShowFacts(configWindow, facts);
  ShowHeldSchedule(configWindow, facts);
  ShowDialog(dialog, ScheduleKindList);
}

void CloseScheduleDialog() {
  CloseDialog(kScheduleWindow, kConfigWindow);
}

void OnScheduleDialogEvent(ConfigWindow& window, const gui::Event& event) {
  if (event.type == gui::EventType::CloseRequest) {
    CloseScheduleDialog();
    return;
  }
  if (event.type != gui::EventType::Control)
    return;
  if (event.control == ScheduleKindList) {
    if (event.controlEvent == gui::ControlEventType::SelectionChange)
      EnableFields();
    return;
  }
  if (event.controlEvent != gui::ControlEventType::Click)
    return;
  if (event.control == ScheduleCancelButton)
    CloseScheduleDialog();
  else if (event.control == ScheduleOkButton)
    ApplySchedule(window);
}
