// The window system on Qt 6 Widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/gui.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace platform::gui {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

// Message-box texts use "\r" as the line break.
QString BoxText(const std::string& text) {
  QString result = FromUtf8(text);
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

void Post(const Event& event);

// Where no box can be seen, a message goes to standard error, one line.
void WriteToStandardError(const std::string& title, const std::string& text) {
  std::string line = title + ": ";
  for (char c : text)
    line += c == '\r' ? ' ' : c;
  std::fprintf(stderr, "%s\n", line.c_str());
}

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

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!isEnabled())
      return;
    Event request;
    request.window = number_;
    request.type = EventType::CloseRequest;
    Post(request);
  }

 private:
  int number_;
};

void PostControlEvent(int window, int control, ControlEventType type) {
  Event event;
  event.window = window;
  event.type = EventType::Control;
  event.control = control;
  event.controlEvent = type;
  Post(event);
}

// Tool tips are shown as rich text when they look like markup: a path with "<" or "&" must come
// out as typed.
QString ToolTipText(const QString& text) {
  return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

// The plain text of a tool tip as SetToolTip or the control itself gave it.
const char kPlainToolTip[] = "sicharoPlainToolTip";

void SetPlainToolTip(QWidget* widget, const QString& text) {
  widget->setProperty(kPlainToolTip, text);
  widget->setToolTip(ToolTipText(text));
}

// One line of text. With `elideMiddle` a text wider than the control is shown shortened in the
// middle ("…"), and the full text is the tool tip; the control keeps its place and size.
class TextControl final : public QLabel {
 public:
  TextControl(bool elideMiddle, QWidget* parent) : QLabel(parent), elideMiddle_(elideMiddle) {
    // Plain text always: a path must never be read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
  }

  void SetFullText(const QString& text) {
    full_ = text;
    ShowText();
  }
  const QString& FullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    ShowText();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
      ShowText();
  }

 private:
  void ShowText() {
    if (!elideMiddle_) {
      setText(full_);
      return;
    }
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
    setText(shown);
    SetPlainToolTip(this, shown == full_ ? QString() : full_);
  }

  bool elideMiddle_;
  QString full_;
};

// A push button that Enter and Return press as well as the space bar, when it has the focus.
class PushButtonControl final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      event->accept();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// A list box whose arrow keys, with no line selected, select the first line (the view's own
// cursor would otherwise go on from the line it put its cursor on when it got the focus).
class ListControl final : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && count() > 0 &&
        selectionModel()->selectedRows().isEmpty()) {
      setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
};

// A frame drawn with the host's frame and caption, the line running through the middle of the
// caption and broken where the caption stands, so that the whole height of the control lies within
// the line, as the fixed layout expects (the host's own group box puts the caption above the line).
class FrameControl final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect label = CaptionRect(option);
    QStyleOptionFrame frame;
    frame.QStyleOption::operator=(option);
    frame.features = option.features;
    frame.lineWidth = option.lineWidth;
    frame.midLineWidth = option.midLineWidth;
    // The host may draw its line some way below the top of the rectangle it is given (room for a
    // caption above the line): the rectangle starts that much higher.
    frame.rect = rect();
    const int line = label.top() + label.height() / 2;
    frame.rect.setTop(line - LineOffset(frame));
    painter.save();
    QRegion outside(rect());
    if (!option.text.isEmpty())
      outside -= label.adjusted(-kCaptionGap, 0, kCaptionGap, 0);
    painter.setClipRegion(outside);
    painter.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
    painter.restore();
    if (!option.text.isEmpty())
      style()->drawItemText(&painter, label,
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option.palette,
                            isEnabled(), option.text, QPalette::WindowText);
  }

 public:
  static constexpr int kCaptionIndent = 8;  // from the frame's left edge to the caption
  static constexpr int kCaptionGap = 2;     // free line on either side of the caption

  // How far below the top of its rectangle the host's style draws the frame's line.
  int LineOffset(const QStyleOptionFrame& frame) const {
    QImage probe(frame.rect.size(), QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
      QPainter painter(&probe);
      QStyleOptionFrame option = frame;
      option.rect = probe.rect();
      style()->drawPrimitive(QStyle::PE_FrameGroupBox, &option, &painter, this);
    }
    const int column = probe.width() / 2;
    for (int y = 0; y < probe.height(); ++y) {
      if (qAlpha(probe.pixel(column, y)) != 0)
        return y;
    }
    return 0;
  }

  // Where the caption stands: at the top, indented from the left edge.
  QRect CaptionRect(const QStyleOptionGroupBox& option) const {
    const QSize size =
        option.fontMetrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, option.text);
    return QRect(kCaptionIndent, 0, size.width(), size.height());
  }
  QRect CaptionRect() const {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return CaptionRect(option);
  }
};

