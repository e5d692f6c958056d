#pragma once

// The user's server-side settings as "/Setting/get" gives them.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

struct UserSettings {
  QString id;
  bool allowPushNotification = false;
  bool showVoiceButton = false;
  bool allowChatNotification = false;
  bool trackUserLocation = false;
  bool showCompanyOnDashboard = false;

  static UserSettings fromJson(const QJsonObject& json);
  // Absent or null: false; a number: equals 1; a text: "true", "1", "yes" or
  // "on" after trimming, any case.
  static bool normalizeBool(const QJsonValue& value);
  bool operator==(const UserSettings&) const = default;
};
