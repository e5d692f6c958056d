/*
 * Reads call data out of a push payload and remembers the id of the last call shown, per account
 * session.
 */
#include "core/services/calls/incoming_call_notification_service.h"

namespace {
// Returns the first key's value that is present and not empty as text, so the order of the keys is
// their priority and an empty "callId" falls through to "call_id".
QString firstText(const QVariantMap& data, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const auto v = data.value(QLatin1String(k));
    if (v.isValid() && !v.isNull() && !v.toString().isEmpty()) return v.toString();
  }
  return {};
}
}  // namespace

IncomingCallData IncomingCallData::fromMap(const QVariantMap& data) {
  IncomingCallData c;
  c.callId = firstText(data, {"callId", "call_id"});
  c.callerId = firstText(data, {"callerId", "caller_id"});
  c.callerName = firstText(data, {"callerName", "caller_name"});
  c.avatarUrl = firstText(data, {"avatarUrl", "avatar_url", "callerAvatar"});
  c.callType = firstText(data, {"callType", "call_type"});
  const QString t = firstText(data, {"timestamp", "time"});
  bool isNumber = false;
  const qint64 ms = t.toLongLong(&isNumber);
  // Text that is a whole number is milliseconds since the epoch, so "1000" is one second after it;
  // other text is read as ISO, and missing text gives an invalid time.
  c.time = isNumber ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromString(t, Qt::ISODateWithMs);
  return c;
}

IncomingCallNotificationService::IncomingCallNotificationService(AccountSession::Key) {}

IncomingCallNotificationService& IncomingCallNotificationService::instance() { return AccountSession::current().get<IncomingCallNotificationService>(); }

QCoro::Task<> IncomingCallNotificationService::showIncomingCall(const IncomingCallData& call) {
  if (!call.callId.isEmpty() && call.callId == m_lastShown) co_return;
  m_lastShown = call.callId;
}

void IncomingCallNotificationService::endCall(const QString& callId) {
  // An end for any other call leaves the remembered one alone.
  if (callId == m_lastShown) m_lastShown.clear();
}
