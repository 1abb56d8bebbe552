// The test probe on Qt 6: the state of windows and controls as the user sees them, and input as
// the user would give it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/probe.h"
#include "gui/qt/backend_qt.h"

namespace gui {

using namespace qt;

// Returns nothing for an unknown window. The client size is the widget's own size, while position
// and outer size come from frameGeometry, which takes in the frame the window manager drew around
// it.
std::optional<WindowState> QueryWindow(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return std::nullopt;
  QWidget* widget = w->widget.get();
  WindowState state;
  state.title = ToUtf8(widget->windowTitle());
  state.clientWidth = widget->width();
  state.clientHeight = widget->height();
  const QRect outer = widget->frameGeometry();
  state.x = outer.x();
  state.y = outer.y();
  state.outerWidth = outer.width();
  state.outerHeight = outer.height();
  state.visible = widget->isVisible();
  state.minimised = widget->isMinimized();
  state.enabled = widget->isEnabled();
  // A window counts as fixed in size only when its minimum and maximum sizes are equal, for
  // example both 400×300.
  state.fixedSize = widget->minimumSize() == widget->maximumSize();
  const Qt::WindowFlags flags = widget->windowFlags();
  state.closeButton = flags.testFlag(Qt::WindowCloseButtonHint);
  state.minimiseButton = flags.testFlag(Qt::WindowMinimizeButtonHint);
  state.maximiseButton = flags.testFlag(Qt::WindowMaximizeButtonHint);
  state.hasIcon = w->hasIcon;
  state.owner = w->owner;
  // keptAboveOwner is worked out only for a window whose owner is found. It is true only for a
  // Dialog-type widget whose native window has the owner's native window as its transient parent.
  // Before the native window exists, the handle is nullptr and the answer is false.
  if (Window* owner = FindWindow(w->owner)) {
    const QWindow* handle = widget->windowHandle();
    state.keptAboveOwner = widget->windowType() == Qt::Dialog && handle != nullptr &&
                           handle->transientParent() == owner->widget->windowHandle();
  }
  return state;
}

namespace {

// The caption's size in the control's font and the room the control's style draws it in.
void MeasureCaption(QWidget* widget, ControlState& state) {
  const QFontMetrics metrics = widget->fontMetrics();
  // An empty caption leaves the state's caption fields as they were, so a control without a
  // caption reports no sizes.
  auto measure = [&](const QString& caption, int flags, const QRect& room) {
    if (caption.isEmpty())
      return;
    const QSize size = metrics.size(Qt::TextSingleLine | flags, caption);
    state.captionWidth = size.width();
    state.captionHeight = size.height();
    state.captionRoomWidth = room.width();
    state.captionRoomHeight = room.height();
  };
  QStyle* style = widget->style();
  // QLabel is tested first, so TextControl and ImageControl end here. A label that shows a picture
  // has no caption measured.
  if (auto* label = dynamic_cast<QLabel*>(widget)) {
    if (label->pixmap().isNull())
      measure(label->text(), 0, label->contentsRect());
  } else if (auto* button = dynamic_cast<QPushButton*>(widget)) {
    // The option is built as the button paints itself, with the default and auto-default features,
    // because the style's margins and contents rectangle depend on them.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault())
      option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
      option.features |= QStyleOptionButton::DefaultButton;
    // The room the host leaves for a caption: its usual margin between the caption and the
    // button's edges, as in the size it gives a button for its caption.
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The margin is split between the two sides, the odd pixel going to the right. With margin 7,
    // that leaves 3 on the left and 4 on the right. The top and bottom come from the style's
    // contents rectangle.
    QRect room = button->rect().adjusted(margin / 2, 0, -(margin - margin / 2), 0);
    room.setTop(contents.top());
    room.setBottom(contents.bottom());
    measure(button->text(), Qt::TextShowMnemonic, room);
  } else if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    // The room for a check box's caption is the style's contents rectangle beside the indicator.
    measure(box->text(), Qt::TextShowMnemonic,
            style->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
  } else if (auto* frame = dynamic_cast<FrameControl*>(widget)) {
    // From where the caption starts to the frame's right edge, within the frame.
    const QRect label = frame->CaptionRect();
    // For example, with a caption starting at x = 8 in a frame 200 wide, the room is 192 wide and
    // as high as the caption, clipped to the frame.
    const QRect room =
        QRect(label.left(), label.top(), frame->width() - label.left(), label.height())
            .intersected(frame->rect());
    measure(frame->title(), Qt::TextShowMnemonic, room);
  }
}

}  // namespace

// Returns nothing for an unknown control. text is the shared record's text. shownText is what a
// label actually draws, which may be shortened in the middle; for other controls it equals text.
std::optional<ControlState> QueryControl(int window, int control) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return std::nullopt;
  QWidget* widget = c->widget;
  ControlState state;
  state.kind = c->kind;
  state.x = widget->x();
  state.y = widget->y();
  state.width = widget->width();
  state.height = widget->height();
  state.text = ControlText(window, control);
  auto* label = dynamic_cast<QLabel*>(widget);
  state.shownText = label != nullptr ? ToUtf8(label->text()) : state.text;
  state.toolTip = ToUtf8(widget->property(kPlainToolTip).toString());
  // Measured against the window's widget, so a control in a hidden or disabled window still
  // reports its own state.
  state.enabled = widget->isEnabledTo(w->widget.get());
  state.visible = widget->isVisibleTo(w->widget.get());
  // Only the Tab bit counts: TabFocus and StrongFocus take the focus, ClickFocus alone does not.
  state.takesFocus = (widget->focusPolicy() & Qt::TabFocus) != 0;
  if (auto* button = dynamic_cast<PushButtonControl*>(widget))
    state.showsFocusFrame = button->ShowsFocusFrame();
  if (auto* box = dynamic_cast<QCheckBox*>(widget))
    state.checked = box->isChecked();
  if (auto* bar = dynamic_cast<QProgressBar*>(widget)) {
    state.progress = bar->value();
    state.progressMinimum = bar->minimum();
    state.progressMaximum = bar->maximum();
    state.progressTextVisible = bar->isTextVisible();
  }
  if (auto* image = dynamic_cast<ImageControl*>(widget))
    state.hasImage = !image->pixmap().isNull();
  if (auto* list = dynamic_cast<QListWidget*>(widget)) {
    for (int i = 0; i < list->count(); ++i)
      state.lines.push_back(ToUtf8(list->item(i)->text()));
    // shownLines are filled only for ListControl, whose ShownLine gives the shortened line the
    // view draws. lines hold the full texts.
    if (auto* ours = dynamic_cast<ListControl*>(list)) {
      for (int i = 0; i < list->count(); ++i)
        state.shownLines.push_back(ToUtf8(ours->ShownLine(i)));
    }
    state.selectedLine = SelectedListLine(window, control);
  }
  MeasureCaption(widget, state);
  state.fontPointSize = widget->font().pointSizeF();
  return state;
}

