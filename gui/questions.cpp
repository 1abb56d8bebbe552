// Boxes asked for by other threads, shared by every backend: a worker thread asks Yes/No (or shows
// an OK box), the GUI thread shows the box while the windows keep running, and only the asking
// thread waits for the answer.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "platform/message_box.h"

namespace gui {

namespace {

std::mutex questionsMutex;  // guards the two values below
bool acceptingQuestions = false;
std::vector<std::shared_ptr<detail::Question>> waitingQuestions;

// GUI thread: shows the box of a question asked by another thread, without waiting for it.
void Present(const std::shared_ptr<detail::Question>& question) {
  if (!detail::IsResolved(question))
    detail::CurrentAnswerer().Present(question);
}

// Any thread but the GUI thread: shows the box on the GUI thread and waits for the answer.
bool AskFromOtherThread(bool yesNo, const std::string& title, const std::string& text,
                        const QuestionLook& look = {}) {
  auto question = std::make_shared<detail::Question>();
  question->yesNo = yesNo;
  question->title = title;
  question->text = text;
  question->look = look;
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    if (!acceptingQuestions)
      return false;
    waitingQuestions.push_back(question);
    if (!detail::HandToGuiThread([question] { Present(question); })) {
      std::erase(waitingQuestions, question);
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(question->mutex);
  question->answered.wait(lock, [&] { return question->done; });
  return question->yes;
}

}  // namespace

namespace detail {

void ResolveQuestion(const std::shared_ptr<Question>& question, bool yes) {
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
  CloseQuestionBox(question.get());
}

bool IsResolved(const std::shared_ptr<Question>& question) {
  std::lock_guard<std::mutex> lock(question->mutex);
  return question->done;
}

std::vector<std::shared_ptr<Question>> WaitingQuestions() {
  std::lock_guard<std::mutex> lock(questionsMutex);
  return waitingQuestions;
}

}  // namespace detail

void InstallMessageBoxHandlers() {
  platform::SetQuestionHandler(
      [](const std::string& title, const std::string& text, const QuestionLook& look) {
        return detail::OnGuiThread() ? gui::AskYesNo(title, text, look)
                                     : AskFromOtherThread(true, title, text, look);
      });
  platform::SetMessageHandler([](const std::string& title, const std::string& text) {
    if (detail::OnGuiThread())
      ShowMessage(title, text);
    else
      AskFromOtherThread(false, title, text);
  });
}

void StopAnsweringQuestions() {
  std::vector<std::shared_ptr<detail::Question>> waiting;
  {
    std::lock_guard<std::mutex> lock(questionsMutex);
    acceptingQuestions = false;
    waiting = waitingQuestions;
  }
  for (auto& question : waiting)
    detail::ResolveQuestion(question, false);
}

void AcceptQuestions() {
  std::lock_guard<std::mutex> lock(questionsMutex);
  acceptingQuestions = IsOpen();
}

}  // namespace gui
