// The program's windows and their controls by number, shared by every backend: which windows
// exist, who owns each, its cancel button, its controls in the order they were added, and each
// control's kind. A backend derives its own records from these and keeps in them only what its
// toolkit needs (the native window, the widget). Only the window system's own files include it.
// Everything here runs on the GUI thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "gui/gui.h"

namespace gui::detail {

struct ControlRecord {
  ControlRecord(int window, const ControlSetup& setup)
      : window(window), id(setup.id), kind(setup.kind), elideMiddle(setup.elideMiddle) {}
  ControlRecord(const ControlRecord&) = delete;
  ControlRecord& operator=(const ControlRecord&) = delete;
  virtual ~ControlRecord() = default;

  int window = 0;
  int id = 0;
  ControlKind kind = ControlKind::LeftText;
  bool elideMiddle = false;
};

struct WindowRecord {
  explicit WindowRecord(const WindowSetup& setup)
      : number(setup.window), owner(setup.owner), cancelControl(setup.cancelControl) {}
  WindowRecord(const WindowRecord&) = delete;
  WindowRecord& operator=(const WindowRecord&) = delete;
  // The backend's record takes its native window down in its own destructor, before the records
  // of its controls go.
  virtual ~WindowRecord() = default;

  int number = 0;
  int owner = -1;
  int cancelControl = -1;
  std::vector<int> order;  // control ids in the order they were added
  std::map<int, std::unique_ptr<ControlRecord>> controls;
};

// False when a window with that number exists already.
bool WindowNumberFree(int window);
// Registers a window whose number is free.
void AddWindowRecord(std::unique_ptr<WindowRecord> record);
WindowRecord* FindWindowRecord(int window);
// Every window, by number.
std::vector<WindowRecord*> WindowRecords();

// False when the window does not exist or has a control with that id.
bool ControlIdFree(int window, int control);
// Registers a control whose id is free in its window, as the window's last in the Tab order.
void AddControlRecord(std::unique_ptr<ControlRecord> record);
ControlRecord* FindControlRecord(int window, int control);

// The record of a window or control as the backend made it: every record in the registry is of
// the one backend's own types.
template <typename W>
W* FindWindowAs(int window) {
  return static_cast<W*>(FindWindowRecord(window));
}
template <typename C>
C* FindControlAs(int window, int control) {
  return static_cast<C*>(FindControlRecord(window, control));
}

// Removes every window with its controls, and the events still waiting for them. A record is
// taken out of the registry before it is destroyed: what its native window reports while it goes
// finds it no longer.
void RemoveAllWindows();

}  // namespace gui::detail
