// What the start-up sequence and the shutdown need of the window side.
#pragma once

#include <string>

#include "jobs/program_settings.h"

namespace gui {
struct Event;
}
struct ConfigWindow;
struct MainWindow;

// The windows by number.
inline constexpr int kMainWindow = 0;
inline constexpr int kConfigWindow = 1;
inline constexpr int kOptionsWindow = 2;   // the job options dialog over the configuration window
inline constexpr int kPreviewWindow = 3;   // what a run would do, over the main window
inline constexpr int kScheduleWindow = 4;  // the schedule dialog over the configuration window

// Opens the window system. `unattended` ("/s"): where no display can be opened, the program runs
// on an invisible offscreen display instead, where a question counts as No and an OK box is
// skipped. Returns false when no display can be opened at all.
bool OpenWindowSystem(int& argc, char** argv, bool unattended);

// The main window with its controls and its two timers; sets the board's JobCount. The run history
// at `historyPath` (none when empty), judged by `settings`, gives the status lines at start.
void BuildMainWindow(MainWindow& window, const std::string& historyPath = "",
                     const ProgramSettings& settings = {});
void HideMainWindow();

// Enables or disables the Start, Configuration and preview buttons together.
void SetRunButtonsEnabled(bool enabled);

// The configuration window over the main window (which it disables while open).
void OpenConfigWindow(ConfigWindow& window);

// Hands an event to the handler of its window; events of any other window are ignored.
void DispatchWindowEvent(MainWindow& windows, const gui::Event& event);

// Destroys the windows with their timers (the window system stays open).
void DestroyWindows();

// Releases windows, timers and images.
void CloseWindowSystem();
