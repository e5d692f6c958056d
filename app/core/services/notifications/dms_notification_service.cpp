#include "core/services/notifications/dms_notification_service.h"

#include "core/shared/services/signalr/dms_signalr_service.h"

#include <QDebug>

#include <exception>

QCoro::Task<> DmsNotificationService::handleRemoteMessage(const RemoteMessage& message) {
  // Copied first: the caller's message may be gone once this suspends.
  const QVariantMap data = message.data;
  if (data.value(QStringLiteral("type")).toString() != u"dm") co_return;
  const QString messageId = data.value(QStringLiteral("messageId")).toString();
  if (messageId.isEmpty()) {
    qDebug().noquote() << "[DmsNotificationService] No messageId in push notification";
    co_return;
  }
  DMSSignalRService& hub = DMSSignalRService::instance();
  if (!hub.connected()) co_return;
  try {
    co_await hub.ackReceived(messageId);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[DmsNotificationService] acknowledgement failed:" << e.what();
  } catch (...) {
    // A lost acknowledgement only means the server may push the message again.
    qDebug().noquote() << "[DmsNotificationService] acknowledgement failed";
  }
}
