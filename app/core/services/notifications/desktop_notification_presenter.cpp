/*
 * Sends desktop notifications as D-Bus calls on the session bus and awaits each reply, with 5000
 * ms allowed per call. Both ways of showing one filter by platform and meet in notify, which first
 * checks that a service answers and remembers success in m_setUp. The id in the reply is what a
 * caller passes back later to replace or close that notification. Errors and standard exceptions
 * are logged and turned into an empty result.
 */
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

// Works in one pass over the original text, so the ampersand of an entity just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c".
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

// A missing or empty list means both desktop platforms. Listed names are lowercased, so "Linux"
// matches "linux"; a current platform other than these two is refused even when listed.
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
  // An error reply and a call that ran into the time limit both count as no service.
  co_return !pending.isError();
}

QCoro::Task<> DesktopNotificationPresenter::show(QString title, QString body, std::optional<QStringList> platforms) {
  if (!shouldRender(platforms)) co_return;
  // Only a notification with neither title nor body is skipped; a blank title alone is replaced in
  // notify.
  if (title.trimmed().isEmpty() && body.trimmed().isEmpty()) co_return;
  (void)co_await notify(std::move(title), std::move(body), 0);
}

QCoro::Task<std::optional<uint>> DesktopNotificationPresenter::showReplacing(QString title, QString body,
                                                                              uint replacesId) {
  if (!shouldRender(std::nullopt)) co_return std::nullopt;
  const std::optional<uint> id = co_await notify(std::move(title), std::move(body), replacesId);
  co_return id;
}

QCoro::Task<std::optional<uint>> DesktopNotificationPresenter::notify(QString title, QString body, uint replacesId) {
  try {
    // The flag is set only after a successful answer and stays set, so later notifications skip
    // the extra round trip.
    if (!m_setUp) {
      const bool ready = co_await setUp();
      if (!ready) co_return std::nullopt;  // tried again with the next notification
      m_setUp = true;
    }
    QDBusMessage call = notifyCall(QStringLiteral("Notify"));
    // The service expects exactly this order and these types: application name, replaced id as
    // unsigned, icon, title, body, actions, hints, timeout. Icon, actions and hints stay empty,
    // and -1 leaves the display time to the service. Only the body is escaped, since the title is
    // plain text.
    call << QString::fromLatin1(appName) << replacesId << QString()
         << (title.trimmed().isEmpty() ? QString::fromLatin1(appName) : title) << escapeBody(body) << QStringList()
         << QVariantMap() << -1;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, notifyCallLimitMs);
    co_await pending;
    // The typed reply also reports an error when the answer does not carry an unsigned id, so
    // value() is read only from a matching reply.
    QDBusPendingReply<uint> reply(pending);
    if (reply.isError()) {
      qDebug().noquote() << QStringLiteral("[DesktopNotification] toast failed: ") + reply.error().message();
      co_return std::nullopt;
    }
    co_return reply.value();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[DesktopNotification] toast failed: ") + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

QCoro::Task<> DesktopNotificationPresenter::close(uint id) {
  try {
    // Zero is never the id of a shown notification, and before a successful set-up this object has
    // shown none, so neither case needs a call.
    if (id == 0 || !m_setUp) co_return;
    QDBusMessage call = notifyCall(QStringLiteral("CloseNotification"));
    call << id;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, notifyCallLimitMs);
    co_await pending;
    if (pending.isError())
      qDebug().noquote() << QStringLiteral("[DesktopNotification] close failed: ") + pending.error().message();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[DesktopNotification] close failed: ") + QString::fromUtf8(e.what());
  }
}