// An image that reports a single left click, and a double click separately (after its first
// click).
class ImageControl final : public QLabel {
 public:
  ImageControl(int window, int id, QWidget* parent) : QLabel(parent), window_(window), id_(id) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      PostControlEvent(window_, id_, ControlEventType::Click);
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      PostControlEvent(window_, id_, ControlEventType::DoubleClick);
    event->accept();
  }

 private:
  int window_;
  int id_;
};

// The save-file dialog refuses a file whose folder does not exist and stays open.
class SaveFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.dir().exists())
        return;
    }
    QFileDialog::accept();
  }
};

// The fixed layout of the program's windows was made for a small dialog font: the host's default
// family at 8 points. Set on every control as well, so that a font the host gives one class of
// controls does not win over it.
QFont WindowFont() {
  QFont font = QGuiApplication::font();
  font.setPointSize(8);
  return font;
}

struct Control {
  ControlKind kind = ControlKind::LeftText;
  QWidget* widget = nullptr;  // owned by the window's widget
};

struct Window {
  int number = 0;
  int owner = -1;
  int cancelControl = -1;
  bool hasIcon = false;
  // Set while the window was centred without knowing its own frame: kCentreOnScreen or the number
  // of the window it is centred over; kNotCentring otherwise.
  int centring = -2;
  std::unique_ptr<WindowWidget> widget;
  std::vector<int> order;  // control ids in the order they were added
  std::map<int, Control> controls;
  std::map<int, std::unique_ptr<QTimer>> timers;

  ~Window() {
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
  std::map<int, std::unique_ptr<Window>> windows;
  std::deque<Event> queue;
  std::set<std::pair<int, int>> queuedTicks;  // (window, timer) of ticks waiting in the queue
  Responder* responder = nullptr;
};

// Never destroyed: Close() takes the window system down while Qt still stands; at the exit of a
// process that did not call it, Qt's own globals may already be gone.
State& S() {
  static State* state = new State;
  return *state;
}

std::thread::id guiThread;

bool OnGuiThread() {
  return std::this_thread::get_id() == guiThread;
}

void Post(const Event& event) {
  State& s = S();
  if (event.type == EventType::Timer) {
    if (!s.queuedTicks.insert({event.window, event.timer}).second)
      return;
  }
  s.queue.push_back(event);
}

Window* FindWindow(int window) {
  auto it = S().windows.find(window);
  return it == S().windows.end() ? nullptr : it->second.get();
}

Control* FindControl(int window, int control) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return nullptr;
  auto it = w->controls.find(control);
  return it == w->controls.end() ? nullptr : &it->second;
}

constexpr int kNotCentring = -2;
constexpr int kCentreOnScreen = -1;

void CentreAgainOnceFramed(int window);

