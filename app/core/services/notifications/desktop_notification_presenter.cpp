#include "core/services/notifications/desktop_notification_presenter.h"

#include "core/runtime/service_owner.h"
#include "platform/platform_name.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QtDebug>

#include <qcoro/qcorodbuspendingcall.h>

namespace {
const QString notifyService = QStringLiteral("org.freedesktop.Notifications");
const QString notifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notifyInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int notifyCallLimitMs = 5000;

QDBusMessage notifyCall(const QString& method) {
  return QDBusMessage::createMethodCall(notifyService, notifyPath, notifyInterface, method);
}
}  // namespace

DesktopNotificationPresenter& DesktopNotificationPresenter::instance() { return AppRoot::current().get<DesktopNotificationPresenter>(); }

QString DesktopNotificationPresenter::escapeBody(const QString& body) {
  QString out;
  out.reserve(body.size());
  for (const QChar c : body) {
    if (c == u'&') out += QStringLiteral("&amp;");
    else if (c == u'<') out += QStringLiteral("&lt;");
    else if (c == u'>') out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

bool DesktopNotificationPresenter::shouldRender(const std::optional<QStringList>& platforms) {
  QStringList targets;
  if (platforms && !platforms->isEmpty()) {
    for (const QString& p : *platforms) targets << p.toLower();
  } else {
    targets = {QStringLiteral("windows"), QStringLiteral("linux")};
  }
  const QString current = QString::fromLatin1(PlatformName::word);
  return (current == u"windows" || current == u"linux") && targets.contains(current);
}

// Asking the service for its identity starts it when it is activatable and
// tells whether anyone serves notifications at all.
QCoro::Task<bool> DesktopNotificationPresenter::setUp() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  QDBusPendingCall pending = bus.asyncCall(notifyCall(QStringLiteral("GetServerInformation")), notifyCallLimitMs);
  co_await pending;
  co_return !pending.isError();
}

QCoro::Task<> DesktopNotificationPresenter::show(QString title, QString body, std::optional<QStringList> platforms) {
  try {
    if (!shouldRender(platforms)) co_return;
    if (title.trimmed().isEmpty() && body.trimmed().isEmpty()) co_return;
    if (!m_setUp) {
      const bool ready = co_await setUp();
      if (!ready) co_return;  // tried again with the next notification
      m_setUp = true;
    }
    QDBusMessage call = notifyCall(QStringLiteral("Notify"));
    call << QString::fromLatin1(appName) << 0u << QString()
         << (title.trimmed().isEmpty() ? QString::fromLatin1(appName) : title) << escapeBody(body) << QStringList()
         << QVariantMap() << -1;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, notifyCallLimitMs);
    co_await pending;
    if (pending.isError())
      qDebug().noquote() << QStringLiteral("[DesktopNotification] toast failed: ") + pending.error().message();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[DesktopNotification] toast failed: ") + QString::fromUtf8(e.what());
  }
}
