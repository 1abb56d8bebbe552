#include "app/main_loop.h"

#include <string>

#include "gui/gui.h"
#include "platform/process.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

namespace {

// A stop request from outside (a logout, kill, Ctrl+C) acts as the user's Exit answered with Yes:
// a running backup stops after its current entry and the program ends in its normal order. Nobody
// is left to answer the questions of the backup, so they count as No from now on.
void ApplyStopRequest(MainWindow& windows, int request, bool unattended) {
  ApplyExitRequest(windows);
  gui::StopAnsweringQuestions();
  // An unattended run says why it ends early (one write, after the request has taken effect).
  if (unattended) {
    const std::string notice =
        "sicharo: Signal " + std::to_string(request) + " erhalten, der Lauf wird abgebrochen.\n";
    platform::WriteStandardError(notice);
  }
}

}  // namespace

void RunMainLoop(MainWindow& windows, bool unattended) {
  const std::atomic<int32_t>& state = windows.runs.State();
  if (!gui::IsOpen())
    return;
  for (;;) {
    // Looked at before each wait: a request that came before the loop began woke nobody.
    if (const int request = platform::TakeStopRequest(); request != 0)
      ApplyStopRequest(windows, request, unattended);
    if (state.load() == Quit)
      break;
    const gui::Event event = gui::WaitForEvent();
    DispatchWindowEvent(windows, event);
    if (state.load() == Quit)
      break;
  }
  // Nobody answers boxes from now on: a thread still asking gets No instead of waiting forever.
  gui::StopAnsweringQuestions();
}
