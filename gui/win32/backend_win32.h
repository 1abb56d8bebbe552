// What the files of the Win32 backend of the window system share: the native parts of the windows
// and controls, the dialog-style handling of keys, and the modal state of boxes and
// dialogs. Only gui/win32/*_win32.cpp include it.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/registry.h"

namespace gui::win32 {

// A control. Where the window system has windows, `hwnd` is the native control and the values the
// user changes (a field's text, a check mark, the selected line) are read from it; on the
// invisible display (no windows can be made) the record alone holds them. Its window, id and kind
// are in the shared record.
struct Control final : detail::ControlRecord {
  using ControlRecord::ControlRecord;
  HWND hwnd = nullptr;
  std::string text;       // the full text (texts, buttons, frames; fields only without `hwnd`)
  std::string shownText;  // texts: as drawn, shortened where it does not fit
  std::string toolTip;
  bool enabled = true;
  bool checked = false;
  int progress = 0;
  std::vector<std::string> lines;
  int selectedLine = -1;
  int hoverLine = -1;       // list boxes: the line under the pointer, for its tool tip
  HBITMAP image = nullptr;  // images: premultiplied 32-bit picture
  int imageWidth = 0;
  int imageHeight = 0;

  ~Control() override;
};

// A window's native parts; its number, owner, cancel button and controls are in the shared record.
struct Window final : detail::WindowRecord {
  using WindowRecord::WindowRecord;
  HWND hwnd = nullptr;       // a top-level window; a message-only one on the invisible display
  HWND toolTips = nullptr;   // the tool-tip control of the window's controls
  HWND lastFocus = nullptr;  // the control that gets the focus when the window is activated
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;

  ~Window() override;
};

struct State {
  bool open = false;
  // No window can be shown (Wine without a display): windows are message-only, for their timers,
  // controls are records, boxes answer No and messages go to standard error.
  bool invisible = false;
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;     // the system's default GUI font, for every control
  HWND handOver = nullptr;  // message-only window that runs the tasks of other threads
  int modalDepth = 0;       // boxes and dialogs open on the GUI thread
};

State& S();
// The records of the shared registry, which holds only this backend's.
inline Window* FindWindow(int window) {
  return detail::FindWindowAs<Window>(window);
}
inline Control* FindControl(int window, int control) {
  return detail::FindControlAs<Control>(window, control);
}
inline Window& WindowOf(detail::WindowRecord& record) {
  return static_cast<Window&>(record);
}
inline Control& ControlOf(detail::ControlRecord& record) {
  return static_cast<Control&>(record);
}
// The window and control of a native control.
Window* WindowOfHandle(HWND hwnd);
Control* ControlOfHandle(Window& window, HWND hwnd);

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The window text of a native window, in UTF-8.
std::string WindowText(HWND hwnd);

using detail::PostControlEvent;

// ---- Controls (controls_win32.cpp) ----

// The window procedure's part for controls: WM_COMMAND, WM_NOTIFY (tool tips), WM_DRAWITEM
// (images). True when the message was handled, with its result in `result`.
bool HandleControlMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result);
// The tool tip shown while the pointer rests on the control (for a list box on `line`).
std::string ToolTipOf(const Control& control, int line);
// A list box's line as drawn: shortened at its end with "…" where it does not fit.
std::string ShownListLine(const Control& control, int line);
// True when the control has a tool that shows tips.
bool HasToolTip(const Window& window, const Control& control);
// A picture as a premultiplied 32-bit bitmap, rows from the top; nullptr when it is not valid.
HBITMAP PremultipliedBitmap(const RgbaImage& image);

// ---- Windows and the message loop (windows_win32.cpp) ----

// Delivers a message as the loop does: the keys a dialog handles (Tab, mnemonics, Enter, Escape)
// go to the window's dialog handling, everything else is translated and dispatched.
void DeliverMessage(MSG& message);
// The program's window that is in the foreground, or nullptr when another program's is.
HWND ForegroundWindow();

// ---- Boxes and dialogs (boxes_win32.cpp) ----

// While a box or dialog is open on the GUI thread, every window of the program is disabled; each
// gets back the state it had.
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  std::vector<std::pair<HWND, bool>> windows_;
};

// Closes the boxes of questions of other threads that are still open and waits for their threads.
void CloseQuestionBoxes();
// The box of a question of another thread that is on the screen, and the text the program gave
// it; nullptr while there is none.
HWND OpenQuestionBox(std::string* text = nullptr);

}  // namespace gui::win32
