/*
 * Keeps one process-wide question handler and one message handler behind a mutex, and routes
 * AskYesNo and ShowMessage to them. Callers copy the handler under the lock and call it only after
 * releasing it. That way a handler that blocks on a modal box never holds up another thread
 * installing a handler. With no handler, a question counts as No and a message becomes one line on
 * standard error.
 */
#include "platform/message_box.h"

#include <mutex>

#include "platform/process.h"

namespace platform {

namespace {
std::mutex handlerMutex;
QuestionHandler questionHandler;
MessageHandler messageHandler;
}  // namespace

void SetQuestionHandler(QuestionHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  questionHandler = std::move(handler);
}

void SetQuestionHandler(std::function<bool(const std::string&, const std::string&)> handler) {
  // An empty handler clears the slot instead of storing a wrapper around nothing, which would
  // throw when called.
  if (!handler) {
    SetQuestionHandler(QuestionHandler());
    return;
  }
  SetQuestionHandler(
      [handler = std::move(handler)](const std::string& title, const std::string& text,
                                     const QuestionLook&) { return handler(title, text); });
}

void SetQuestionHandler(std::nullptr_t) {
  SetQuestionHandler(QuestionHandler());
}

void SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  messageHandler = std::move(handler);
}

bool AskYesNo(const std::string& title, const std::string& text, const QuestionLook& look) {
  QuestionHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handler = questionHandler;
  }
  return handler ? handler(title, text, look) : false;
}

void ShowMessage(const std::string& title, const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handler = messageHandler;
  }
  if (handler) {
    handler(title, text);
    return;
  }
  WriteMessageToStandardError(title, text);
}

void WriteMessageToStandardError(const std::string& title, const std::string& text) {
  std::string line = title + ": ";
  bool pendingBreak = false;  // a space is owed once more text follows
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      pendingBreak = true;
      continue;
    }
    // line always ends with ": " or text. Example: "Copy" with "a\r\n\rb\n" gives "Copy: a b" and
    // a newline, because the break run owes one space that is paid only when b follows.
    if (pendingBreak && line.back() != ' ')
      line += ' ';
    pendingBreak = false;
    line += c;
  }
  line += '\n';
  WriteStandardError(line);
}

}  // namespace platform
