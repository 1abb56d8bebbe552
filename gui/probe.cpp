// The toolkit-neutral part of the test probe: the stand-in for the user and the questions of other
// threads that wait for an answer.
#include "gui/probe.h"
#include "gui/backend.h"

namespace platform::gui {

void SetResponder(Responder* responder) {
  detail::SetCurrentResponder(responder);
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

}  // namespace platform::gui
