#pragma once

// One location report of a user.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct UserLocation {
  QString id;
  QString userId;
  double latitude = 0;
  double longitude = 0;
  std::optional<double> accuracyMeters;
  std::optional<double> altitudeMeters;
  std::optional<double> speedMetersPerSecond;
  std::optional<double> batteryLevelPercent;
  QDateTime reportedAtUtc;
  std::optional<QDateTime> createdAtUtc;
  QString platform;  // lower case

  static UserLocation fromMap(const QJsonObject& json);
  // A report of this computer's own position, stamped with this platform.
  static UserLocation ofThisComputer(double latitude, double longitude, QDateTime reportedAtUtc);
  // ISO-8601 converted to UTC, else "yyyy-MM-ddTHH:mm:ss" as local time;
  // nothing for anything else.
  static std::optional<QDateTime> parseTime(const QJsonValue& value);
};

// Moved bytewise in lists: long histories insert and remove in the middle.
Q_DECLARE_TYPEINFO(UserLocation, Q_RELOCATABLE_TYPE);
