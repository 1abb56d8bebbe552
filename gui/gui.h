// The window system as the program's windows see it: top-level windows and their controls by
// number, control events, close requests and timers through one blocking wait, modal message
// boxes, the folder dialog and the save-file dialog. Everything here runs on the thread that
// opened the window system (the GUI thread), except the message-box handlers it installs, which
// any thread may call. What the tests use to look into the windows and to act as the user is in
// gui/probe.h.
//
// Texts are UTF-8. In message-box texts "\r" is a line break.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace gui {

// How a question looks, as the code that asks through platform/message_box.h gives it.
using platform::BoxIcon;
using platform::DefaultButton;
using platform::QuestionLook;

// ---- Opening and closing ----------------------------------------------------------------------

// Opens the window system. Where no display can be opened, `allowOffscreen` runs the program on
// an invisible offscreen display instead; without it the call fails. An offscreen display that
// the environment asks for explicitly (QT_QPA_PLATFORM) is always accepted. On the offscreen
// display the toolkit's own debug, info and warning chatter is not printed (an unattended run
// prints nothing unless something fails); its critical and fatal messages still are. On a real
// display, and when the call fails, everything is printed as usual. On Windows no display can be
// opened where no window can be made (Wine without an X display); the invisible display keeps the
// windows' timers and their controls as records.
//
// The program's windows and their controls use the host's default font family at 8 points (on
// Windows the system's default GUI font), the size their fixed layout was made for; boxes and
// dialogs keep the host's own font.
bool Open(int& argc, char** argv, bool allowOffscreen);
bool IsOpen();
// True where the host's default font at 8 points runs wider than the dialog font the fixed layouts
// of the windows were made for (the common Linux desktop fonts): the windows then give the controls
// with the longest captions more room. False on Windows, whose dialog font they were made for.
bool CaptionsNeedExtraRoom();
// Answers every question that is still waiting with No, destroys all windows, and closes the
// window system.
void Close();

// ---- Images ----------------------------------------------------------------------------------

// A picture of width x height pixels, 4 bytes each (R, G, B, alpha; alpha not premultiplied),
// rows from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// ---- Windows ---------------------------------------------------------------------------------

enum class TitleButtons {
  CloseAndMinimise,  // system menu with close box, and a minimise button
  // System menu with close box only; never minimised, not even by a window manager that offers it.
  CloseOnly,
};

struct WindowSetup {
  int window = 0;  // the window's number
  std::string title;
  int clientWidth = 0;  // fixed size of the client area
  int clientHeight = 0;
  TitleButtons buttons = TitleButtons::CloseAndMinimise;
  int owner = -1;          // number of the owning window, -1 for none
  int cancelControl = -1;  // the push button that Escape presses in this window, -1 for none
};

// Creates the window hidden; false when a window with that number exists already.
bool OpenWindow(const WindowSetup& setup);
// Destroys the window with its controls and timers. Pending events of it are dropped.
void DestroyWindow(int window);
bool WindowExists(int window);
void ShowWindow(int window);
void HideWindow(int window);
// A disabled window and its controls take no input.
void SetWindowEnabled(int window, bool enabled);
// Brings the window to the front and gives it the keyboard focus.
void ActivateWindow(int window);
// Places the window's outer rectangle in the middle of the primary screen.
void CentreWindowOnScreen(int window);
// Places the window's outer rectangle in the middle of the other window's outer rectangle; a
// negative left or top screen coordinate becomes 0.
void CentreWindowOver(int window, int other);
// The icon of the title bar and the task bar, one picture per size.
void SetWindowIcon(int window, const std::vector<RgbaImage>& sizes);

// ---- Controls --------------------------------------------------------------------------------

enum class ControlKind {
  LeftText,     // one line of text, left-aligned
  CentredText,  // one line of text, centred
  Frame,        // a frame with a caption
  PushButton,   // "&" in the caption marks the underlined letter; Enter presses the focused one
  CheckBox,
  TextField,    // one line, scrolls sideways while typing
  ListBox,      // single selection, lines in insertion order, vertical scroll bar when needed
  ProgressBar,  // range 0 to 10000, no text
  Image,        // shows an RgbaImage over the window background, reports clicks
};

struct ControlSetup {
  int id = 0;
  ControlKind kind = ControlKind::LeftText;
  int x = 0;  // position and size within the client area, in pixels
  int y = 0;
  int width = 0;
  int height = 0;
  std::string text;  // caption or initial text; unused for list boxes, progress bars and images
  // Texts only: a text that does not fit is shortened in the middle with "…", so that its start
  // and its end (a folder and a file name) stay visible, and the full text becomes the tool tip.
  bool elideMiddle = false;
};

// Adds a control; controls take the keyboard focus (Tab) in the order in which they are added.
// False when the window does not exist or the id is taken.
bool AddControl(int window, const ControlSetup& setup);