bool WindowWidget::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Move || event->type() == QEvent::Show)
    CentreAgainOnceFramed(number_);
  return handled;
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
  Window* w = FindWindow(number_);
  if (event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && w != nullptr) {
    if (Control* c = FindControl(number_, w->cancelControl)) {
      if (auto* button = dynamic_cast<QAbstractButton*>(c->widget); button && button->isEnabled())
        button->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

template <typename T>
T* ControlAs(int window, int control) {
  Control* c = FindControl(window, control);
  return c == nullptr ? nullptr : dynamic_cast<T*>(c->widget);
}

// The owner of a box: the program's window in the foreground, or none.
QWidget* ForegroundWindow() {
  if (QWidget* modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}

// True when a modal box or dialog keeps the user away from this window.
bool BlockedByModal(QWidget* widget) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != widget->window();
}

QImage ToQImage(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  QImage view(image.pixels.data(), image.width, image.height, image.width * 4,
              QImage::Format_RGBA8888);
  return view.copy();  // the QImage must not outlive the vector it was made from
}

// ---- Questions of other threads ----

struct Question {
  bool yesNo = true;  // false: an OK box
  std::string title;
  std::string text;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool yes = false;
};

std::mutex questionsMutex;  // guards the three values below
bool acceptingQuestions = false;
QApplication* questionReceiver = nullptr;
std::vector<std::shared_ptr<Question>> waitingQuestions;

std::map<Question*, QPointer<QMessageBox>>& OpenQuestionBoxes() {
  static std::map<Question*, QPointer<QMessageBox>> boxes;
  return boxes;
}

// GUI thread: gives the asking thread its answer and closes the question's box.
void Resolve(const std::shared_ptr<Question>& question, bool yes) {
  {
    std::lock_guard<std::mutex> lock(question->mutex);
    if (question->done)
      return;
    question->done = true;
    question->yes = yes;
  }
  question->answered.notify_all();
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    std::erase(waitingQuestions, question);
  }
  auto& boxes = OpenQuestionBoxes();
  auto it = boxes.find(question.get());
  if (it != boxes.end()) {
    QPointer<QMessageBox> box = it->second;
    boxes.erase(it);
    if (box) {
      box->hide();
      box->deleteLater();
    }
  }
}

bool IsDone(const std::shared_ptr<Question>& question) {
  std::lock_guard<std::mutex> lock(question->mutex);
  return question->done;
}

// GUI thread: shows the box of a question asked by another thread, without waiting for it.
void Present(const std::shared_ptr<Question>& question) {
  if (IsDone(question))
    return;
  State& s = S();
  if (s.responder != nullptr) {
    if (!question->yesNo) {
      s.responder->AcknowledgeMessage(question->title, question->text);
      Resolve(question, false);
      return;
    }
    Answer answer = s.responder->AnswerQuestion(question->title, question->text);
    if (answer != Answer::Later)
      Resolve(question, answer == Answer::Yes);
    return;
  }
  if (s.offscreen) {
    if (!question->yesNo)
      WriteToStandardError(question->title, question->text);
    Resolve(question, false);
    return;
  }
  auto* box =
      new QMessageBox(QMessageBox::NoIcon, FromUtf8(question->title), BoxText(question->text),
                      question->yesNo ? (QMessageBox::Yes | QMessageBox::No)
                                      : QMessageBox::StandardButtons(QMessageBox::Ok));
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  OpenQuestionBoxes()[question.get()] = box;
  std::weak_ptr<Question> weak = question;
  QObject::connect(box, &QMessageBox::finished, box, [weak, box](int) {
    if (auto q = weak.lock())
      Resolve(q, box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->show();
}

// Any thread but the GUI thread: shows the box on the GUI thread and waits for the answer.
bool AskFromOtherThread(bool yesNo, const std::string& title, const std::string& text) {
  auto question = std::make_shared<Question>();
  question->yesNo = yesNo;
  question->title = title;
  question->text = text;
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    if (!acceptingQuestions || questionReceiver == nullptr)
      return false;
    waitingQuestions.push_back(question);
    QMetaObject::invokeMethod(
        questionReceiver,
        [question] {
          // Qt's event queue hands the call over under Qt's own lock, which ThreadSanitizer
          // does not see (the libraries are not built for it); taking our lock, which the asking
          // thread held while posting, makes the hand-over visible.
          { std::lock_guard<std::mutex> handedOver(questionsMutex); }
          Present(question);
        },
        Qt::QueuedConnection);
  }
  std::unique_lock<std::mutex> lock(question->mutex);
  question->answered.wait(lock, [&] { return question->done; });
  return question->yes;
}

// ---- The toolkit's own messages ----
//
// Qt talks on standard error about things that are no fault of the program (a display that does
// not answer before the offscreen one is taken, a runtime directory it makes up). A cron job mails
// every such line, so on the offscreen display the chatter is dropped. While the window system
// opens, it is not yet known which display it gets: the messages are held until then, and printed
// after all when a real display (or none) comes out of it. Critical and fatal messages always
// pass at once.

enum class Chatter { Hold, Drop };

struct HeldMessage {
  QtMsgType type;
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

std::mutex chatterMutex;  // guards the values below
QtMessageHandler previousMessageHandler = nullptr;
Chatter chatter = Chatter::Hold;
std::vector<HeldMessage> heldMessages;

void PassOn(QtMessageHandler handler, const HeldMessage& m) {
  if (handler == nullptr)
    return;
  const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                   m.function.empty() ? nullptr : m.function.c_str(),
                                   m.category.empty() ? nullptr : m.category.c_str());
  handler(m.type, context, m.text);
}

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  QtMessageHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(chatterMutex);
    handler = previousMessageHandler;
    if (type != QtCriticalMsg && type != QtFatalMsg) {
      if (chatter == Chatter::Drop)
        return;
      heldMessages.push_back({type, context.file != nullptr ? context.file : "", context.line,
                              context.function != nullptr ? context.function : "",
                              context.category != nullptr ? context.category : "", text});
      return;
    }
  }
  if (handler != nullptr)
    handler(type, context, text);
}

// Before the toolkit starts: holds its messages until EndHoldingQtMessages decides.
void HoldQtMessages() {
  std::lock_guard<std::mutex> lock(chatterMutex);
  chatter = Chatter::Hold;
  heldMessages.clear();
  previousMessageHandler = qInstallMessageHandler(FilterQtMessage);
}

// Drops the held messages and from now on every further one (up to RestoreQtMessages), or,
// without `drop`, prints the held ones and lets the toolkit print as usual again.
void EndHoldingQtMessages(bool drop) {
  std::vector<HeldMessage> held;
  QtMessageHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(chatterMutex);
    held.swap(heldMessages);
    handler = previousMessageHandler;
    if (drop) {
      chatter = Chatter::Drop;
      return;
    }
    qInstallMessageHandler(handler);
    previousMessageHandler = nullptr;
  }
  for (const HeldMessage& m : held)
    PassOn(handler, m);
}

