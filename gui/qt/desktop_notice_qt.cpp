// The desktop notice on Linux: one call of the freedesktop notification service on the user's
// session bus, over a connection of its own that is closed again at once.
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/desktop_notice.h"

namespace gui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kConnectionName = QStringLiteral("sicharo-desktop-notice");

// A value in a bus address: every byte outside the few that may stand as they are as "%xx".
std::string EscapedAddressValue(const std::string& value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string escaped;
  for (unsigned char c : value) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kDigits[c >> 4];
      escaped += kDigits[c & 15];
    }
  }
  return escaped;
}

// The user's session bus: as the environment names it, or where nothing does (a cron job) the
// socket the user's session keeps in its runtime folder. Empty when there is none.
std::string SessionBusAddress() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named != nullptr && named[0] != '\0')
    return named;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && runtime[0] == '/'
                                 ? std::string(runtime)
                                 : "/run/user/" + std::to_string(getuid());
  const std::string socket = folder + "/bus";
  struct stat status {};
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
    return std::string();
  return "unix:path=" + EscapedAddressValue(socket);
}

// The body as a service that reads markup in it shows it as written.
QString EscapedMarkup(const QString& text) {
  return text.toHtmlEscaped();
}

bool Notify(QDBusConnection& bus, const DesktopNotice& notice) {
  const QDBusMessage capabilities =
      bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                              QStringLiteral("GetCapabilities")),
               QDBus::Block, kNoticeBusTimeoutMs);
  if (capabilities.type() != QDBusMessage::ReplyMessage)
    return false;
  const bool markup =
      !capabilities.arguments().isEmpty() &&
      capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
  QString body = QString::fromStdString(notice.text);
  if (markup)
    body = EscapedMarkup(body);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{2}));  // critical
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("sicharo"));
  call << QStringLiteral("Sicharo") << uint{0} << QStringLiteral("sicharo")
       << QString::fromStdString(notice.title) << body << QStringList() << hints << int{-1};
  const QDBusMessage reply = bus.call(call, QDBus::Block, kNoticeBusTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool ShowDesktopNotice(const DesktopNotice& notice) {
  // The bus's connections are served by a thread of their own inside the toolkit's bus module,
  // which the blocking calls here wait on: they need no application object, and the program
  // calls this once its window system is closed.
  const std::string address = SessionBusAddress();
  if (address.empty())
    return false;
  bool shown = false;
  {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), kConnectionName);
    if (bus.isConnected())
      shown = Notify(bus, notice);
  }
  QDBusConnection::disconnectFromBus(kConnectionName);
  return shown;
}

int RunNoticeProcess(const std::vector<std::string>&) {
  return 1;
}

}  // namespace gui
