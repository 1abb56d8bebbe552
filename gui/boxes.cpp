// The boxes and dialogs of the GUI thread, shared by every backend: what the window system does
// before any box is shown. Nothing is shown before the window system is open; then the answerer in
// charge answers. The toolkit's answerer shows the backend's own box, or, without a display,
// where nobody could see a box, gives the answer of a box closed unread.
#include <memory>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "platform/message_box.h"

namespace gui {

namespace {

class ToolkitAnswerer : public detail::BoxAnswerer {
 public:
  bool YesNo(const std::string& title, const std::string& text, const QuestionLook& look) override {
    return detail::BoxesCanBeSeen() && detail::RunYesNoBox(title, text, look);
  }
  void Message(const std::string& title, const std::string& text) override {
    if (detail::BoxesCanBeSeen())
      detail::RunMessageBox(title, text);
    else
      platform::WriteMessageToStandardError(title, text);
  }
  DialogAnswer Folder(const std::string& title) override {
    return detail::BoxesCanBeSeen() ? detail::RunFolderDialog(title) : DialogAnswer{};
  }
  DialogAnswer SaveFile(const std::string& title, const std::string& fileName,
                        const std::vector<std::string>& filters) override {
    return detail::BoxesCanBeSeen() ? detail::RunSaveFileDialog(title, fileName, filters)
                                    : DialogAnswer{};
  }
  bool OpenFile(const std::string& path) override {
    return detail::BoxesCanBeSeen() && detail::RunDesktopOpener(path);
  }
  void Present(const std::shared_ptr<detail::Question>& question) override {
    if (detail::BoxesCanBeSeen()) {
      detail::ShowQuestionBox(question);
      return;
    }
    // Nobody could see the box: the answer is No, and an OK box's text goes to standard error.
    if (!question->yesNo)
      platform::WriteMessageToStandardError(question->title, question->text);
    detail::ResolveQuestion(question, false);
  }
};

ToolkitAnswerer toolkitAnswerer;
detail::BoxAnswerer* installedAnswerer = nullptr;  // GUI thread only

}  // namespace

namespace detail {

BoxAnswerer& CurrentAnswerer() {
  return installedAnswerer != nullptr ? *installedAnswerer : toolkitAnswerer;
}

void SetAnswerer(BoxAnswerer* answerer) {
  installedAnswerer = answerer;
}

}  // namespace detail

bool AskYesNo(const std::string& title, const std::string& text, const QuestionLook& look) {
  return IsOpen() && detail::CurrentAnswerer().YesNo(title, text, look);
}

void ShowMessage(const std::string& title, const std::string& text) {
  if (IsOpen())
    detail::CurrentAnswerer().Message(title, text);
}

DialogAnswer ChooseFolder(const std::string& title) {
  return IsOpen() ? detail::CurrentAnswerer().Folder(title) : DialogAnswer{};
}

DialogAnswer ChooseSaveFile(const std::string& title, const std::string& fileName,
                            const std::vector<std::string>& filters) {
  return IsOpen() ? detail::CurrentAnswerer().SaveFile(title, fileName, filters) : DialogAnswer{};
}

bool OpenWithDesktop(const std::string& path) {
  return IsOpen() && detail::CurrentAnswerer().OpenFile(path);
}

}  // namespace gui
