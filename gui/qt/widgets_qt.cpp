// The widgets of the control kinds on Qt 6, and the conversions every file of the backend uses.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>

#include "gui/backend.h"
#include "gui/qt/backend_qt.h"

namespace gui::qt {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

QString BoxText(const std::string& text) {
  QString result = FromUtf8(text);
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

QImage ToQImage(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  QImage view(image.pixels.data(), image.width, image.height, image.width * 4,
              QImage::Format_RGBA8888);
  return view.copy();  // the QImage must not outlive the vector it was made from
}

// Set on every control as well, so that a font the host gives one class of controls does not win
// over it.
QFont WindowFont() {
  QFont font = QGuiApplication::font();
  font.setPointSize(8);
  return font;
}

QString ToolTipText(const QString& text) {
  // Preformatted: the tip keeps a long path on one line (the toolkit would wrap a long tip, at
  // its blanks and after its separators) and shows every blank as typed.
  return text.isEmpty() ? QString()
                        : QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                              QStringLiteral("</p>");
}

const char kPlainToolTip[] = "sicharoPlainToolTip";

void SetPlainToolTip(QWidget* widget, const QString& text) {
  widget->setProperty(kPlainToolTip, text);
  widget->setToolTip(ToolTipText(text));
}

// ---- Windows ----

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

void WindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() &&
      !windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!isEnabled())
    return;
  Event request;
  request.window = number_;
  request.type = EventType::CloseRequest;
  detail::PostEvent(request);
}

// ---- Texts ----

TextControl::TextControl(bool elideMiddle, QWidget* parent)
    : QLabel(parent), elideMiddle_(elideMiddle) {
  // Plain text always: a path must never be read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TextControl::SetFullText(const QString& text) {
  full_ = text;
  ShowText();
}

void TextControl::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowText();
}

void TextControl::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    ShowText();
}

void TextControl::ShowText() {
  if (!elideMiddle_) {
    setText(full_);
    return;
  }
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
  setText(shown);
  SetPlainToolTip(this, shown == full_ ? QString() : full_);
}

// ---- Push buttons and list boxes ----

void PushButtonControl::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void PushButtonControl::initStyleOption(QStyleOptionButton* option) const {
  QPushButton::initStyleOption(option);
  option->state |= QStyle::State_KeyboardFocusChange;
}

bool PushButtonControl::ShowsFocusFrame() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return (option.state & QStyle::State_HasFocus) &&
         (option.state & QStyle::State_KeyboardFocusChange);
}

QString ListControl::ShownLine(int row) const {
  QListWidgetItem* line = item(row);
  if (line == nullptr)
    return {};
  // Where the host's style puts an item's text, and the margin it leaves on either side of it.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // A line wider than the view is drawn within the view's width (the view scrolls no sideways).
  option.rect = visualItemRect(line);
  option.rect.setWidth(qMin(option.rect.width(), viewport()->width() - 2 * spacing()));
  option.text = line->text();
  option.features |= QStyleOptionViewItem::HasDisplay;
  const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
  return option.fontMetrics.elidedText(option.text, textElideMode(), room.width() - 2 * margin);
}

void ListControl::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && count() > 0 &&
      selectionModel()->selectedRows().isEmpty()) {
    setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// ---- Frames ----

void FrameControl::paintEvent(QPaintEvent*) {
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
    style()->drawItemText(&painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          option.palette, isEnabled(), option.text, QPalette::WindowText);
}

int FrameControl::LineOffset(const QStyleOptionFrame& frame) const {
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

QRect FrameControl::CaptionRect(const QStyleOptionGroupBox& option) const {
  const QSize size =
      option.fontMetrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, option.text);
  return QRect(kCaptionIndent, 0, size.width(), size.height());
}

QRect FrameControl::CaptionRect() const {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  return CaptionRect(option);
}

// ---- Images ----

void ImageControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    PostControlEvent(window_, id_, ControlEventType::Click);
  event->accept();
}

void ImageControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    PostControlEvent(window_, id_, ControlEventType::DoubleClick);
  event->accept();
}

}  // namespace gui::qt