// At the close of the window system: the toolkit prints as usual again.
void RestoreQtMessages() {
  std::lock_guard<std::mutex> lock(chatterMutex);
  if (previousMessageHandler == nullptr)
    return;
  qInstallMessageHandler(previousMessageHandler);
  previousMessageHandler = nullptr;
  heldMessages.clear();
}

}  // namespace

// ---- Opening and closing ----

bool Open(int& argc, char** argv, bool allowOffscreen) {
  State& s = S();
  if (s.app)
    return true;
  const bool hadRequest = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
  const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
  const bool askedOffscreen = requested.split(';').contains("offscreen");
  QByteArray candidates = requested;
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
  qputenv("QT_QPA_PLATFORM", candidates);
  HoldQtMessages();
  s.programName = argc > 0 && argv[0] != nullptr ? argv[0] : "sicharo";
  s.toolkitArgc = 1;
  s.toolkitArgv[0] = s.programName.data();
  s.app = std::make_unique<QApplication>(s.toolkitArgc, s.toolkitArgv);
  if (hadRequest)
    qputenv("QT_QPA_PLATFORM", requested);
  else
    qunsetenv("QT_QPA_PLATFORM");

  s.offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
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
  if (s.translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(s.translator.get());
  else
    s.translator.reset();
  QGuiApplication::setDesktopFileName(QStringLiteral("sicharo"));
  QApplication::setQuitOnLastWindowClosed(false);
  guiThread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    acceptingQuestions = true;
    questionReceiver = s.app.get();
  }
  platform::SetThreadEndHook(&WakeUp);
  return true;
}

bool IsOpen() {
  return S().app != nullptr;
}

bool IsOffscreen() {
  return S().offscreen;
}

