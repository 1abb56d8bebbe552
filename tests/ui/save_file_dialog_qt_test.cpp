// Qt's own save-file dialog, with nobody standing in for the user: a file in a folder that does
// not exist is refused with a box that says so, and the dialog stays open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <string>

#include "test_support.h"
#include "ui_test_support.h"

namespace {

using testing_support::TempDir;
using ui_testing::UiTest;

TEST_F(UiTest, SaveFileDialogSaysWhenTheFolderDoesNotExistAndStaysOpen) {
  gui::SetResponder(nullptr);  // the toolkit's own dialog and box
  gui::ShowBoxesOnInvisibleDisplay(true);
  BuildMainWindow(windows);
  TempDir dir;
  const std::string missingFolder = dir / "fehlt";

  // The user: types a name in the missing folder and presses Save, reads the box and closes it,
  // then cancels the dialog that is still open.
  enum class Step { TypeAndSave, ReadBox, Cancel, Done };
  Step step = Step::TypeAndSave;
  std::string boxText;
  bool dialogOpenAfterBox = false;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (elapsed.elapsed() > 20000) {  // something else is open: end it rather than hang
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (step == Step::TypeAndSave && dialog != nullptr) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(missingFolder + "/Backup.log"));
      step = Step::ReadBox;
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    } else if (step == Step::ReadBox && box != nullptr) {
      boxText = box->text().toStdString();
      step = Step::Cancel;
      box->accept();
    } else if (step == Step::Cancel && dialog != nullptr) {
      dialogOpenAfterBox = dialog->isVisible();
      step = Step::Done;
      dialog->reject();
    }
  });
  user.start();
  const gui::DialogAnswer answer =
      gui::ChooseSaveFile("Protokoll speichern unter", "Backup.log", {"Logdatei (*.log)"});
  user.stop();
  EXPECT_EQ(step, Step::Done);
  EXPECT_EQ(boxText, "Den Ordner '" + missingFolder +
                         "' gibt es nicht.\nBitte einen vorhandenen Ordner wählen.");
  EXPECT_TRUE(dialogOpenAfterBox);
  EXPECT_FALSE(answer.chosen);
}

}  // namespace
