// The boxes and dialogs of the GUI thread, shared by every backend: what the window system does
// before any toolkit box is shown. Nothing is shown before the window system is open; the test
// probe's stand-in answers in the user's place; without a display nobody could see a box, so it
// gets the answer of a box closed unread. Only then does the backend show its own box.
#include <optional>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/probe.h"
#include "platform/message_box.h"

namespace platform::gui {

namespace {

DialogAnswer FromResponder(const std::optional<std::string>& answer) {
  return answer ? DialogAnswer{true, *answer} : DialogAnswer{};
}

}  // namespace

bool AskYesNo(const std::string& title, const std::string& text, const QuestionLook& look) {
  if (!IsOpen())
    return false;
  if (Responder* responder = detail::CurrentResponder())
    return responder->AnswerQuestion(title, text, look) == Answer::Yes;
  if (!detail::BoxesCanBeSeen())
    return false;
  return detail::RunYesNoBox(title, text, look);
}

void ShowMessage(const std::string& title, const std::string& text) {
  if (!IsOpen())
    return;
  if (Responder* responder = detail::CurrentResponder()) {
    responder->AcknowledgeMessage(title, text);
    return;
  }
  if (!detail::BoxesCanBeSeen()) {
    platform::WriteMessageToStandardError(title, text);
    return;
  }
  detail::RunMessageBox(title, text);
}

DialogAnswer ChooseFolder(const std::string& title) {
  if (!IsOpen())
    return {};
  if (Responder* responder = detail::CurrentResponder())
    return FromResponder(responder->AnswerFolderDialog(title));
  if (!detail::BoxesCanBeSeen())
    return {};
  return detail::RunFolderDialog(title);
}

DialogAnswer ChooseSaveFile(const std::string& title, const std::string& fileName,
                            const std::vector<std::string>& filters) {
  if (!IsOpen())
    return {};
  if (Responder* responder = detail::CurrentResponder())
    return FromResponder(responder->AnswerSaveFileDialog(title, fileName, filters));
  if (!detail::BoxesCanBeSeen())
    return {};
  return detail::RunSaveFileDialog(title, fileName, filters);
}

}  // namespace platform::gui