void Close() {
  State& s = S();
  if (!s.app)
    return;
  StopAnsweringQuestions();
  platform::SetThreadEndHook(nullptr);
  {
    // A wake-up under way on another thread holds this lock while it posts: once the receiver is
    // gone, none reaches the toolkit that is about to be taken down.
    std::lock_guard<std::mutex> lock(questionsMutex);
    questionReceiver = nullptr;
  }
  platform::SetQuestionHandler(nullptr);
  platform::SetMessageHandler(nullptr);
  for (auto& [question, box] : OpenQuestionBoxes())
    delete box.data();
  OpenQuestionBoxes().clear();
  s.windows.clear();
  s.queue.clear();
  s.queuedTicks.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (s.translator) {
    QCoreApplication::removeTranslator(s.translator.get());
    s.translator.reset();
  }
  s.app.reset();
  s.offscreen = false;
  RestoreQtMessages();
}

// ---- Windows ----

bool OpenWindow(const WindowSetup& setup) {
  State& s = S();
  if (!s.app || s.windows.count(setup.window) != 0)
    return false;
  auto window = std::make_unique<Window>();
  window->number = setup.window;
  window->owner = setup.owner;
  window->cancelControl = setup.cancelControl;
  window->widget = std::make_unique<WindowWidget>(setup.window);
  QWidget* widget = window->widget.get();
  // An owned window is a dialog to the window system: X11 window managers keep a window above
  // another (WM_TRANSIENT_FOR) only for dialogs.
  Window* owner = FindWindow(setup.owner);
  Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (setup.buttons == TitleButtons::CloseAndMinimise)
    flags |= Qt::WindowMinimizeButtonHint;
  widget->setWindowFlags(flags);
  widget->setWindowTitle(FromUtf8(setup.title));
  widget->setFont(WindowFont());
  widget->setFixedSize(setup.clientWidth, setup.clientHeight);
  // An owned window stays above its owner and goes with it, without being its child (a child
  // would be disabled together with its owner).
  if (owner != nullptr) {
    widget->winId();
    owner->widget->winId();
    if (widget->windowHandle() != nullptr && owner->widget->windowHandle() != nullptr)
      widget->windowHandle()->setTransientParent(owner->widget->windowHandle());
  }
  s.windows[setup.window] = std::move(window);
  return true;
}

void DestroyWindow(int window) {
  State& s = S();
  auto it = s.windows.find(window);
  if (it == s.windows.end())
    return;
  s.windows.erase(it);
  std::erase_if(s.queue, [window](const Event& e) { return e.window == window; });
  std::erase_if(s.queuedTicks, [window](const auto& tick) { return tick.first == window; });
}

bool WindowExists(int window) {
  return FindWindow(window) != nullptr;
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
  auto measure = [](QWidget* w) {
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  };
  own = false;
  if (widget->isVisible()) {
    const QMargins margins = measure(widget);
    if (!margins.isNull()) {
      own = true;
      return margins;
    }
  }
  for (auto& [number, other] : S().windows) {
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
  const QSize outer = w.widget->size().grownBy(margins);
  int x = area.x() + (area.width() - outer.width()) / 2;
  int y = area.y() + (area.height() - outer.height()) / 2;
  if (over != kCentreOnScreen) {
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
  }
  w.centring = own ? kNotCentring : over;
  MoveFrameTo(w.widget.get(), QPoint(x, y), margins);
}

void CentreAgainOnceFramed(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || w->centring == kNotCentring || !w->widget->isVisible())
    return;
  bool own = false;
  FrameMargins(w->widget.get(), own);
  if (own)
    Centre(*w, w->centring);
}

}  // namespace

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
  if (w == nullptr || w->controls.count(setup.id) != 0)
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
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, button, [window, id = setup.id] {
        PostControlEvent(window, id, ControlEventType::Click);
      });
      widget = button;
      break;
    }
    case ControlKind::CheckBox:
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
  widget->setGeometry(setup.x, setup.y, setup.width, setup.height);
  widget->show();
  w->controls[setup.id] = Control{setup.kind, widget};
  w->order.push_back(setup.id);
  return true;
}

bool ControlExists(int window, int control) {
  return FindControl(window, control) != nullptr;
}

