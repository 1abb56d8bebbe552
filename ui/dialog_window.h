// A dialog over an owner window (the job options, the schedule, the preview): the owner takes no
// input while the dialog is open, Escape presses the dialog's cancel button, and closing it gives
// the owner back its input and its place in front.
#pragma once

#include <string>
#include <vector>

#include "gui/gui.h"

struct DialogSetup {
  int window = 0;
  std::string title;
  int clientWidth = 0;
  int clientHeight = 0;
  int owner = 0;
  int cancelControl = -1;  // the button that Escape presses
};

// Opens the dialog hidden, with the close box only, the program's icon and `controls`, and
// disables its owner; false when a window of that number exists already or cannot be made.
bool OpenDialog(const DialogSetup& setup, const std::vector<gui::ControlSetup>& controls);
// Centres the dialog over its owner, shows it, puts the focus on `focusControl` and brings it to
// the front.
void ShowDialog(const DialogSetup& setup, int focusControl);
// Closes the dialog `window` when it is open and gives `owner` its input and the front back.
void CloseDialog(int window, int owner);
