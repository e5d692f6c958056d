#pragma once

// The one device registration that the backend has accepted but provisioning
// has not confirmed yet. A second attempt of the same user for the same kind
// of device within a day replaces that record instead of leaving an orphan.

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

struct PendingDeviceRegistration {
  QString userId;
  QString deviceType;
  QString deviceId;
  QString deviceToken;
  QDateTime startedAt;  // UTC

  static constexpr std::chrono::hours maxAge{24};

  // Absent unless the four texts are non-empty and startedAt parses.
  static std::optional<PendingDeviceRegistration> fromJson(const QJsonValue& json);
  OrderedJson toJson() const;
  // Same user and device type, and started less than a day before `now`
  // (never in the future).
  bool isClaimableBy(const QString& deviceType, const QDateTime& now, const QString& userId) const;

  bool operator==(const PendingDeviceRegistration&) const = default;
};

// Errors of the secure storage are swallowed: reads give absent, writes are dropped.
class PendingDeviceRegistrationStore {
public:
  // Also wiped with the session at sign-out.
  static constexpr const char* storageKey = "pending_device_registration_v1";

  // Replaces any earlier one; stores nothing unless the four texts are non-empty.
  static QCoro::Task<> remember(PendingDeviceRegistration registration);
  static QCoro::Task<std::optional<PendingDeviceRegistration>> read();
  // The stored registration when it is this user's, for this device type and
  // younger than a day. One a day old or older is cleared; another user's or
  // another type's stays.
  static QCoro::Task<std::optional<PendingDeviceRegistration>> claimFor(QString deviceType, QString userId);
  static QCoro::Task<> clear();
};
