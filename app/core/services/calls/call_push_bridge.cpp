#include "core/services/calls/call_push_bridge.h"

#include "core/shared/services/storage/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

QCoro::Task<> CallPushBridge::handleBackgroundMessage(const RemoteMessage& message) {
  const auto& d = message.data;
  const bool isCall = d.contains("callId") || d.contains("call_id") || d.contains("callerId") || d.contains("caller_id");
  if (!isCall) co_return;
  const auto bytes = QJsonDocument(QJsonObject::fromVariantMap(d)).toJson(QJsonDocument::Compact);
  Preferences::instance().setString(pendingKey, QString::fromUtf8(bytes));
}
