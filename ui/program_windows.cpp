/*
 * Opens and closes the window system and routes each event by its window number to that window's
 * handler. The main and preview windows get the whole MainWindow, while the configuration, options
 * and schedule windows get only its config part.
 */
#include "ui/program_windows.h"

#include "gui/gui.h"
#include "ui/config_window.h"
#include "ui/job_options_dialog.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui/schedule_dialog.h"

bool OpenWindowSystem(int& argc, char** argv, bool unattended) {
  if (!gui::Open(argc, argv, unattended))
    return false;
  // The message box handlers are installed only when a display was opened.
  gui::InstallMessageBoxHandlers();
  return true;
}

void DispatchWindowEvent(MainWindow& windows, const gui::Event& event) {
  if (event.window == kMainWindow)
    OnMainWindowEvent(windows, event);
  else if (event.window == kConfigWindow)
    OnConfigWindowEvent(windows.config, event);
  else if (event.window == kOptionsWindow)
    OnJobOptionsDialogEvent(windows.config, event);
  else if (event.window == kScheduleWindow)
    OnScheduleDialogEvent(windows.config, event);
  else if (event.window == kPreviewWindow)
    OnPreviewWindowEvent(windows, event);
}

// The dialogs go before the windows they sit over, and the main window goes last.
void DestroyWindows() {
  gui::DestroyWindow(kPreviewWindow);
  gui::DestroyWindow(kScheduleWindow);
  gui::DestroyWindow(kOptionsWindow);
  gui::DestroyWindow(kConfigWindow);
  gui::DestroyWindow(kMainWindow);
}

void CloseWindowSystem() {
  DestroyWindows();
  gui::Close();
}
