// The configuration window: edits a working copy of the job list. Add appends a job made from the
// input fields, Change puts them into the selected job, Remove deletes the selected one, selecting
// a line shows its job in the fields; Apply saves the copy through the job store and makes it the
// job list, Cancel and the close box throw it away. Fields edited but neither added nor changed
// are dropped only after a question. The options of a job that the window has no room for are
// edited in the job options dialog ("Optionen…") and belong to the fields like the check boxes.
// Below the properties, the selected job's last run, its result and its last clean run from the
// run history, and a button that opens the report of its last run with the desktop's program.
// "Zeitplan…" opens the schedule dialog of the job file in use.
#pragma once

#include <string>

#include "engine/status_board.h"
#include "gui/gui.h"
#include "jobs/job.h"
#include "platform/schedule.h"
#include "sicharo_version.h"
#include "ui/job_options_dialog.h"
#include "ui/run_history_view.h"

// Control ids of the configuration window.
enum ConfigControl : int {
  CancelButton = 3,
  ApplyButton = 4,
  AddButton = 5,
  RemoveButton = 6,
  SourceBrowseButton = 7,
  DestinationBrowseButton = 8,
  ReportBrowseButton = 9,
  RecursiveCheck = 10,
  AppendCheck = 11,
  WaitCheck = 12,
  JobsFrame = 13,
  PropertiesFrame = 14,
  JobListBox = 15,
  SourceField = 17,
  DestinationField = 18,
  ReportField = 19,
  SourceLabel = 25,
  DestinationLabel = 26,
  ReportLabel = 27,
  ChangeButton = 29,
  OptionsButton = 30,
  LastRunText = 31,
  RunResultText = 32,
  LastCleanRunText = 33,
  ReportButton = 34,
  ScheduleButton = 35,
};

inline const std::string kConfigTitle = std::string(kNameAndVersion) + " Konfiguration";

class JobStore;

// What the configuration window works on: the program's job store and job list, which the app
// owns and lends to the windows for the program's life, and the window's own working copy.
struct ConfigWindow {
  JobStore& store;
  JobList& jobs;
  StatusBoard& board;  // shows the count of jobs while no run is under way
  // The run history, read again when the window opens: the selected job's last runs and report.
  WindowHistory& history;
  // The window's private copy of the job list: line i of the list box shows job i. Kept until
  // the next opening of the window rebuilds it.
  JobList WorkingJobList;
  // What the input fields held when they last showed a job, were emptied or were taken into the
  // list by Add or Change; fields that differ from it hold edits that would be lost.
  Job FieldsTaken;
  // The options that go with the fields: shown and edited by the job options dialog, set by
  // showing a job in the fields, taken into a job by Add and Change.
  JobOptions Options;
  // The system's scheduler, lent by the app for the program's life (tests lend a stand-in); none
  // where the host has none. The schedule dialog reads and sets the job file's schedule through it.
  platform::Scheduler* scheduler = nullptr;
};

void OnConfigWindowEvent(ConfigWindow& window, const gui::Event& event);
void OnConfigWindowControl(ConfigWindow& window, int control, gui::ControlEventType type);

// The common end of Apply, Cancel and the close box: publishes the job count, enables the main
// window again and closes this one.
void CloseConfigWindow(const ConfigWindow& window);

// The line of a job in the list box: its source, " > ", its destination.
std::string JobLine(const Job& job);
