// Message boxes and dialogs on Qt 6, the boxes of questions asked by other threads included, and a
// file handed to the desktop.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/qt/backend_qt.h"

namespace gui {

namespace qt {

QWidget* ForegroundWindow() {
  if (QWidget* modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}

bool BlockedByModal(QWidget* widget) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != widget->window();
}

}  // namespace qt

using namespace qt;

namespace {

// Where no box can be seen, a message goes to standard error, one line.
// The save-file dialog refuses a file whose folder does not exist: a box says so, and the dialog
// stays open with the name as typed.
class SaveFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.dir().exists()) {
        std::string text = "Den Ordner '";
        text += info.absolutePath().toStdString();
        text += "' gibt es nicht.\rBitte einen vorhandenen Ordner wählen.";
        detail::RunMessageBox(windowTitle().toStdString(), text);
        return;
      }
    }
    QFileDialog::accept();
  }
};

std::map<const detail::Question*, QPointer<QMessageBox>>& OpenQuestionBoxes() {
  static std::map<const detail::Question*, QPointer<QMessageBox>> boxes;
  return boxes;
}

// A Yes/No box with the look's icon; Enter presses the look's default button, which has the
// focus when the box opens.
void SetUpYesNoBox(QMessageBox& box, const QuestionLook& look) {
  box.setIcon(look.icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
  box.setDefaultButton(look.defaultButton == DefaultButton::No ? QMessageBox::No
                                                               : QMessageBox::Yes);
}

std::string LocalPath(const QUrl& url) {
  if (!url.isLocalFile())
    return {};
  return QFile::encodeName(url.toLocalFile()).toStdString();
}

}  // namespace

namespace detail {

bool BoxesCanBeSeen() {
  return !S().offscreen || S().boxesOnOffscreen;
}

void ShowQuestionBox(const std::shared_ptr<Question>& question) {
  auto* box =
      new QMessageBox(QMessageBox::NoIcon, FromUtf8(question->title), BoxText(question->text),
                      question->yesNo ? (QMessageBox::Yes | QMessageBox::No)
                                      : QMessageBox::StandardButtons(QMessageBox::Ok));
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  if (question->yesNo)
    SetUpYesNoBox(*box, question->look);
  OpenQuestionBoxes()[question.get()] = box;
  std::weak_ptr<Question> weak = question;
  QObject::connect(box, &QMessageBox::finished, box, [weak, box](int) {
    if (auto q = weak.lock())
      ResolveQuestion(q, box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->show();
}

void CloseQuestionBox(const Question* question) {
  auto& boxes = OpenQuestionBoxes();
  auto it = boxes.find(question);
  if (it == boxes.end())
    return;
  QPointer<QMessageBox> box = it->second;
  boxes.erase(it);
  if (box) {
    box->hide();
    box->deleteLater();
  }
}

}  // namespace detail

QMessageBox* qt::OpenQuestionBox() {
  for (auto& [question, box] : OpenQuestionBoxes()) {
    if (box && box->isVisible())
      return box.data();
  }
  return nullptr;
}

void qt::DestroyQuestionBoxes() {
  for (auto& [question, box] : OpenQuestionBoxes())
    delete box.data();
  OpenQuestionBoxes().clear();
}

// ---- Message boxes and dialogs ----

namespace detail {

bool RunYesNoBox(const std::string& title, const std::string& text, const QuestionLook& look) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No, ForegroundWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  SetUpYesNoBox(box, look);
  return box.exec() == QMessageBox::Yes;
}

void RunMessageBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), BoxText(text), QMessageBox::Ok,
                  ForegroundWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

DialogAnswer RunFolderDialog(const std::string& title) {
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

DialogAnswer RunSaveFileDialog(const std::string& title, const std::string& fileName,
                               const std::vector<std::string>& filters) {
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

// The desktop's program for the file's type (xdg-open on Linux), started on its own.
bool RunDesktopOpener(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(FromUtf8(path)));
}

}  // namespace detail

}  // namespace gui