void SetControlText(int window, int control, const std::string& text) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return;
  const QString value = FromUtf8(text);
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
    if (!picture.isNull())
      label->setPixmap(QPixmap::fromImage(picture));
  }
}

void AddListLine(int window, int control, const std::string& line) {
  if (auto* list = ControlAs<QListWidget>(window, control)) {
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
  const QSignalBlocker quietSelection(list->selectionModel());
  delete list->takeItem(index);
}

void ClearListSelection(int window, int control) {
  if (auto* list = ControlAs<QListWidget>(window, control)) {
    const QSignalBlocker quiet(list);
    const QSignalBlocker quietSelection(list->selectionModel());
    list->selectionModel()->clear();
  }
}

int SelectedListLine(int window, int control) {
  auto* list = ControlAs<QListWidget>(window, control);
  if (list == nullptr)
    return -1;
  const QModelIndexList rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// ---- Events ----

void StartTimer(int window, int timer, int periodMs) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return;
  auto& slot = w->timers[timer];
  if (!slot) {
    slot = std::make_unique<QTimer>();
    QObject::connect(slot.get(), &QTimer::timeout, slot.get(), [window, timer] {
      Event tick;
      tick.window = window;
      tick.type = EventType::Timer;
      tick.timer = timer;
      Post(tick);
    });
  }
  slot->start(periodMs);
}

namespace {

// A control event waits in the queue until the loop hands it on. One whose control has been
// disabled or covered by a modal box meanwhile (a second click on Start, queued before the first
// was handled) is dropped: only what the user could still do counts.
bool StillTakesInput(const Event& event) {
  if (event.type != EventType::Control)
    return true;
  Control* c = FindControl(event.window, event.control);
  return c != nullptr && c->widget->isEnabled() && !BlockedByModal(c->widget);
}

}  // namespace

bool WaitForEvent(Event& event, int timeoutMs) {
  State& s = S();
  if (!s.app)
    return false;
  bool expired = false;
  std::unique_ptr<QTimer> deadline;
  if (timeoutMs >= 0) {
    deadline = std::make_unique<QTimer>();
    deadline->setSingleShot(true);
    QObject::connect(deadline.get(), &QTimer::timeout, deadline.get(),
                     [&expired] { expired = true; });
    deadline->start(timeoutMs);
  }
  for (;;) {
    while (s.queue.empty()) {
      if (expired || !s.app)
        return false;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    event = s.queue.front();
    s.queue.pop_front();
    if (event.type == EventType::Timer)
      s.queuedTicks.erase({event.window, event.timer});
    if (StillTakesInput(event))
      return true;
  }
}

void WakeUp() {
  std::lock_guard<std::mutex> lock(questionsMutex);
  if (questionReceiver == nullptr)
    return;
  QMetaObject::invokeMethod(
      questionReceiver,
      [] {
        // As with the questions: our lock makes Qt's hand-over visible to ThreadSanitizer.
        { std::lock_guard<std::mutex> handedOver(questionsMutex); }
        Event wake;
        wake.window = -1;
        wake.type = EventType::Timer;
        wake.timer = -1;
        Post(wake);  // one waiting wake-up at most, as for a timer's ticks
      },
      Qt::QueuedConnection);
}

bool IsWakeUp(const Event& event) {
  return event.window == -1 && event.type == EventType::Timer && event.timer == -1;
}

Event WaitForEvent() {
  Event event;
  while (IsOpen()) {
    if (WaitForEvent(event, -1))
      return event;
  }
  return Event{};
}

// ---- Message boxes and dialogs ----

bool AskYesNo(const std::string& title, const std::string& text) {
  State& s = S();
  if (!s.app)
    return false;
  if (s.responder != nullptr)
    return s.responder->AnswerQuestion(title, text) == Answer::Yes;
  if (s.offscreen)
    return false;
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, ForegroundWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

void ShowMessage(const std::string& title, const std::string& text) {
  State& s = S();
  if (!s.app)
    return;
  if (s.responder != nullptr) {
    s.responder->AcknowledgeMessage(title, text);
    return;
  }
  if (s.offscreen) {
    WriteToStandardError(title, text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), BoxText(text), QMessageBox::Ok,
                  ForegroundWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

namespace {

std::string LocalPath(const QUrl& url) {
  if (!url.isLocalFile())
    return {};
  return QFile::encodeName(url.toLocalFile()).toStdString();
}

}  // namespace

DialogAnswer ChooseFolder(const std::string& title) {
  State& s = S();
  if (!s.app)
    return {};
  if (s.responder != nullptr) {
    std::optional<std::string> answer = s.responder->AnswerFolderDialog(title);
    return answer ? DialogAnswer{true, *answer} : DialogAnswer{};
  }
  if (s.offscreen)
    return {};
  // Qt's own dialog, which has a text box for the folder's name.
  QFileDialog dialog(ForegroundWindow(), FromUtf8(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted)
    return {};
  const QList<QUrl> chosen = dialog.selectedUrls();
  return DialogAnswer{true, chosen.isEmpty() ? std::string() : LocalPath(chosen.first())};
}

DialogAnswer ChooseSaveFile(const std::string& title, const std::string& fileName,
                            const std::vector<std::string>& filters) {
  State& s = S();
  if (!s.app)
    return {};
  if (s.responder != nullptr) {
    std::optional<std::string> answer = s.responder->AnswerSaveFileDialog(title, fileName, filters);
    return answer ? DialogAnswer{true, *answer} : DialogAnswer{};
  }
  if (s.offscreen)
    return {};
  SaveFileDialog dialog(ForegroundWindow(), FromUtf8(title));
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList nameFilters;
  for (const std::string& filter : filters)
    nameFilters << FromUtf8(filter);
  dialog.setNameFilters(nameFilters);
  if (!nameFilters.isEmpty())
    dialog.selectNameFilter(nameFilters.first());
  dialog.selectFile(FromUtf8(fileName));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted)
    return {};
  const QList<QUrl> chosen = dialog.selectedUrls();
  return DialogAnswer{true, chosen.isEmpty() ? std::string() : LocalPath(chosen.first())};
}

void InstallMessageBoxHandlers() {
  platform::SetQuestionHandler([](const std::string& title, const std::string& text) {
    return OnGuiThread() ? AskYesNo(title, text) : AskFromOtherThread(true, title, text);
  });
  platform::SetMessageHandler([](const std::string& title, const std::string& text) {
    if (OnGuiThread())
      ShowMessage(title, text);
    else
      AskFromOtherThread(false, title, text);
  });
}

void StopAnsweringQuestions() {
  std::vector<std::shared_ptr<Question>> waiting;
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    acceptingQuestions = false;
    waiting = waitingQuestions;
  }
  for (auto& question : waiting)
    Resolve(question, false);
}

void AcceptQuestions() {
  std::lock_guard<std::mutex> lock(questionsMutex);
  acceptingQuestions = questionReceiver != nullptr;
}

// ---- Test seam ----

void SetResponder(Responder* responder) {
  S().responder = responder;
}

int WaitingQuestionCount() {
  std::lock_guard<std::mutex> lock(questionsMutex);
  return static_cast<int>(waitingQuestions.size());
}

int AnswerWaitingQuestions(bool yes) {
  std::vector<std::shared_ptr<Question>> waiting;
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    waiting = waitingQuestions;
  }
  for (auto& question : waiting)
    Resolve(question, yes);
  return static_cast<int>(waiting.size());
}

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
  state.enabled = widget->isEnabled();
  state.fixedSize = widget->minimumSize() == widget->maximumSize();
  const Qt::WindowFlags flags = widget->windowFlags();
  state.closeButton = flags.testFlag(Qt::WindowCloseButtonHint);
  state.minimiseButton = flags.testFlag(Qt::WindowMinimizeButtonHint);
  state.maximiseButton = flags.testFlag(Qt::WindowMaximizeButtonHint);
  state.hasIcon = w->hasIcon;
  state.owner = w->owner;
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
  if (auto* label = dynamic_cast<QLabel*>(widget)) {
    if (label->pixmap().isNull())
      measure(label->text(), 0, label->contentsRect());
  } else if (auto* button = dynamic_cast<QPushButton*>(widget)) {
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
    QRect room = button->rect().adjusted(margin / 2, 0, -(margin - margin / 2), 0);
    room.setTop(contents.top());
    room.setBottom(contents.bottom());
    measure(button->text(), Qt::TextShowMnemonic, room);
  } else if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    measure(box->text(), Qt::TextShowMnemonic,
            style->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
  } else if (auto* frame = dynamic_cast<FrameControl*>(widget)) {
    // From where the caption starts to the frame's right edge, within the frame.
    const QRect label = frame->CaptionRect();
    const QRect room =
        QRect(label.left(), label.top(), frame->width() - label.left(), label.height())
            .intersected(frame->rect());
    measure(frame->title(), Qt::TextShowMnemonic, room);
  }
}

}  // namespace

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
  state.enabled = widget->isEnabledTo(w->widget.get());
  state.visible = widget->isVisibleTo(w->widget.get());
  state.takesFocus = (widget->focusPolicy() & Qt::TabFocus) != 0;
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
    state.selectedLine = SelectedListLine(window, control);
  }
  MeasureCaption(widget, state);
  state.fontPointSize = widget->font().pointSizeF();
  return state;
}

