// The toolkit's own messages on Qt 6.
//
// Qt talks on standard error about things that are no fault of the program (a display that does
// not answer before the offscreen one is taken, a runtime directory it makes up). A cron job mails
// every such line, so on the offscreen display the chatter is dropped. While the window system
// opens, it is not yet known which display it gets: the messages are held until then, and printed
// after all when a real display (or none) comes out of it. Critical and fatal messages always
// pass at once.
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

#include "gui/qt/backend_qt.h"

namespace gui::qt {

namespace {

enum class Chatter { Hold, Drop };

struct HeldMessage {
  QtMsgType type;
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

std::mutex chatterMutex;  // guards the values below
QtMessageHandler previousMessageHandler = nullptr;
Chatter chatter = Chatter::Hold;
std::vector<HeldMessage> heldMessages;

void PassOn(QtMessageHandler handler, const HeldMessage& m) {
  if (handler == nullptr)
    return;
  const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                   m.function.empty() ? nullptr : m.function.c_str(),
                                   m.category.empty() ? nullptr : m.category.c_str());
  handler(m.type, context, m.text);
}

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  QtMessageHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(chatterMutex);
    handler = previousMessageHandler;
    if (type != QtCriticalMsg && type != QtFatalMsg) {
      if (chatter == Chatter::Drop)
        return;
      heldMessages.push_back({type, context.file != nullptr ? context.file : "", context.line,
                              context.function != nullptr ? context.function : "",
                              context.category != nullptr ? context.category : "", text});
      return;
    }
  }
  if (handler != nullptr)
    handler(type, context, text);
}

}  // namespace

void HoldQtMessages() {
  std::lock_guard<std::mutex> lock(chatterMutex);
  chatter = Chatter::Hold;
  heldMessages.clear();
  previousMessageHandler = qInstallMessageHandler(FilterQtMessage);
}

void EndHoldingQtMessages(bool drop) {
  std::vector<HeldMessage> held;
  QtMessageHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(chatterMutex);
    held.swap(heldMessages);
    handler = previousMessageHandler;
    if (drop) {
      chatter = Chatter::Drop;
      return;
    }
    qInstallMessageHandler(handler);
    previousMessageHandler = nullptr;
  }
  for (const HeldMessage& m : held)
    PassOn(handler, m);
}

void RestoreQtMessages() {
  std::lock_guard<std::mutex> lock(chatterMutex);
  if (previousMessageHandler == nullptr)
    return;
  qInstallMessageHandler(previousMessageHandler);
  previousMessageHandler = nullptr;
  heldMessages.clear();
}

}  // namespace gui::qt
