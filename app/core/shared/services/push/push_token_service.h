#pragma once

// This device's push identity, and the logout payload that tells the backend
// which device and push token to forget. The desktop does not register for
// push; sign-out still posts the payload so the server can revoke the
// session. Static members only.

#include "core/shared/utils/ordered_json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct LogoutCredentials {
  QString refreshToken;
  QString provider;
  QString providerToken;
};

class PushTokenService {
public:
  static constexpr const char* deviceIdKey = "halvix_push_device_id";
  static constexpr const char* pushTokenKey = "push_notification_token";

  // Records that push is unsupported here (pushPermissionOutcome); registers nothing.
  static QCoro::Task<> registerPushToken(QString userId);
  // Sign-out: posts the logout payload and drops the stored push token and
  // the user's offline copies. Never fails.
  static QCoro::Task<> unregisterPushToken(std::optional<QString> userId,
                                           LogoutCredentials credentials = LogoutCredentials());
  // After a forced sign-out. An empty user id does nothing.
  static QCoro::Task<> deregisterPushTokensForForcedLogout(QString userId);

  // Keys in this order: userId, platform, pushToken, deviceId, refreshToken,
  // provider, providerToken; the optional ones only when non-empty.
  static OrderedJson buildLogoutPayload(const QString& deviceId, const std::optional<QString>& pushToken,
                                        const std::optional<QString>& userId,
                                        const LogoutCredentials& credentials = {});

  // This installation's id: a UUID v4 made and stored on first use.
  static QString deviceId();



private:
  static std::optional<QString> readPushToken();
  static void clearPushToken();
  static QCoro::Task<> postLogout(OrderedJson payload);
};
