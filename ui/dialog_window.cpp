/*
 * Runs the life of a dialog over its owner: OpenDialog builds it hidden and disables the owner,
 * ShowDialog places and reveals it, and CloseDialog undoes both.
 */
#include "ui/dialog_window.h"

#include "ui/program_icon.h"

bool OpenDialog(const DialogSetup& setup, const std::vector<gui::ControlSetup>& controls) {
  gui::WindowSetup window;
  window.window = setup.window;
  window.title = setup.title;
  window.clientWidth = setup.clientWidth;
  window.clientHeight = setup.clientHeight;
  window.buttons = gui::TitleButtons::CloseOnly;
  window.owner = setup.owner;
  window.cancelControl = setup.cancelControl;
  if (!gui::OpenWindow(window))
    return false;
  // The owner is disabled only after the window exists, so a failed open leaves the owner usable.
  gui::SetWindowEnabled(setup.owner, false);
  gui::SetWindowIcon(setup.window, ProgramIcon());
  for (const gui::ControlSetup& control : controls)
    gui::AddControl(setup.window, control);
  return true;
}

void ShowDialog(const DialogSetup& setup, int focusControl) {
  gui::CentreWindowOver(setup.window, setup.owner);
  gui::ShowWindow(setup.window);
  gui::SetFocus(setup.window, focusControl);
  gui::ActivateWindow(setup.window);
}

void CloseDialog(int window, int owner) {
  // Closing a dialog that is not open changes nothing, so the owner's state is left alone.
  if (!gui::WindowExists(window))
    return;
  gui::SetWindowEnabled(owner, true);
  gui::DestroyWindow(window);
  gui::ActivateWindow(owner);
}
