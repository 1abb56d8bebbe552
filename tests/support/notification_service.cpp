// A stand-in for the desktop's notification service, for the tests: it takes the name
// org.freedesktop.Notifications on the bus at argv[1], writes each Notify call it gets to the
// file argv[2] (the summary on one line, the body after it, then a line "--") and creates
// "<argv[2]>.ready" once it is listening. It ends by itself after 60 seconds.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

class Service : public QDBusVirtualObject {
 public:
  explicit Service(QString record) : record_(std::move(record)) {}

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.Notifications"))
      return false;
    if (message.member() == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(
          QVariant(QStringList{QStringLiteral("body"), QStringLiteral("body-markup")})));
      return true;
    }
    if (message.member() == QLatin1String("Notify") && message.arguments().size() == 8) {
      const QList<QVariant> arguments = message.arguments();
      QFile file(record_);
      if (file.open(QIODevice::Append)) {
        file.write((arguments[3].toString() + "\n" + arguments[4].toString() + "\n--\n").toUtf8());
        file.close();
      }
      connection.send(message.createReply(QVariant::fromValue(uint{1})));
      return true;
    }
    return false;
  }

 private:
  QString record_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notification_service BUS-ADDRESS RECORD-FILE\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("service"));
  Service service(QString::fromLocal8Bit(argv[2]));
  if (!bus.isConnected() ||
      !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "notification_service: cannot serve on %s\n", argv[1]);
    return 1;
  }
  QFile ready(QString::fromLocal8Bit(argv[2]) + ".ready");
  ready.open(QIODevice::WriteOnly);
  ready.close();
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  return app.exec();
}