// Walks the focus chain once around from the window's widget. It keeps only widgets that are
// controls, take Tab focus and are enabled, so a disabled window yields an empty list.
std::vector<int> TabOrder(int window) {
  Window* w = FindWindow(window);
  std::vector<int> ids;
  if (w == nullptr)
    return ids;
  std::map<QWidget*, int> idOf;
  for (auto& [id, control] : w->controls)
    idOf[ControlOf(*control).widget] = id;
  QWidget* root = w->widget.get();
  for (QWidget* next = root->nextInFocusChain(); next != nullptr && next != root;
       next = next->nextInFocusChain()) {
    auto it = idOf.find(next);
    if (it != idOf.end() && (next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled())
      ids.push_back(it->second);
  }
  return ids;
}

// focusWidget is the child that last had the focus, even when the window is not active. The result
// is -1 for an unknown window, for no focus, or when the focus is on a widget that is not a
// control.
int FocusedControl(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return -1;
  QWidget* focus = w->widget->focusWidget();
  for (auto& [id, control] : w->controls) {
    if (ControlOf(*control).widget == focus)
      return id;
  }
  return -1;
}

namespace {

// Shows the tip that appears while the pointer rests on the control (on a list box's line `line`)
// and hands it to `read` while it is on the screen: its text as given, and the toolkit's tip label
// (nullptr when no tip appeared).
template <typename Read>
void WithToolTipUnderPointer(int window, int control, int line, Read read) {
  Control* c = FindControl(window, control);
  // An unknown control, or a line out of range, hands read an empty text and no label, so the
  // callers answer "" and 0.
  if (c == nullptr) {
    read(QString(), nullptr);
    return;
  }
  QWidget* target = c->widget;
  QPoint at = target->rect().center();
  if (auto* list = dynamic_cast<QListWidget*>(target)) {
    if (line < 0 || line >= list->count()) {
      read(QString(), nullptr);
      return;
    }
    // The item is scrolled into view so that it has a rectangle. The help event goes to the
    // viewport, in the viewport's coordinates, where the view handles tool tips.
    list->scrollToItem(list->item(line));
    target = list->viewport();
    at = list->visualItemRect(list->item(line)).center();
  }
  // Any earlier tip is hidden first, so that QToolTip::isVisible afterwards reflects this event.
  // sendEvent delivers the event at once, before the next line.
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
  QCoreApplication::sendEvent(target, &help);
  // A tip that is still fading out stays visible for a while: only a tip the event showed counts.
  const QString shown = help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
  QLabel* tip = nullptr;
  // The toolkit's tip label is found by its object name among the top-level widgets, and is looked
  // for only when a tip was shown.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!shown.isEmpty() && top->isVisible() && top->objectName() == "qtooltip_label")
      tip = dynamic_cast<QLabel*>(top);
  }
  read(shown, tip);
  // The tip is hidden again so that it cannot be taken for the next query's tip.
  QToolTip::hideText();
}

}  // namespace

