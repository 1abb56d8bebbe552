#include "app/main_loop.h"

#include "app/run_state.h"
#include "platform/gui.h"
#include "ui/windows.h"

void RunMainLoop() {
  if (!platform::gui::IsOpen())
    return;
  for (;;) {
    const platform::gui::Event event = platform::gui::WaitForEvent();
    DispatchWindowEvent(event);
    if (RunState.load() == Quit)
      break;
  }
  // Nobody answers boxes from now on: a thread still asking gets No instead of waiting forever.
  platform::gui::StopAnsweringQuestions();
}
