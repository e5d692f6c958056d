#pragma once

// Where the account is signed in: its sessions and signing them out, the
// user's devices and hubs, and signing one device out of the account. Every
// operation raises the request's failure unchanged.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// One signed-in session of the account. The server marks the session of
// this very sign-in as current; nothing here compares tokens.
struct SessionInfo {
  QString sessionId;
  QString deviceType = QStringLiteral("User");
  QString deviceName;
  std::optional<QDateTime> lastSeen;  // UTC
  bool current = false;

  static SessionInfo fromJson(const QJsonObject& obj);
  // Not current and with an id.
  bool canSignOut() const { return !current && !sessionId.isEmpty(); }
  bool operator==(const SessionInfo&) const = default;
};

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

struct RevokeOthersResult {
  bool ok = false;  // succeeded and not blocked
  int revokedCount = 0;
  bool blocked = false;
  std::optional<QDateTime> unlockAtUtc;

  static RevokeOthersResult fromJson(const QJsonObject& data, bool success);
};

class SessionApi {
public:
  // In the server's order; an answer without a list is an empty one.
  static QCoro::Task<QList<SessionInfo>> sessions();
  // Records "session.revoked" when the session was signed out.
  static QCoro::Task<RevokeResult> revokeSession(QString sessionId);
  // Records "logout.all" when the request succeeded and was not blocked.
  static QCoro::Task<RevokeOthersResult> revokeOtherSessions();
  // The user's devices that have an id, in answer order.
  static QCoro::Task<QList<UserDevice>> devicesByUser(QString userId);
  // The hubs among the user's devices, in answer order. Failures are raised.
  static QCoro::Task<QList<UserDevice>> hubsByUser(QString userId);
  // Sends the stored refresh token along when there is one. Failures are raised.
  static QCoro::Task<RevokeResult> revokeDevice(QString deviceId);
};
