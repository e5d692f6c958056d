#pragma once

// Sign-in, session, refresh, account and realtime-connection events as
// crash-report breadcrumbs (secrets redacted); the abnormal ones also reach
// the diagnostic log. Every operation is synchronous and never throws.

#include <QString>
#include <QVariantMap>

#include <optional>

class AuthTelemetry {
public:
  static void emitEvent(const QString& event, const QVariantMap& data = {}, const QString& level = QStringLiteral("info"),
                        bool anomaly = false);

  // The correlation id of the run, sent as "X-Correlation-Id".
  static QString runId();
  static QString beginRefreshCycle();
  static void endRefreshCycle();
  static std::optional<QString> refreshCycleId();

  static void loginSuccess(const QString& method, const QString& userId, const QString& deviceId);
  static void loginFailure(const QString& reason, const QString& method, std::optional<int> status = std::nullopt);
  static void sessionCreated(const QString& deviceId, const std::optional<QString>& userId);
  static void sessionRevoked(const QString& reason, const std::optional<QString>& userId = std::nullopt,
                             const std::optional<QString>& sessionId = std::nullopt);
  static void accountAdded(const QString& userId);
  static void accountRemoved(const QString& userId, bool wasActive);
  static void accountSwitched(const QString& fromUserId, const QString& toUserId);
  static void refreshStarted();
  static void refreshSucceeded(bool rotated, const std::optional<QString>& userId);
  static void refreshRotation(int newTokenLength, const std::optional<QString>& userId);
  static void refreshFailed(bool definitive, const QString& reason, std::optional<int> status = std::nullopt);
  static void refreshTokenExpired(const std::optional<QString>& userId);
  static void accessTokenExpired(const QString& trigger);
  static void logout(const QString& userId);
  static void logoutAll(const QString& userId, int sessionCount);
  static void signalrConnected();
  static void signalrDisconnected(const QString& reason);
  static void mqttConnected();
  static void mqttDisconnected();

  // The field rules of the breadcrumb data, exposed for tests.
  static QVariantMap sanitize(const QVariantMap& data);
};
