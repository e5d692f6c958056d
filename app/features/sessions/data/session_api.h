#pragma once

// The signed-in user's devices as the sessions screens see them: the hubs
// listed for the account, and signing one device out of the account.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct UserDevice {
  QString id;
  QString type;
  QString name;
  bool online = false;  // only a boolean true counts

  static UserDevice fromJson(const QJsonObject& obj);
  // "hub", "hublite", "mainhub", "raspberryhub", "hubhub" or any type ending
  // in "hub", except a voice hub.
  bool isHub() const;
  bool operator==(const UserDevice&) const = default;
};

struct RevokeResult {
  bool revoked = false;
  bool pushDelivered = false;
  bool blocked = false;  // a blocked device is never revoked
  std::optional<QDateTime> unlockAtUtc;

  // `success` is the envelope's flag, the fallback for a missing "revoked".
  static RevokeResult fromJson(const QJsonObject& data, bool success);
};

class SessionApi {
public:
  // The hubs among the user's devices, in answer order. Failures are raised.
  static QCoro::Task<QList<UserDevice>> hubsByUser(QString userId);
  // Sends the stored refresh token along when there is one. Failures are raised.
  static QCoro::Task<RevokeResult> revokeDevice(QString deviceId);
};
