/*
 * Turns call and message data into local notifications and keeps the ringing one in step with the
 * call and the system call screen. An incoming call passes a duplicate check, a freshness check, a
 * caller lookup and a last check that it was not answered meanwhile, and is then shown.
 * Notification ids are computed from the call, sender or group id, so ending a call can cancel its
 * notification without a stored table. The last shown and the accepted call id are the state these
 * steps share, and system events change the latter.
 */
#include "features/calls/services/incoming_call_notification_service.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "platform/local_notifications.h"
#include "platform/system_call_ui.h"
#include "l10n/keys/call.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <stdexcept>

// ---- the incoming call's data

namespace {

// The text under the first present key; absent or null gives none, any
// other value that is not text throws.
std::optional<QString> textAt(const QVariantMap& data, const char* snake, const char* camel) {
  for (const char* key : {snake, camel}) {
    const auto it = data.constFind(QLatin1String(key));
    // A null under the snake-case key does not end the search: the camel-case key is still tried.
    if (it == data.constEnd() || !it->isValid() || it->isNull()) continue;
    if (it->typeId() != QMetaType::QString)
      throw std::invalid_argument(std::string("incoming call field is not text: ") + key);
    return it->toString();
  }
  return std::nullopt;
}

}  // namespace

IncomingCallData IncomingCallData::fromMap(const QVariantMap& data) {
  IncomingCallData c;
  // Only an absent or null id gets a new UUID; an empty text stays empty. A generated id differs
  // on each parse of the same data, so the duplicate check cannot match such calls.
  c.callId = textAt(data, "call_id", "callId").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
  c.callerId = textAt(data, "caller_id", "callerId").value_or(QString());
  c.callerName = textAt(data, "caller_name", "callerName").value_or(QString::fromLatin1(defaultCallerName));
  c.callerAvatarUrl = textAt(data, "caller_avatar_url", "callerAvatarUrl");
  c.callType = textAt(data, "call_type", "callType").value_or(QStringLiteral("voice"));
  c.timestamp = parseIncomingCallTimestamp(data.value(QStringLiteral("timestamp")));
  return c;
}

QVariantMap IncomingCallData::toMap() const {
  // The keys are the camel-case ones fromMap also reads, and the time goes out in milliseconds, so
  // the map can be parsed back into the same call. An invalid time is written as null and reads
  // back as the current time.
  return {{"callId", callId},
          {"callerId", callerId},
          {"callerName", callerName},
          {"callerAvatarUrl", callerAvatarUrl ? QVariant(*callerAvatarUrl) : QVariant()},
          {"callType", callType},
          {"timestamp", timestamp.isValid() ? QVariant(timestamp.toMSecsSinceEpoch()) : QVariant()}};
}

IncomingCallData IncomingCallData::copyWith(const QString& name, const std::optional<QString>& avatar) const {
  IncomingCallData c = *this;
  c.callerName = name;
  // No avatar means "keep the present one"; this method cannot clear it.
  if (avatar) c.callerAvatarUrl = avatar;
  return c;
}

