// The schedule dialog: when the system's own scheduler runs the jobs of the job file in use
// unattended, opened by "Zeitplan…" over the configuration window, which it disables while open.
// It shows the schedule as the system holds it now (read back each time, never remembered), what
// the host's scheduler can do (catch up a missed run, start at logon, run while nobody is logged
// in) and says when the job list has changes not yet applied, which a scheduled run would not see.
// OK makes the system hold the chosen schedule; a failure is said in a box and the dialog stays.
#pragma once

#include <string>

#include "gui/gui.h"
#include "platform/schedule.h"
#include "sicharo_version.h"

// Control ids of the schedule dialog.
enum ScheduleControl : int {
  ScheduleOkButton = 1,
  ScheduleCancelButton = 2,
  ScheduleFileText = 3,
  ScheduleNowText = 4,
  ScheduleKindLabel = 5,
  ScheduleKindList = 6,
  ScheduleTimeLabel = 7,
  ScheduleTimeField = 8,
  ScheduleHoursLabel = 9,
  ScheduleHoursField = 10,
  ScheduleHowText = 11,
  ScheduleCatchUpText = 12,
  ScheduleLoggedOutText = 13,
  ScheduleAdviceText = 14,
  ScheduleUnappliedText = 15,
};

inline const std::string kScheduleTitle = std::string(kNameAndVersion) + " Zeitplan";

// How a schedule reads in the dialog, e.g. "täglich um 02:30".
std::string DescribeSchedule(const platform::Schedule& schedule);
// A time of day as typed, "H:MM" or "HH:MM"; false when it is none.
bool ReadTimeOfDay(const std::string& text, int32_t& hour, int32_t& minute);

struct ConfigWindow;

// Opens the dialog over the configuration window; without a scheduler lent to the window, a box
// says that none can be set here.
void OpenScheduleDialog(ConfigWindow& window);
void OnScheduleDialogEvent(ConfigWindow& window, const gui::Event& event);
// Closes the dialog without applying anything (also when the configuration window goes).
void CloseScheduleDialog();