std::string ToolTipUnderPointer(int window, int control, int line) {
  std::string text;
  WithToolTipUnderPointer(window, control, line, [&](const QString& shown, QLabel*) {
    // A tip sent as rich text by ToolTipText is turned back into plain text, so a typed "a<b"
    // comes back as "a<b".
    text = ToUtf8(Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText()
                                             : shown);
  });
  return text;
}

int ToolTipLinesUnderPointer(int window, int control, int line) {
  int lines = 0;
  WithToolTipUnderPointer(window, control, line, [&](const QString&, QLabel* tip) {
    if (tip != nullptr)
      lines = (tip->contentsRect().height() - 2 * tip->margin()) / tip->fontMetrics().lineSpacing();
  });
  return lines;
}

namespace {

// There is no target when the control is unknown, disabled (its window's being disabled included),
// or when a modal box keeps the user away from its window.
QWidget* InputTarget(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || !c->widget->isEnabled() || BlockedByModal(c->widget))
    return nullptr;
  return c->widget;
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at) {
  // Press and double-click events carry the left button as held; the release carries no button
  // held.
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

// A double click is sent as the window system delivers it: press, release, double-click, release.
// ImageControl therefore sees its first click before the double click.
void SendClick(QWidget* target, const QPoint& at, bool twice) {
  SendMouse(target, QEvent::MouseButtonPress, at);
  SendMouse(target, QEvent::MouseButtonRelease, at);
  if (twice) {
    SendMouse(target, QEvent::MouseButtonDblClick, at);
    SendMouse(target, QEvent::MouseButtonRelease, at);
  }
}

}  // namespace

bool detail::ClickOrDoubleClick(int window, int control, bool twice) {
  QWidget* target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  // Buttons are pressed through click(), which needs no geometry. With twice, the button is
  // clicked twice, so a check box ends where it began.
  if (auto* button = dynamic_cast<QAbstractButton*>(target)) {
    button->click();
    if (twice)
      button->click();
    return true;
  }
  // A list is double-clicked on its selected line. The call fails when no line is selected or the
  // line has no rectangle after scrolling.
  if (auto* list = dynamic_cast<QListWidget*>(target)) {
    const int row = SelectedListLine(window, control);
    if (row < 0)
      return false;
    list->scrollToItem(list->item(row));
    const QRect rect = list->visualItemRect(list->item(row));
    if (rect.isEmpty())
      return false;
    SendClick(list->viewport(), rect.center(), twice);
    return true;
  }
  SendClick(target, target->rect().center(), twice);
  return true;
}

