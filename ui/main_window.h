// The main window: the running job, its source and destination, two status lines and a progress
// bar; buttons to start the backup, open the configuration, end the program and look at what a
// run would do (the preview); a logo that opens the information box.
#pragma once

#include <span>
#include <string>

#include "engine/run_controller.h"
#include "engine/status_board.h"
#include "gui/gui.h"
#include "jobs/job.h"
#include "jobs/program_settings.h"
#include "sicharo_version.h"
#include "ui/config_window.h"
#include "ui/preview_window.h"
#include "ui/run_history_view.h"

// Control ids of the main window.
enum MainControl : int {
  StartButton = 0,
  ExitButton = 1,
  ConfigButton = 2,
  PreviewButton = 3,
  ProgressBar = 16,
  JobText = 20,
  SourceText = 21,
  DestinationText = 22,
  StatusLine1Text = 23,
  StatusLine2Text = 24,
  LogoImage = 28,
};

// Timer numbers of the main window.
enum MainTimer : int {
  WorkerWatchTimer = 0,  // every 500 ms: has the worker ended?
  DisplayTimer = 1,      // every 200 ms: show what changed on the status board
};

inline constexpr const char* kProgramTitle = kNameAndVersion;

class JobStore;

// What the windows work on: the program's job store and job list, which the app owns and lends to
// the windows for the program's life, and the configuration window that the main window opens.
struct MainWindow {
  MainWindow(JobStore& store, JobList& jobs, RunController& runs)
      : store(store), jobs(jobs), runs(runs) {}

  JobStore& store;
  JobList& jobs;
  // The program's backup runs: the run state, the worker, the status board shown here.
  RunController& runs;
  // The run history as last read, for the status lines at start and the configuration window.
  WindowHistory history;
  ConfigWindow config{store, jobs, runs.Board(), history, {}, {}, {}, nullptr};
  // What the preview window shows.
  PreviewWindow preview;
  // What the window shows now, as last copied from the status board.
  StatusSnapshot shown;
};

// The status lines of the idle window at start, from the run history: the last run and the jobs
// without a recent clean run. Written to the status board, which a run then overwrites.
void ShowHistoryAtStart(MainWindow& window);

// BuildMainWindow with the given PNG bytes as the logo instead of the embedded one. When they do
// not decode, the window has no logo and no way to the information box.
void BuildMainWindowWithLogo(MainWindow& window, std::span<const unsigned char> logoPng);

void OnMainWindowEvent(MainWindow& window, const gui::Event& event);
void OnMainWindowControl(MainWindow& window, int control, gui::ControlEventType type);
void OnMainWindowTimer(MainWindow& window, int timer);

// The Start button: disables the run buttons and starts a backup run of the job list.
void StartBackup(MainWindow& window);
// The preview button: disables the run buttons, starts a preview of the job list on the worker
// thread and opens the preview window, which shows what it found once the worker has ended.
void StartPreview(MainWindow& window);

// The close box and the Exit button: ends the program when no backup runs, otherwise asks
// whether to cancel it.
void RequestExit(MainWindow& window);
// What a confirmed exit request does, without asking: ends the program when no backup runs,
// otherwise asks the backup to stop (the program ends once it has).
void ApplyExitRequest(MainWindow& window);

// Timer 0: ends a cancelled run's program, and gives the buttons back when the worker has ended;
// a preview's findings go to its window.
void WatchWorker(MainWindow& window);
// Timer 1: updates the controls whose values differ from what was shown last.
void RefreshDisplay(MainWindow& window);

void ShowInfoBox();
// The information box's text, its lines ended by "\r".
std::string InfoBoxText();
