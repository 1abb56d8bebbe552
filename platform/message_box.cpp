#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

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

void SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(handlerMutex);
  messageHandler = std::move(handler);
}

bool AskYesNo(const std::string& title, const std::string& text) {
  QuestionHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handler = questionHandler;
  }
  return handler ? handler(title, text) : false;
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
  // No window: one message on standard error, carriage returns as line breaks.
  std::string plain = title + ": ";
  for (char c : text)
    plain += (c == '\r') ? '\n' : c;
  std::fprintf(stderr, "%s\n", plain.c_str());
}

}  // namespace platform