// The line is selected by a mouse click on the viewport, so that the view selects it as it would
// for a user. The call fails for a control that is not a list and for an index outside 0..count−1.
bool SelectListLine(int window, int control, int index) {
  auto* list = dynamic_cast<QListWidget*>(InputTarget(window, control));
  if (list == nullptr || index < 0 || index >= list->count())
    return false;
  list->scrollToItem(list->item(index));
  const QRect rect = list->visualItemRect(list->item(index));
  if (rect.isEmpty())
    return false;
  SendClick(list->viewport(), rect.center(), false);
  return true;
}

// The focus is set first, so the key goes to the control as it would for the user. Enter is sent
// as Return, and a Key not listed in the switch stays Escape.
bool PressKey(int window, int control, Key key) {
  QWidget* target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  target->setFocus(Qt::OtherFocusReason);
  Qt::Key code = Qt::Key_Escape;
  switch (key) {
    case Key::Up:
      code = Qt::Key_Up;
      break;
    case Key::Down:
      code = Qt::Key_Down;
      break;
    case Key::Enter:
      code = Qt::Key_Return;
      break;
    case Key::Escape:
      code = Qt::Key_Escape;
      break;
  }
  // As the window system delivers a key: to the control with the focus, and on to its window
  // when the control does not take it.
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
  return true;
}

bool TypeText(int window, int control, const std::string& text) {
  auto* field = dynamic_cast<QLineEdit*>(InputTarget(window, control));
  if (field == nullptr)
    return false;
  // Selecting everything before inserting replaces the field's contents with the text; an empty
  // text clears the field.
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
  field->insert(FromUtf8(text));
  return true;
}

void ShowBoxesOnInvisibleDisplay(bool show) {
  // Read by BoxesCanBeSeen, which then lets boxes of questions show on the offscreen display.
  S().boxesOnOffscreen = show;
}

// Reports the first visible box of a question from another thread. The box's line breaks are
// turned back into "\r", as the program's texts use them.
std::optional<BoxState> QueryOpenBox() {
  QMessageBox* box = OpenQuestionBox();
  if (box == nullptr)
    return std::nullopt;
  BoxState state;
  state.title = ToUtf8(box->windowTitle());
  QString text = box->text();
  text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  state.text = ToUtf8(text);
  // The buttons in the order the box lays them out, left to right.
  QList<QAbstractButton*> buttons = box->buttons();
  // Sorted by the buttons' global x position.
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  for (QAbstractButton* button : buttons) {
    state.buttons.push_back(ToUtf8(button->text()));
    auto* push = dynamic_cast<QPushButton*>(button);
    // Only a QPushButton marked as default sets defaultButton; with none, the field keeps its
    // initial value.
    if (push != nullptr && push->isDefault())
      state.defaultButton = ToUtf8(button->text());
  }
  state.icon = box->icon() == QMessageBox::Warning ? BoxIcon::Warning : BoxIcon::None;
  return state;
}

bool PressKeyInBox(Key key) {
  QMessageBox* box = OpenQuestionBox();
  if (box == nullptr)
    return false;
  // Enter is sent as Return, and any key other than Enter, Escape and Up is sent as Down.
  const Qt::Key code = key == Key::Enter    ? Qt::Key_Return
                       : key == Key::Escape ? Qt::Key_Escape
                       : key == Key::Up     ? Qt::Key_Up
                                            : Qt::Key_Down;
  // To the control with the focus in the box, as the window system delivers a key.
  QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
  return true;
}

// Only sets the minimised state. WindowWidget's changeEvent may bring back a window that has no
// minimise button.
bool RequestMinimise(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return false;
  // What the toolkit reports of a window the window manager has minimised.
  w->widget->setWindowState(w->widget->windowState() | Qt::WindowMinimized);
  return true;
}

// Fails only for an unknown window or one blocked by a modal box. The close event goes through the
// same path as the close box, and WindowWidget's closeEvent only reports it, so true does not mean
// the window closed.
bool RequestClose(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || BlockedByModal(w->widget.get()))
    return false;
  QCloseEvent event;
  QCoreApplication::sendEvent(w->widget.get(), &event);
  return true;
}

}  // namespace gui