std::vector<int> ControlIds(int window) {
  Window* w = FindWindow(window);
  return w == nullptr ? std::vector<int>{} : w->order;
}

std::vector<int> TabOrder(int window) {
  Window* w = FindWindow(window);
  std::vector<int> ids;
  if (w == nullptr)
    return ids;
  std::map<QWidget*, int> idOf;
  for (auto& [id, control] : w->controls)
    idOf[control.widget] = id;
  QWidget* root = w->widget.get();
  for (QWidget* next = root->nextInFocusChain(); next != nullptr && next != root;
       next = next->nextInFocusChain()) {
    auto it = idOf.find(next);
    if (it != idOf.end() && (next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled())
      ids.push_back(it->second);
  }
  return ids;
}

int FocusedControl(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return -1;
  QWidget* focus = w->widget->focusWidget();
  for (auto& [id, control] : w->controls) {
    if (control.widget == focus)
      return id;
  }
  return -1;
}

std::string ToolTipUnderPointer(int window, int control, int line) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return {};
  QWidget* target = c->widget;
  QPoint at = target->rect().center();
  if (auto* list = dynamic_cast<QListWidget*>(target)) {
    if (line < 0 || line >= list->count())
      return {};
    list->scrollToItem(list->item(line));
    target = list->viewport();
    at = list->visualItemRect(list->item(line)).center();
  }
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
  QCoreApplication::sendEvent(target, &help);
  // A tip that is still fading out stays visible for a while: only a tip the event showed counts.
  const QString shown = help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return ToUtf8(Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText()
                                           : shown);
}

