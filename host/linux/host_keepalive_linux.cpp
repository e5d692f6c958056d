/*
 * Holds a logind inhibitor between "begin" and "end" on the keep-alive channel. begin() sends an
 * asynchronous Inhibit call whose reply handler stores the descriptor, and end() drops it. A reply
 * can arrive after end(), so the wanted flag records the latest request for the handler to check.
 */
#include "host_keepalive.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <memory>
#include <optional>

namespace {

constexpr const char* kKeepAliveChannel = "halvix/host_keepalive";

// Holding the descriptor holds the inhibitor; dropping it lets the computer sleep again.
struct SleepInhibitor {
  bool wanted = false;
  std::optional<QDBusUnixFileDescriptor> held;
  QObject context;

  void begin() {
    wanted = true;
    if (held) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Halvix") << QStringLiteral("Hosting AI for your other devices")
         << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), &context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
      // After begin, end, begin with no reply yet, the first reply is kept and the second finds
      // held set; a reply after a final end finds wanted false. A descriptor not stored here is
      // closed along with its reply, which gives up that inhibitor.
      if (reply.isError() || !wanted || held) return;
      held = reply.value();
    });
  }
  void end() {
    wanted = false;
    held.reset();
  }
};

}  // namespace

void RegisterHostKeepAlive(Engine* engine) {
  static SleepInhibitor inhibitor;
  engine->setNativeHandler(QString::fromLatin1(kKeepAliveChannel),
                           [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                             if (call.method == u"begin") {
                               inhibitor.begin();
                               // Answered without waiting for logind, so success means the request
                               // was noted, not that an inhibitor is held.
                               result->success();
                             } else if (call.method == u"end") {
                               inhibitor.end();
                               result->success();
                             } else {
                               result->notImplemented();
                             }
                           });
}
