// What the files of the Qt 6 backend of the window system share: the widgets of the windows and
// controls, the text and picture conversions, and the control kinds' widgets. Only
// gui/qt/*_qt.cpp include it.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/registry.h"

class QApplication;
class QMessageBox;
class QStyleOptionFrame;
class QStyleOptionGroupBox;

namespace gui::qt {

QString FromUtf8(const std::string& text);
std::string ToUtf8(const QString& text);
// Message-box texts use "\r" as the line break.
QString BoxText(const std::string& text);
// An empty image when `image` is not a valid picture.
QImage ToQImage(const RgbaImage& image);

// The fixed layout of the program's windows was made for a small dialog font: the host's default
// family at 8 points.
QFont WindowFont();

// Tool tips are shown as rich text when they look like markup: a path with "<" or "&" must come
// out as typed, on one line. The plain text stays in the widget's property kPlainToolTip.
QString ToolTipText(const QString& text);
extern const char kPlainToolTip[];
void SetPlainToolTip(QWidget* widget, const QString& text);

using detail::PostControlEvent;

// ---- The widgets of the control kinds (widgets_qt.cpp) ----

// A top-level window. The close box only reports the request; the window stays open. A disabled
// window takes no input, its close box included.
class WindowWidget final : public QWidget {
 public:
  explicit WindowWidget(int number) : number_(number) {}

 protected:
  // Escape, where no control took it, presses the window's cancel button.
  void keyPressEvent(QKeyEvent* event) override;
  // A window centred before its frame was known is centred again once the window manager has
  // framed it.
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A window without a minimise button is not minimised: where the window manager offers it anyway
  // (and would take the owner along with an owned window), the window comes back at once.
  void changeEvent(QEvent* event) override;

 private:
  int number_;
};

// One line of text. With `elideMiddle` a text wider than the control is shown shortened in the
// middle ("…"), and the full text is the tool tip; the control keeps its place and size.
class TextControl final : public QLabel {
 public:
  TextControl(bool elideMiddle, QWidget* parent);
  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowText();

  bool elideMiddle_;
  QString full_;
};

// A push button that Enter and Return press as well as the space bar, when it has the focus. With
// the focus it always draws its focus frame (the style's own draws it only after Tab was pressed),
// so that the user sees which button Enter presses.
class PushButtonControl final : public QPushButton {
 public:
  using QPushButton::QPushButton;
  bool ShowsFocusFrame() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void initStyleOption(QStyleOptionButton* option) const override;
};

// A list box whose arrow keys, with no line selected, select the first line (the view's own
// cursor would otherwise go on from the line it put its cursor on when it got the focus).
class ListControl final : public QListWidget {
 public:
  using QListWidget::QListWidget;
  // The line as the view draws it: shortened with "…" where it does not fit.
  QString ShownLine(int row) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A frame drawn with the host's frame and caption, the line running through the middle of the
// caption and broken where the caption stands, so that the whole height of the control lies within
// the line, as the fixed layout expects (the host's own group box puts the caption above the line).
class FrameControl final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

  static constexpr int kCaptionIndent = 8;  // from the frame's left edge to the caption
  static constexpr int kCaptionGap = 2;     // free line on either side of the caption

  // How far below the top of its rectangle the host's style draws the frame's line.
  int LineOffset(const QStyleOptionFrame& frame) const;
  // Where the caption stands: at the top, indented from the left edge.
  QRect CaptionRect(const QStyleOptionGroupBox& option) const;
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// An image that reports a single left click, and a double click separately (after its first
// click).
class ImageControl final : public QLabel {
 public:
  ImageControl(int window, int id, QWidget* parent) : QLabel(parent), window_(window), id_(id) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int window_;
  int id_;
};

// ---- Windows and controls (windows_qt.cpp) ----

// The widget of a control; the rest is in the shared record.
struct Control final : detail::ControlRecord {
  using ControlRecord::ControlRecord;
  QWidget* widget = nullptr;  // owned by the window's widget
};

// The window's widget and timers; the rest is in the shared record.
struct Window final : detail::WindowRecord {
  using WindowRecord::WindowRecord;
  bool hasIcon = false;
  // Set while the window was centred without knowing its own frame: kCentreOnScreen or the number
  // of the window it is centred over; kNotCentring otherwise.
  int centring = -2;
  std::unique_ptr<WindowWidget> widget;
  std::map<int, std::unique_ptr<QTimer>> timers;

  ~Window() override {
    timers.clear();
    widget.reset();
  }
};

struct State {
  // The toolkit sees only the program's name: the command line's other items are ours alone, and
  // one that the toolkit would act on ("-platform", "-style", ...) is ignored like any other.
  std::string programName;
  int toolkitArgc = 1;
  char* toolkitArgv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app;        // declared after its arguments, destroyed before them
  std::unique_ptr<QTranslator> translator;  // the toolkit's own texts (Yes, No, Cancel) in German
  bool offscreen = false;
  bool boxesOnOffscreen = false;  // the test probe shows the boxes of questions offscreen too
};

State& S();
// The records of the shared registry, which holds only this backend's.
inline Window* FindWindow(int window) {
  return detail::FindWindowAs<Window>(window);
}
inline Control* FindControl(int window, int control) {
  return detail::FindControlAs<Control>(window, control);
}
inline Control& ControlOf(detail::ControlRecord& record) {
  return static_cast<Control&>(record);
}

template <typename T>
T* ControlAs(int window, int control) {
  Control* c = FindControl(window, control);
  return c == nullptr ? nullptr : dynamic_cast<T*>(c->widget);
}

// A window centred before its frame was known is centred again once it is framed.
void CentreAgainOnceFramed(int window);

// ---- Boxes and dialogs (boxes_qt.cpp) ----

// The owner of a box: the program's window in the foreground, or none.
QWidget* ForegroundWindow();
// True when a modal box or dialog keeps the user away from this window.
bool BlockedByModal(QWidget* widget);
// Destroys the boxes of questions of other threads that are still open.
void DestroyQuestionBoxes();
// The box of a question of another thread that is open, or nullptr.
QMessageBox* OpenQuestionBox();

// ---- The toolkit's own messages (messages_qt.cpp) ----

// Before the toolkit starts: holds its messages until EndHoldingQtMessages decides.
void HoldQtMessages();
// Drops the held messages and from now on every further one (up to RestoreQtMessages), or,
// without `drop`, prints the held ones and lets the toolkit print as usual again.
void EndHoldingQtMessages(bool drop);
// At the close of the window system: the toolkit prints as usual again.
void RestoreQtMessages();

}  // namespace gui::qt