// The full text, also where the control shows it shortened.
void SetControlText(int window, int control, const std::string& text);
std::string ControlText(int window, int control);
void SetControlEnabled(int window, int control, bool enabled);
// Gives the control the keyboard focus within its window.
void SetFocus(int window, int control);
// A tool tip shows its text as given, on one line (a long path is never wrapped).
void SetToolTip(int window, int control, const std::string& text);
void SetChecked(int window, int control, bool checked);
bool IsChecked(int window, int control);
void SetProgress(int window, int control, int position);
void SetImage(int window, int control, const RgbaImage& image);

// List boxes. Changing the lines from the program reports no event. A line too long for the box is
// shown shortened at its end with "…"; each line is also the tool tip shown while the pointer
// rests on it. With no line selected, Down and Up select the first.
void AddListLine(int window, int control, const std::string& line);
void RemoveListLine(int window, int control, int index);
// Replaces the text of line `index`; the selection stays as it is.
void SetListLine(int window, int control, int index, const std::string& line);
void ClearListSelection(int window, int control);
// Selects line `index` and shows it (no event); an index out of range does nothing.
void SetListSelection(int window, int control, int index);
// Index of the selected line, or -1 when none is selected.
int SelectedListLine(int window, int control);

// ---- Events ----------------------------------------------------------------------------------

enum class EventType {
  CloseRequest,  // the close box, Alt+F4 or the system menu's Close; the window stays open
  Control,       // something happened to a control
  Timer,         // a window timer ticked
};

enum class ControlEventType {
  Click,            // a button was pressed, an image clicked once
  SelectionChange,  // the user selected another line of a list box
  DoubleClick,      // an image or a list line was double-clicked (after its first click)
};

struct Event {
  int window = -1;
  EventType type = EventType::CloseRequest;
  int control = -1;  // for Control
  ControlEventType controlEvent = ControlEventType::Click;
  int timer = -1;  // for Timer
};

// Starts (or restarts) timer number `timer` of the window; it ticks every `periodMs` until the
// window is destroyed. A tick that is still waiting to be handled is not queued a second time.
void StartTimer(int window, int timer, int periodMs);

// Waits, without using the processor, for the next event of any window and returns it.
Event WaitForEvent();
// As WaitForEvent, for at most `timeoutMs` milliseconds; false when nothing came.
bool WaitForEvent(Event& event, int timeoutMs);

// Any thread: makes the GUI thread's wait return soon with a wake-up, an event of no window
// (window -1, a Timer event with timer -1) that every window handler ignores; it only gives the
// loop the chance to look at the program's state. Several wake-ups that are still waiting count as
// one. While the window system is open, the end of every thread started by platform::StartThread
// sends one, so a loop that waits for a thread's end sees it at once.
void WakeUp();

// ---- Message boxes and dialogs ---------------------------------------------------------------
// All are modal over the program's windows: while one is open, the windows take no input.

// A box with the buttons Yes and No, `look`'s default button (the one Enter presses) and icon;
// true for Yes. On the invisible display nobody can see it: the answer is No.
bool AskYesNo(const std::string& title, const std::string& text, const QuestionLook& look = {});
// A box with one OK button and no icon. On the invisible display the text goes to standard error.
void ShowMessage(const std::string& title, const std::string& text);

struct DialogAnswer {
  bool chosen = false;  // false: the user cancelled
  std::string path;     // the chosen folder or file; empty for a place without a file-system path
};

// The folder dialog, with a text box in which the user may type the folder. The path comes as
// chosen, without a separator added.
DialogAnswer ChooseFolder(const std::string& title);
// The save-file dialog: `fileName` proposed, starting in the dialog's own default folder, with
// `filters` ("Description (*.ext)") of which the first is preselected. The folder of the file
// must exist; there is no question when the file exists, no extension is added, and the
// program's current directory stays as it was.
DialogAnswer ChooseSaveFile(const std::string& title, const std::string& fileName,
                            const std::vector<std::string>& filters);

// Opens the file at `path` (UTF-8, the host's separators) with the program the desktop uses for
// its type, without waiting for it. False when the desktop could not open it; on the invisible
// display, where nobody could see it, nothing is opened and the answer is false.
bool OpenWithDesktop(const std::string& path);

// Routes platform::AskYesNo and platform::ShowMessage to the boxes above. Called from another
// thread, a box is shown on the GUI thread and only the calling thread waits for it; the windows
// keep running meanwhile. Close() removes the handlers again.
void InstallMessageBoxHandlers();
// From now on questions asked by other threads are answered No at once, and those still waiting
// get No (used when the event loop has ended, so that no thread waits for a box nobody shows).
void StopAnsweringQuestions();
// Questions of other threads are shown again (after StopAnsweringQuestions).
void AcceptQuestions();

}  // namespace gui
