/*
 * Converts a call invitation to JSON and back, filling in a missing time and call id when reading
 * so that later code can rely on both.
 */
#include "features/calls/services/call_notification_payload.h"

#include "core/runtime/clock.h"

QJsonObject CallNotificationPayload::toJson() const {
  return QJsonObject{{"callId", callId},
                     {"callerId", callerId},
                     {"callerName", callerName},
                     {"isVideo", isVideo},
                     {"receivedAt", receivedAt.toUTC().toString(Qt::ISODateWithMs)}};
}

std::optional<CallNotificationPayload> CallNotificationPayload::fromJson(const QVariantMap& map) {
  CallNotificationPayload p;
  p.callerId = map.value(QStringLiteral("callerId")).toString();
  if (p.callerId.isEmpty()) return std::nullopt;
  p.callId = map.value(QStringLiteral("callId")).toString();
  p.callerName = map.value(QStringLiteral("callerName")).toString();
  // Going through text accepts a real flag, the number 1 and the strings "true", "True" or "1"
  // alike.
  const QString video = map.value(QStringLiteral("isVideo")).toString().toLower();
  p.isVideo = video == u"true" || video == u"1";
  const QDateTime at = QDateTime::fromString(map.value(QStringLiteral("receivedAt")).toString(), Qt::ISODateWithMs);
  p.receivedAt = at.isValid() ? at.toUTC() : Clock::instance().nowUtc();
  // This must follow the time, which it is built from: caller "u1" at 1700000000000 ms gives
  // "u1_1700000000000".
  if (p.callId.isEmpty()) p.callId = p.callerId + u'_' + QString::number(p.receivedAt.toMSecsSinceEpoch());
  return p;
}
