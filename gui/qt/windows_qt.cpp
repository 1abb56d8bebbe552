// Opening and closing the window system on Qt 6, its windows and their controls, and what the
// shared event queue needs of the toolkit: the wake-up for the tasks of other threads and the
// waiting loop.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/qt/backend_qt.h"
#include "gui/registry.h"
#include "platform/message_box.h"

namespace gui {

namespace qt {

// Never destroyed: Close() takes the window system down while Qt still stands; at the exit of a
// process that did not call it, Qt's own globals may already be gone.
State& S() {
  // Created on the first call and reached through this pointer from then on; the local static is
  // initialised once even if threads reach it together.
  static State* state = new State;
  return *state;
}

}  // namespace qt

namespace detail {

// Posts a queued call to the application object, so RunHandedTasks runs on that object's thread
// the next time its event loop dispatches posted events.
void WakeToolkit() {
  // The call carries nothing: the tasks wait in the shared queue, under its lock.
  QMetaObject::invokeMethod(
      qt::S().app.get(), [] { RunHandedTasks(); }, Qt::QueuedConnection);
}

// Spins the toolkit's event loop until `ready` holds; a negative `timeoutMs` waits without limit.
// It returns false when the deadline passes first or the application object is gone.
bool RunToolkitUntil(const std::function<bool()>& ready, int timeoutMs) {
  qt::State& s = qt::S();
  bool expired = false;
  std::unique_ptr<QTimer> deadline;
  // Example: timeoutMs 0 starts a timer that fires on the first pass, but `ready` is asked before
  // `expired`, so a condition that already holds still returns true.
  if (timeoutMs >= 0) {
    deadline = std::make_unique<QTimer>();
    deadline->setSingleShot(true);
    // The timer is its own context object, so the connection ends when `deadline` is destroyed at
    // return and the lambda never touches `expired` after this frame is gone.
    QObject::connect(deadline.get(), &QTimer::timeout, deadline.get(),
                     [&expired] { expired = true; });
    deadline->start(timeoutMs);
  }
  while (!ready()) {
    // `s.app` is empty once Close has run, which can happen in a handler called from processEvents
    // below; the loop must stop then instead of waiting on a destroyed application.
    if (expired || !s.app)
      return false;
    // processEvents alone leaves objects queued with deleteLater undeleted while no event loop
    // runs, so the deferred deletions are sent first on each pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Blocks until some event arrives; the deadline's timeout and a WakeToolkit call are such
    // events, so `ready` is asked again after each.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// True only for an existing control whose widget is enabled (false also when its window is
// disabled) and that no modal window blocks.
bool ControlTakesInput(int window, int control) {
  qt::Control* c = qt::FindControl(window, control);
  return c != nullptr && c->widget->isEnabled() && !qt::BlockedByModal(c->widget);
}

}  // namespace detail

using namespace qt;

// Values of a window's `centring` other than the number of a window to centre over: kNotCentring
// means no centring is pending, kCentreOnScreen means centre on the primary screen.
constexpr int kNotCentring = -2;
constexpr int kCentreOnScreen = -1;

// ---- Opening and closing ----

bool Open(int& argc, char** argv, bool allowOffscreen) {
  State& s = S();
  // A second Open leaves the running application as it is and reports success.
  if (s.app)
    return true;
  // The caller's platform request is kept so that it can be put back after the application starts.
  // Example: "xcb;offscreen" splits into "xcb" and "offscreen", so askedOffscreen is true.
  const bool hadRequest = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
  const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
  const bool askedOffscreen = requested.split(';').contains("offscreen");
  QByteArray candidates = requested;
  // With no request, the choice follows the environment: both displays give "wayland;xcb", only
  // DISPLAY gives "xcb", neither gives "offscreen", and only when offscreen is allowed.
  if (candidates.isEmpty()) {
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11 && !wayland) {
      if (!allowOffscreen)
        return false;
      candidates = "offscreen";
    } else {
      candidates = wayland ? (x11 ? "wayland;xcb" : "wayland") : "xcb";
    }
  }
  // Qt gives up the process when no platform plugin loads; the invisible display is the last
  // one tried, so that the choice stays ours.
  if (!candidates.split(';').contains("offscreen"))
    candidates += ";offscreen";
  // Qt reads this variable while the QApplication is constructed, so it has to be set before that.
  qputenv("QT_QPA_PLATFORM", candidates);
  // Qt's messages are held from here until one of the two EndHoldingQtMessages calls below, once
  // it is known which platform loaded.
  HoldQtMessages();
  s.programName = argc > 0 && argv[0] != nullptr ? argv[0] : "sicharo";
  // Qt gets only the program name: the program's own arguments never reach Qt's parser.
  // QApplication keeps references to the count and the array, which is why both live in the never
  // destroyed State.
  s.toolkitArgc = 1;
  s.toolkitArgv[0] = s.programName.data();
  s.app = std::make_unique<QApplication>(s.toolkitArgc, s.toolkitArgv);
  // The environment is put back as it was, so that what is started later from the program does not
  // inherit the added candidates.
  if (hadRequest)
    qputenv("QT_QPA_PLATFORM", requested);
  else
    qunsetenv("QT_QPA_PLATFORM");

  s.offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  // Example: DISPLAY is set but xcb fails to load, so Qt falls back to the appended "offscreen";
  // unless offscreen was asked for or allowed, the application is taken down again and Open fails.
  if (s.offscreen && !askedOffscreen && !allowOffscreen) {
    s.app.reset();
    s.offscreen = false;
    EndHoldingQtMessages(false);
    return false;
  }
  EndHoldingQtMessages(s.offscreen);
  QApplication::setApplicationName(QStringLiteral("Sicharo"));
  // Everything the user sees is German, the buttons of the boxes and dialogs included.
  s.translator = std::make_unique<QTranslator>();
  // Without the German Qt translation the program still opens; only the translator is dropped.
  if (s.translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(s.translator.get());
  else
    s.translator.reset();
  QGuiApplication::setDesktopFileName(QStringLiteral("sicharo"));
  // Hiding or closing the last window must not end the event loop; closing is reported as a
  // CloseRequest event instead.
  QApplication::setQuitOnLastWindowClosed(false);
  // Started only now that the application object exists, since WakeToolkit posts to it.
  detail::StartHandOver();
  return true;
}

bool IsOpen() {
  return S().app != nullptr;
}

bool CaptionsNeedExtraRoom() {
  return true;
}

void Close() {
  State& s = S();
  if (!s.app)
    return;
  // The hand-over ends first so that no other thread queues a wake-up during the teardown; then
  // boxes and windows go, pending tasks are dropped and deferred deletions run while Qt still
  // stands.
  detail::EndHandOver();
  platform::SetQuestionHandler(nullptr);
  platform::SetMessageHandler(nullptr);
  DestroyQuestionBoxes();
  detail::RemoveAllWindows();
  detail::DropHandedTasks();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (s.translator) {
    QCoreApplication::removeTranslator(s.translator.get());
    s.translator.reset();
  }
  // The translator was removed before this, while the application it was installed on still
  // existed.
  s.app.reset();
  s.offscreen = false;
  RestoreQtMessages();
}

// ---- Windows ----

bool OpenWindow(const WindowSetup& setup) {
  State& s = S();
  // Fails when the window system is closed or the number already belongs to a window.
  if (!s.app || !detail::WindowNumberFree(setup.window))
    return false;
  auto window = std::make_unique<Window>(setup);
  window->widget = std::make_unique<WindowWidget>(setup.window);
  QWidget* widget = window->widget.get();
  // An owned window is a dialog to the window system: X11 window managers keep a window above
  // another (WM_TRANSIENT_FOR) only for dialogs.
  Window* owner = FindWindow(setup.owner);
  // With CustomizeWindowHint the title bar shows only the hinted buttons: close always, minimise
  // only for CloseAndMinimise, and never maximise.
  Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (setup.buttons == TitleButtons::CloseAndMinimise)
    flags |= Qt::WindowMinimizeButtonHint;
  widget->setWindowFlags(flags);
  widget->setWindowTitle(FromUtf8(setup.title));
  widget->setFont(WindowFont());
  // The client area has the size the caller gives and cannot be resized by the user.
  widget->setFixedSize(setup.clientWidth, setup.clientHeight);
  // An owned window stays above its owner and goes with it, without being its child (a child
  // would be disabled together with its owner).
  if (owner != nullptr) {
    // winId creates the native windows now, so both windowHandle calls return a window that can
    // take the transient parent.
    widget->winId();
    owner->widget->winId();
    if (widget->windowHandle() != nullptr && owner->widget->windowHandle() != nullptr)
      widget->windowHandle()->setTransientParent(owner->widget->windowHandle());
  }
  // The window stays hidden until ShowWindow; the registry now owns its record.
  detail::AddWindowRecord(std::move(window));
  return true;
}

void ShowWindow(int window) {
  if (Window* w = FindWindow(window))
    w->widget->show();
}

void HideWindow(int window) {
  if (Window* w = FindWindow(window))
    w->widget->hide();
}

void SetWindowEnabled(int window, bool enabled) {
  if (Window* w = FindWindow(window))
    w->widget->setEnabled(enabled);
}

void ActivateWindow(int window) {
  if (Window* w = FindWindow(window)) {
    if (!S().offscreen)  // the invisible display has no stacking order
      w->widget->raise();
    w->widget->activateWindow();
  }
}

namespace {

// Sizes of the window frame around the client area: known once the window manager has framed the
// shown window; before, those of another framed window of the program stand for them. `own` tells
// whether they are the window's own.
QMargins FrameMargins(QWidget* widget, bool& own) {
  // Example: frame (100,50)-(519,370) around client (105,80)-(514,365) gives margins left 5, top
  // 30, right 5, bottom 5.
  auto measure = [](QWidget* w) {
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  };
  own = false;
  if (widget->isVisible()) {
    const QMargins margins = measure(widget);
    // Zero margins mean the window manager has not framed the window yet.
    if (!margins.isNull()) {
      own = true;
      return margins;
    }
  }
  // The first visible framed window of the program lends its margins; `own` stays false, so
  // centring is done again once the window's own frame is known.
  for (detail::WindowRecord* record : detail::WindowRecords()) {
    auto* other = static_cast<Window*>(record);
    if (other->widget.get() != widget && other->widget->isVisible()) {
      const QMargins margins = measure(other->widget.get());
      if (!margins.isNull())
        return margins;
    }
  }
  return {};
}

// Puts the outer rectangle's top left corner at `at`, the frame having `margins`. A window whose
// native window exists already (an owned one) takes a move as the place of its client area.
void MoveFrameTo(QWidget* widget, QPoint at, const QMargins& margins) {
  // Example: at (200,100) with margins left 5 and top 30, a created hidden window is moved to
  // (205,130).
  if (widget->testAttribute(Qt::WA_WState_Created) && !widget->isVisible())
    widget->move(at + QPoint(margins.left(), margins.top()));
  else
    widget->move(at);
}

// Centres the window on the screen (kCentreOnScreen) or over another window; remembers to do it
// again while the window's own frame is not known yet.
void Centre(Window& w, int over) {
  QRect area;
  if (over == kCentreOnScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
      return;
    area = screen->geometry();
  } else if (Window* o = FindWindow(over)) {
    area = o->widget->frameGeometry();
  } else {
    return;
  }
  bool own = false;
  const QMargins margins = FrameMargins(w.widget.get(), own);
  // Example: a 400 x 300 client with margins 5, 30, 5, 5 is 410 x 335 outside.
  const QSize outer = w.widget->size().grownBy(margins);
  // Example: on a 1920 x 1080 screen at the origin, x = (1920 - 410) / 2 = 755 and y = (1080 -
  // 335) / 2 = 372.
  int x = area.x() + (area.width() - outer.width()) / 2;
  int y = area.y() + (area.height() - outer.height()) / 2;
  // Only over a window is the corner kept at 0 or more; on the screen the result stands as
  // computed.
  if (over != kCentreOnScreen) {
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
  }
  // With borrowed or no margins the target is remembered, so CentreAgainOnceFramed repeats the
  // centring on a later move or show.
  w.centring = own ? kNotCentring : over;
  MoveFrameTo(w.widget.get(), QPoint(x, y), margins);
}

}  // namespace

// Called from the window widget's move and show events. Once the own frame is known, Centre runs
// again and sets kNotCentring, so the move it causes returns early here.
void qt::CentreAgainOnceFramed(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || w->centring == kNotCentring || !w->widget->isVisible())
    return;
  bool own = false;
  FrameMargins(w->widget.get(), own);
  if (own)
    Centre(*w, w->centring);
}

void CentreWindowOnScreen(int window) {
  if (Window* w = FindWindow(window))
    Centre(*w, kCentreOnScreen);
}

void CentreWindowOver(int window, int other) {
  if (Window* w = FindWindow(window))
    Centre(*w, other);
}

void SetWindowIcon(int window, const std::vector<RgbaImage>& sizes) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return;
  QIcon icon;
  // Images with a bad size are skipped; if none is usable, the window keeps its icon and `hasIcon`
  // stays unset.
  for (const RgbaImage& image : sizes) {
    QImage picture = ToQImage(image);
    if (!picture.isNull())
      icon.addPixmap(QPixmap::fromImage(picture));
  }
  if (icon.isNull())
    return;
  w->widget->setWindowIcon(icon);
  w->hasIcon = true;
}

// ---- Controls ----

bool AddControl(int window, const ControlSetup& setup) {
  Window* w = FindWindow(window);
  // Fails for an unknown window or an id already used in that window.
  if (w == nullptr || !detail::ControlIdFree(window, setup.id))
    return false;
  QWidget* parent = w->widget.get();
  const QString text = FromUtf8(setup.text);
  QWidget* widget = nullptr;
  switch (setup.kind) {
    case ControlKind::LeftText:
    case ControlKind::CentredText: {
      auto* label = new TextControl(setup.elideMiddle, parent);
      label->setAlignment(
          (setup.kind == ControlKind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft) |
          Qt::AlignTop);
      // The geometry is set before the text, since the middle elision measures against the label's
      // width.
      label->setGeometry(setup.x, setup.y, setup.width, setup.height);
      label->SetFullText(text);
      widget = label;
      break;
    }
    case ControlKind::Frame:
      widget = new FrameControl(text, parent);
      widget->setFocusPolicy(Qt::NoFocus);
      break;
    case ControlKind::PushButton: {
      auto* button = new PushButtonControl(text, parent);
      // No button becomes the default through focus; Return and Enter click the focused button in
      // PushButtonControl itself.
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, button, [window, id = setup.id] {
        PostControlEvent(window, id, ControlEventType::Click);
      });
      widget = button;
      break;
    }
    case ControlKind::CheckBox:
      // A check box posts no event; its state is read with IsChecked.
      widget = new QCheckBox(text, parent);
      break;
    case ControlKind::TextField: {
      auto* field = new QLineEdit(parent);
      field->setText(text);
      widget = field;
      break;
    }
    case ControlKind::ListBox: {
      auto* list = new ListControl(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSortingEnabled(false);
      list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      // Selection changes the program makes run under signal blockers, so this event comes only
      // from the user.
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, [window, id = setup.id] {
        PostControlEvent(window, id, ControlEventType::SelectionChange);
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                       [window, id = setup.id](QListWidgetItem*) {
                         PostControlEvent(window, id, ControlEventType::DoubleClick);
                       });
      widget = list;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      // SetProgress clamps to this range: 5000 shows half, 12000 shows full, -5 shows empty.
      bar->setRange(0, 10000);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case ControlKind::Image: {
      auto* image = new ImageControl(window, setup.id, parent);
      image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = image;
      break;
    }
  }
  widget->setFont(WindowFont());
  // Shown one by one, since a child added to a window that is already visible does not appear on
  // its own.
  widget->setGeometry(setup.x, setup.y, setup.width, setup.height);
  widget->show();
  auto control = std::make_unique<Control>(window, setup);
  // The record keeps a plain pointer; the widget belongs to its parent window widget.
  control->widget = widget;
  detail::AddControlRecord(std::move(control));
  return true;
}

void SetControlText(int window, int control, const std::string& text) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return;
  const QString value = FromUtf8(text);
  // A list or progress bar matches none of these casts and ignores the text.
  if (auto* label = dynamic_cast<TextControl*>(c->widget))
    label->SetFullText(value);
  else if (auto* button = dynamic_cast<QAbstractButton*>(c->widget))
    button->setText(value);
  else if (auto* field = dynamic_cast<QLineEdit*>(c->widget))
    field->setText(value);
  else if (auto* frame = dynamic_cast<QGroupBox*>(c->widget))
    frame->setTitle(value);
}

std::string ControlText(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return {};
  if (auto* label = dynamic_cast<TextControl*>(c->widget))
    return ToUtf8(label->FullText());
  if (auto* button = dynamic_cast<QAbstractButton*>(c->widget))
    return ToUtf8(button->text());
  if (auto* field = dynamic_cast<QLineEdit*>(c->widget))
    return ToUtf8(field->text());
  if (auto* frame = dynamic_cast<QGroupBox*>(c->widget))
    return ToUtf8(frame->title());
  return {};
}

void SetControlEnabled(int window, int control, bool enabled) {
  if (Control* c = FindControl(window, control))
    c->widget->setEnabled(enabled);
}

void SetToolTip(int window, int control, const std::string& text) {
  if (Control* c = FindControl(window, control))
    SetPlainToolTip(c->widget, FromUtf8(text));
}

void SetFocus(int window, int control) {
  if (Control* c = FindControl(window, control))
    c->widget->setFocus(Qt::OtherFocusReason);
}

void SetChecked(int window, int control, bool checked) {
  if (auto* box = ControlAs<QCheckBox>(window, control))
    box->setChecked(checked);
}

bool IsChecked(int window, int control) {
  auto* box = ControlAs<QCheckBox>(window, control);
  // False also when no check box is found.
  return box != nullptr && box->isChecked();
}

void SetProgress(int window, int control, int position) {
  if (auto* bar = ControlAs<QProgressBar>(window, control))
    bar->setValue(position < bar->minimum()
                      ? bar->minimum()
                      : (position > bar->maximum() ? bar->maximum() : position));
}

void SetImage(int window, int control, const RgbaImage& image) {
  if (auto* label = ControlAs<ImageControl>(window, control)) {
    QImage picture = ToQImage(image);
    // An image with a bad size leaves the picture shown before.
    if (!picture.isNull())
      label->setPixmap(QPixmap::fromImage(picture));
  }
}

void AddListLine(int window, int control, const std::string& line) {
  if (auto* list = ControlAs<QListWidget>(window, control)) {
    // Changes made here post no SelectionChange or other control events; only the user's actions
    // do.
    const QSignalBlocker quiet(list);
    auto* item = new QListWidgetItem(FromUtf8(line));
    item->setToolTip(ToolTipText(FromUtf8(line)));
    list->addItem(item);
  }
}

void RemoveListLine(int window, int control, int index) {
  auto* list = ControlAs<QListWidget>(window, control);
  if (list == nullptr || index < 0 || index >= list->count())
    return;
  const QSignalBlocker quiet(list);
  // The selection model is blocked as well, since removing a selected line changes the selection.
  const QSignalBlocker quietSelection(list->selectionModel());
  // takeItem hands the item over; it is deleted here.
  delete list->takeItem(index);
}

void SetListLine(int window, int control, int index, const std::string& line) {
  auto* list = ControlAs<QListWidget>(window, control);
  if (list == nullptr || index < 0 || index >= list->count())
    return;
  const QSignalBlocker quiet(list);
  QListWidgetItem* item = list->item(index);
  // The line keeps its place and selection; only text and tip change.
  item->setText(FromUtf8(line));
  item->setToolTip(ToolTipText(FromUtf8(line)));
}

void ClearListSelection(int window, int control) {
  if (auto* list = ControlAs<QListWidget>(window, control)) {
    const QSignalBlocker quiet(list);
    const QSignalBlocker quietSelection(list->selectionModel());
    list->selectionModel()->clear();
  }
}

void SetListSelection(int window, int control, int index) {
  auto* list = ControlAs<QListWidget>(window, control);
  if (list == nullptr || index < 0 || index >= list->count())
    return;
  const QSignalBlocker quiet(list);
  const QSignalBlocker quietSelection(list->selectionModel());
  // In single selection mode this makes the line the only selected one.
  list->setCurrentRow(index);
  list->scrollToItem(list->item(index));
  list->viewport()->update();  // the view heard nothing of the change
}

int SelectedListLine(int window, int control) {
  auto* list = ControlAs<QListWidget>(window, control);
  if (list == nullptr)
    return -1;
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  // -1 when nothing is selected or the list is not found.
  return rows.isEmpty() ? -1 : rows.first().row();
}

// ---- Events ----

void StartTimer(int window, int timer, int periodMs) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return;
  // The first start of a timer number creates its QTimer; later starts reuse it, and start on a
  // running timer restarts it with the new period.
  auto& slot = w->timers[timer];
  if (!slot) {
    slot = std::make_unique<QTimer>();
    // The timer repeats, posting one Timer event per period with the window and timer numbers.
    QObject::connect(slot.get(), &QTimer::timeout, slot.get(), [window, timer] {
      Event tick;
      tick.window = window;
      tick.type = EventType::Timer;
      tick.timer = timer;
      detail::PostEvent(tick);
    });
  }
  slot->start(periodMs);
}

}  // namespace gui