QDateTime parseIncomingCallTimestamp(const QVariant& value) {
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  if (!value.isValid() || value.isNull()) return now;
  bool isNumber = false;
  const qint64 n = value.toString().trimmed().toLongLong(&isNumber);
  // Text that is no whole number, zero and negative values count as "now", so a call without a
  // usable time passes the freshness check.
  if (!isNumber || n <= 0) return now;
  constexpr qint64 largestSeconds = 99'999'999'999;
  // Seconds and milliseconds are told apart by size: 1700000000 is within the limit and becomes
  // 1700000000000, while 1700000000000 is above it and stays as it is.
  const qint64 ms = n <= largestSeconds ? n * 1000 : n;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

bool incomingCallAcceptIsFresh(const QDateTime& callTime, const QDateTime& now) {
  if (!callTime.isValid() || !now.isValid()) return false;
  // A call time ahead of this device's clock counts as fresh, so clocks that disagree do not
  // silence a call.
  if (callTime > now) return true;
  return callTime.msecsTo(now) <= qint64(IncomingCallNotificationService::freshForSeconds) * 1000;
}

// ---- the service

IncomingCallNotificationService::IncomingCallNotificationService(AccountSession::Key key) : m_session(&key.session()) {}

// The connection's context is the system call UI, which can outlive this service, so it must be
// cut here. Otherwise the next session's service would add its own connection and get each event
// twice.
IncomingCallNotificationService::~IncomingCallNotificationService() { QObject::disconnect(m_systemEvents); }

IncomingCallNotificationService& IncomingCallNotificationService::instance() {
  return AccountSession::current().get<IncomingCallNotificationService>();
}

bool IncomingCallNotificationService::callAnswered(const QString& callId) {
  AccountSession* session = AccountSession::currentIfAny();
  const CallManager* calls = session ? session->find<CallManager>() : nullptr;
  // Without a session or a call manager, the call counts as not answered.
  return calls && calls->callIsAnswered(callId);
}

// FNV-1a over the key's UTF-8: the same key gives the same id in every run.
int IncomingCallNotificationService::notificationIdFor(const QString& key) {
  quint32 hash = 2166136261u;
  for (const char byte : key.toUtf8()) {
    // The cast matters for bytes above 127: a signed char would be sign-extended and change the
    // upper bits of the hash as well.
    hash ^= quint8(byte);
    hash *= 16777619u;
  }
  // Dropping the top bit keeps the id from being negative: 0x80000005 becomes 5.
  return int(hash & 0x7fffffffu);
}

namespace {
QJsonObject jsonOf(const QVariantMap& map) { return QJsonObject::fromVariantMap(map); }
QString kindOf(bool video) { return video ? QStringLiteral("video") : QStringLiteral("voice"); }
}  // namespace

LocalNotification IncomingCallNotificationService::incomingCallNotification(const IncomingCallData& call) {
  LocalNotification n;
  // endCall computes the same id from the call id to cancel this notification; change both
  // together.
  n.id = notificationIdFor(call.callId);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  n.title = call.callType == QLatin1String("video") ? t.text(tx::callNotifIncomingVideoTitle) : t.text(tx::callNotifIncomingVoiceTitle);
  n.body = t.text(tx::callNotifCallingYou, call.callerName);
  n.expandedText = t.text(tx::callNotifCallingYouOnHalvix, call.callerName);
  n.vibrationPattern = {0, 1000, 500, 1000};
  n.payload = jsonOf(call.toMap());
  return n;
}

LocalNotification IncomingCallNotificationService::missedCallNotification(const QString& callId, const QString& callerId,
                                                                          const QString& label, bool video) {
  const QString trimmed = label.trimmed();
  const QString name = trimmed.isEmpty() ? QString::fromLatin1(IncomingCallData::defaultCallerName) : trimmed;
  LocalNotification n;
  // The prefix gives the missed call an id apart from the ringing one, so cancelling the ringing
  // notification does not aim at this one.
  n.id = notificationIdFor(QStringLiteral("missed_") + callId);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  n.title = video ? t.text(tx::callNotifMissedVideo) : t.text(tx::callNotifMissedVoice);
  n.body = t.text(tx::callNotifFromCallBack, name);
  n.payload = QJsonObject{{"notification_type", "missed_call"},
                          {"callId", callId},
                          {"callerId", callerId},
                          {"callerName", name},
                          {"callType", kindOf(video)}};
  return n;
}

LocalNotification IncomingCallNotificationService::directMessageNotification(const QString& text, const QString& senderId,
                                                                             const QString& senderName) {
  const QString trimmed = senderName.trimmed();
  LocalNotification n;
  // The id depends on the sender alone, so all messages from one sender share it, and the prefix
  // keeps it apart from a group with the same id text.
  n.id = notificationIdFor(QStringLiteral("dm_") + senderId);
  n.title = trimmed.isEmpty() ? AppLocalizations::of(nullptr).text(tx::callNotifNewMessage) : trimmed;
  n.body = text.trimmed();
  // The payload carries the title as shown, so a blank sender name travels as the fallback text.
  n.payload = QJsonObject{{"notification_type", "dm"}, {"senderId", senderId}, {"senderName", n.title}};
  return n;
}

LocalNotification IncomingCallNotificationService::groupMessageNotification(const QString& groupId,
                                                                            const QString& groupName,
                                                                            const QString& text) {
  const QString trimmed = groupName.trimmed();
  LocalNotification n;
  n.id = notificationIdFor(QStringLiteral("group_") + groupId);
  n.title = trimmed.isEmpty() ? AppLocalizations::of(nullptr).text(tx::callNotifGroupMessage) : trimmed;
  n.body = text.trimmed();
  n.payload = QJsonObject{{"notification_type", "group"}, {"groupId", groupId}, {"groupName", n.title}};
  return n;
}

QCoro::Task<> IncomingCallNotificationService::showIncomingCall(IncomingCallData call) {
  // An empty id is never treated as a repeat. The id is stored before the first wait, so a second
  // report of the same call arriving during initialization is dropped.
  if (!call.callId.isEmpty() && call.callId == m_lastShown) co_return;
  m_lastShown = call.callId;
  const SessionGuard session;
  try {
    co_await LocalNotifications::instance().initialize();
    // The session may have ended during the wait, and this service belongs to it, so no member is
    // used until this check has passed.
    if (!session) co_return;
    watchSystemCallUi();
    co_await handleIncomingCallNotification(call.toMap());
  } catch (...) {
    // This platform cannot show it; the in-app card still rings.
  }
}

QCoro::Task<> IncomingCallNotificationService::handleIncomingCallNotification(QVariantMap map) {
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  // Age is checked before the caller lookup, so an old call costs no lookup.
  if (!incomingCallAcceptIsFresh(parseIncomingCallTimestamp(map.value(QStringLiteral("timestamp"))), now)) co_return;
  const IncomingCallData data = co_await withResolvedCaller(IncomingCallData::fromMap(map));
  // Asked after the lookup because the call may be answered while the lookup is waiting.
  if (callAnswered(data.callId)) co_return;
  co_await LocalNotifications::instance().show(incomingCallNotification(data));
}

QCoro::Task<IncomingCallData> IncomingCallNotificationService::withResolvedCaller(IncomingCallData call) {
  try {
    CallerIdentityResolver& resolver = m_session->get<CallerIdentityResolver>();
    const ResolvedCaller who = co_await resolver.resolve(call.callerId);
    QString name = call.callerName;
    // The resolved name wins, then the name sent with the call if it is neither blank nor the
    // default; otherwise the name stays as it came.
    if (who.hasName())
      name = who.name->trimmed();
    else if (!name.trimmed().isEmpty() && name != QLatin1String(IncomingCallData::defaultCallerName))
      name = name.trimmed();
    co_return call.copyWith(name, who.hasAvatar() ? who.pictureUrl : call.callerAvatarUrl);
  } catch (...) {
    // No name found: the call shows as it came.
    co_return call;
  }
}

QCoro::Task<> IncomingCallNotificationService::showMissedCall(QString callId, QString callerId, QString label, bool video) {
  const SessionGuard session;
  co_await LocalNotifications::instance().initialize();
  try {
    // The ringing notification is taken down before the missed one goes up. A failure here must
    // not stop the missed call from being shown.
    co_await endCall(callId);
  } catch (...) {
    // The system call screen may have nothing to end.
  }
  if (!session) co_return;
  m_lastShown.clear();
  co_await LocalNotifications::instance().show(missedCallNotification(callId, callerId, label, video));
}

QCoro::Task<> IncomingCallNotificationService::showDirectMessage(QString text, QString senderId, QString senderName) {
  co_await LocalNotifications::instance().initialize();
  co_await LocalNotifications::instance().show(directMessageNotification(text, senderId, senderName));
}

QCoro::Task<> IncomingCallNotificationService::showGroupMessage(QString groupId, QString groupName, QString text) {
  co_await LocalNotifications::instance().initialize();
  co_await LocalNotifications::instance().show(groupMessageNotification(groupId, groupName, text));
}

QCoro::Task<> IncomingCallNotificationService::endCall(QString callId) {
  // Each mark is cleared only when it names this call, so ending one call leaves another's marks
  // alone. Clearing the last shown id lets the same call be shown again.
  if (!callId.isEmpty() && callId == m_accepted) m_accepted.clear();
  if (!callId.isEmpty() && callId == m_lastShown) m_lastShown.clear();
  co_await SystemCallUi::instance().endCall(callId);
  co_await LocalNotifications::instance().cancel(notificationIdFor(callId));
}

void IncomingCallNotificationService::watchSystemCallUi() {
  // Connected once per service; later calls find the connection live and return.
  if (m_systemEvents) return;
  SystemCallUi& ui = SystemCallUi::instance();
  // The handler captures no service pointer but looks up the current session's service at each
  // event, so an event without a session does nothing.
  m_systemEvents = QObject::connect(&ui, &SystemCallUi::event, &ui, [](SystemCallEvent kind, const QString& callId) {
    if (AccountSession* session = AccountSession::currentIfAny())
      if (auto* self = session->find<IncomingCallNotificationService>()) self->onSystemCallEvent(kind, callId);
  });
}

void IncomingCallNotificationService::onSystemCallEvent(SystemCallEvent kind, const QString& callId) {
  if (callId.isEmpty()) return;
  // The id is passed to the inner coroutine by value, because it runs on after this handler has
  // returned and the caller's reference may be gone.
  const auto endThere = [](const QString& id) {
    // The system screen goes with the call; nothing here waits for it.
    fireAndForget(
        [](QString id) -> QCoro::Task<> {
          try {
            co_await SystemCallUi::instance().endCall(id);
          } catch (...) {
            // The system's call screen may already be gone; the call is over either way.
          }
        }(id),
        QStringLiteral("call.notification.end"));
  };
  switch (kind) {
    case SystemCallEvent::accept:
      // The id stays until a decline, an end, a timeout of an unanswered call, or endCall for this
      // same id.
      m_accepted = callId;
      break;
    case SystemCallEvent::decline:
      m_accepted.clear();
      endThere(callId);
      break;
    case SystemCallEvent::ended:
      // The system reports the end itself, so it is not asked to end the call again.
      m_accepted.clear();
      break;
    case SystemCallEvent::timeout:
      // The system screen can time out although the call was answered in the app; ending it then
      // would hit a live call, so the event is ignored and the accepted id kept.
      if (callAnswered(callId)) break;
      m_accepted.clear();
      endThere(callId);
      break;
    default:
      break;
  }
}
