// The toolkit-neutral part of the test probe: the stand-in for the user, installed in the
// toolkit's place as the window system's answerer of boxes, and the questions of other threads
// that wait for an answer, and what the shared registry tells of a window.
#include "gui/probe.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/registry.h"

namespace gui {

namespace {

DialogAnswer FromResponder(const std::optional<std::string>& answer) {
  return answer ? DialogAnswer{true, *answer} : DialogAnswer{};
}

// The responder as the window system's answerer.
class ResponderAnswerer : public detail::BoxAnswerer {
 public:
  explicit ResponderAnswerer(Responder& responder) : responder_(responder) {}

  bool YesNo(const std::string& title, const std::string& text, const QuestionLook& look) override {
    return responder_.AnswerQuestion(title, text, look) == Answer::Yes;
  }
  void Message(const std::string& title, const std::string& text) override {
    responder_.AcknowledgeMessage(title, text);
  }
  DialogAnswer Folder(const std::string& title) override {
    return FromResponder(responder_.AnswerFolderDialog(title));
  }
  DialogAnswer SaveFile(const std::string& title, const std::string& fileName,
                        const std::vector<std::string>& filters) override {
    return FromResponder(responder_.AnswerSaveFileDialog(title, fileName, filters));
  }
  bool OpenFile(const std::string& path) override { return responder_.OpenWithDesktop(path); }
  void Present(const std::shared_ptr<detail::Question>& question) override {
    if (!question->yesNo) {
      responder_.AcknowledgeMessage(question->title, question->text);
      detail::ResolveQuestion(question, false);
      return;
    }
    const Answer answer =
        responder_.AnswerQuestion(question->title, question->text, question->look);
    if (answer != Answer::Later)
      detail::ResolveQuestion(question, answer == Answer::Yes);
  }

 private:
  Responder& responder_;
};

std::unique_ptr<ResponderAnswerer> installed;  // GUI thread only

}  // namespace

void SetResponder(Responder* responder) {
  auto answerer = responder != nullptr ? std::make_unique<ResponderAnswerer>(*responder) : nullptr;
  detail::SetAnswerer(answerer.get());
  installed = std::move(answerer);
}

std::vector<int> ControlIds(int window) {
  const detail::WindowRecord* w = detail::FindWindowRecord(window);
  return w == nullptr ? std::vector<int>{} : w->order;
}

bool ClickControl(int window, int control) {
  return detail::ClickOrDoubleClick(window, control, false);
}

bool DoubleClickControl(int window, int control) {
  return detail::ClickOrDoubleClick(window, control, true);
}

int WaitingQuestionCount() {
  return static_cast<int>(detail::WaitingQuestions().size());
}

int AnswerWaitingQuestions(bool yes) {
  const auto waiting = detail::WaitingQuestions();
  for (const auto& question : waiting)
    detail::ResolveQuestion(question, yes);
  return static_cast<int>(waiting.size());
}

}  // namespace gui
