#pragma once

// A call invitation as a push announced it, kept for the next start.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

struct CallNotificationPayload {
  QString callId;  // never empty: the caller id, "_" and the time in ms when none came
  QString callerId;
  QString callerName;
  bool isVideo = false;
  QDateTime receivedAt;  // when the invite was sent, else when it arrived (UTC)

  // The caller's name when there is one, else the caller id.
  QString displayLabel() const { return callerName.isEmpty() ? callerId : callerName; }
  QJsonObject toJson() const;
  // None without a caller id.
  static std::optional<CallNotificationPayload> fromJson(const QVariantMap& map);
  bool operator==(const CallNotificationPayload&) const = default;
};
