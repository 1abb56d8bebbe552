// The test probe of the window system: answers boxes and dialogs in place of the user, reads the
// state of windows and controls, and gives input as the user would. Only the tests link it; every
// backend of gui/gui.h implements it for its own tests. Everything here runs on the GUI thread
// but WaitingQuestionCount and AnswerWaitingQuestions, which any thread may call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/gui.h"

namespace gui {

enum class Answer { Yes, No, Later };

// Answers boxes and dialogs in place of the user, on the GUI thread, while installed. Each call
// is what the user would have seen.
class Responder {
 public:
  virtual ~Responder() = default;
  // Later keeps a question of another thread waiting until AnswerWaitingQuestions; on the GUI
  // thread Later counts as No.
  virtual Answer AnswerQuestion(const std::string& title, const std::string& text,
                                const QuestionLook& look) = 0;
  virtual void AcknowledgeMessage(const std::string& title, const std::string& text) = 0;
  // nullopt cancels the dialog.
  virtual std::optional<std::string> AnswerFolderDialog(const std::string& title) = 0;
  virtual std::optional<std::string> AnswerSaveFileDialog(
      const std::string& title, const std::string& fileName,
      const std::vector<std::string>& filters) = 0;
  // A file handed to the desktop's program for its type, which the user would then see; false
  // stands for a desktop that could not open it.
  virtual bool OpenWithDesktop(const std::string& path) = 0;
};

// Installs `responder` (not owned); nullptr removes it.
void SetResponder(Responder* responder);
// Questions of other threads that are waiting for an answer.
int WaitingQuestionCount();
// Answers every waiting question; returns how many there were.
int AnswerWaitingQuestions(bool yes);

// ---- The toolkit's own boxes, with nobody standing in for the user ----
// The box of a question of another thread, as the toolkit shows it while the loop runs.
struct BoxState {
  std::string title;
  std::string text;                  // as the program gave it, "\r" for a line break
  std::vector<std::string> buttons;  // captions, in the order shown
  std::string defaultButton;         // the caption of the button Enter presses; empty for none
  BoxIcon icon = BoxIcon::None;
};
// Lets the toolkit's boxes of other threads' questions appear on the invisible offscreen display
// too, to be read and answered through the two calls below (Qt). Where no window can be made at
// all (Win32 without a display) nothing appears.
void ShowBoxesOnInvisibleDisplay(bool show);
// The open box of a question of another thread; nullopt while there is none.
std::optional<BoxState> QueryOpenBox();

struct ControlState {
  ControlKind kind = ControlKind::LeftText;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string text;
  std::string shownText;  // the text as drawn: shortened where it does not fit
  std::string toolTip;
  bool enabled = false;  // takes input: the control and its window are enabled
  bool visible = false;
  bool checked = false;
  bool takesFocus = false;       // reachable with Tab
  bool showsFocusFrame = false;  // a push button with the focus that draws its frame
  int progress = 0;
  int progressMinimum = 0;
  int progressMaximum = 0;
  bool progressTextVisible = false;
  bool hasImage = false;
  std::vector<std::string> lines;
  std::vector<std::string> shownLines;  // as drawn: a line that does not fit ends in "…"
  int selectedLine = -1;
  // The caption as drawn: its size in the control's font (the "&" of a mnemonic not counted) and
  // the room the control's style gives it. For a frame the room is the part of the caption's
  // place that lies within the frame. All zero for controls without a caption.
  int captionWidth = 0;
  int captionHeight = 0;
  int captionRoomWidth = 0;
  int captionRoomHeight = 0;
  // The size of the font the control draws its text with.
  double fontPointSize = 0;
};

struct WindowState {
  std::string title;
  int clientWidth = 0;
  int clientHeight = 0;
  int x = 0;  // outer rectangle on the screen
  int y = 0;
  int outerWidth = 0;
  int outerHeight = 0;
  bool visible = false;
  bool minimised = false;
  bool enabled = false;
  bool fixedSize = false;
  bool closeButton = false;
  bool minimiseButton = false;
  bool maximiseButton = false;
  bool hasIcon = false;
  int owner = -1;
  // An owned window that the window system keeps above its owner.
  bool keptAboveOwner = false;
};

std::optional<WindowState> QueryWindow(int window);
std::optional<ControlState> QueryControl(int window, int control);
// The window's control ids in the order they were added.
std::vector<int> ControlIds(int window);
// The ids of the enabled controls that Tab visits, in the order it visits them.
std::vector<int> TabOrder(int window);
// The control that has (or gets, when the window is activated) the keyboard focus; -1 for none.
int FocusedControl(int window);
// The tool tip that appears while the pointer rests on the control, for a list box on its line
// `line`; empty when none appears.
std::string ToolTipUnderPointer(int window, int control, int line = -1);
// How many lines of text that tip takes on the screen; 0 when none appears.
int ToolTipLinesUnderPointer(int window, int control, int line = -1);

// Input as the user would give it; a disabled control or window ignores it.
bool ClickControl(int window, int control);               // press and release the left mouse button
bool DoubleClickControl(int window, int control);         // on a list box: its selected line
bool SelectListLine(int window, int control, int index);  // a mouse click on the line
enum class Key { Up, Down, Enter, Escape };
bool PressKey(int window, int control, Key key);  // gives the control the focus, then the key
bool TypeText(int window, int control, const std::string& text);  // replaces a field's text
bool RequestClose(int window);                                    // the close box
// The window manager's minimise (a title bar's button, its menu or its keys), also for a window
// that shows no minimise button.
bool RequestMinimise(int window);
// The key on the open box of a question of another thread, as the user presses it there.
bool PressKeyInBox(Key key);

}  // namespace gui