namespace {

QWidget* InputTarget(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || !c->widget->isEnabled() || BlockedByModal(c->widget))
    return nullptr;
  return c->widget;
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

void SendClick(QWidget* target, const QPoint& at, bool twice) {
  SendMouse(target, QEvent::MouseButtonPress, at);
  SendMouse(target, QEvent::MouseButtonRelease, at);
  if (twice) {
    SendMouse(target, QEvent::MouseButtonDblClick, at);
    SendMouse(target, QEvent::MouseButtonRelease, at);
  }
}

bool ClickOrDoubleClick(int window, int control, bool twice) {
  QWidget* target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  if (auto* button = dynamic_cast<QAbstractButton*>(target)) {
    button->click();
    if (twice)
      button->click();
    return true;
  }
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

}  // namespace

bool ClickControl(int window, int control) {
  return ClickOrDoubleClick(window, control, false);
}

bool DoubleClickControl(int window, int control) {
  return ClickOrDoubleClick(window, control, true);
}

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

bool PressArrowKey(int window, int control, bool down) {
  QWidget* target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  target->setFocus(Qt::OtherFocusReason);
  QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
  return true;
}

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
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
  field->insert(FromUtf8(text));
  return true;
}

bool RequestClose(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || BlockedByModal(w->widget.get()))
    return false;
  QCloseEvent event;
  QCoreApplication::sendEvent(w->widget.get(), &event);
  return true;
}

}  // namespace platform::gui
