#pragma once

// The subscription token: a bearer credential of the backend that the local
// runners started for the signed-in user present. It is kept in secure
// storage with its owner and validity and handed out while it is valid and
// belongs to the signed-in user; a token of another account counts as none,
// so an account switch needs no clean-up, and sign-out removes it. It is
// never logged or shown, and reaches a child process only through its
// environment, never its arguments (which every local user can list).

#include <QDateTime>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct SubscriptionToken {
  QString id;
  QString userId;
  QStringList scopes;
  QDateTime createdDate;
  QDateTime expiresAt;
  std::optional<QDateTime> lastUsedAt;
  qint64 usageCount = 0;
  bool isActive = true;
  qint64 rateLimitPerHour = 1000;

  QJsonObject toJson() const;
};

struct SubscriptionTokenCreateResponse : SubscriptionToken {
  QString token;

  // Times that are absent or unreadable are the start of the epoch, so such
  // a token is never valid.
  static SubscriptionTokenCreateResponse fromJson(const QJsonObject& json);
};

class SubscriptionTokenService {
public:
  // The variable of a child's environment that carries the token.
  static constexpr const char* environmentName = "HALVIX_SUBSCRIPTION_TOKEN";
  // The secure-storage keys this service owns.
  static QStringList storedKeys();

  // The stored token while it is valid and the signed-in user's, else a
  // new one. Throws when creating fails, a write to secure storage included.
  static QCoro::Task<QString> ensureToken();
  // POST "/SubscriptionToken/Create"; stores the token for the signed-in
  // user with its creation and expiry times.
  static QCoro::Task<SubscriptionTokenCreateResponse> createToken();
  // The signed-in user's stored token; none on any failure.
  static QCoro::Task<std::optional<QString>> getStoredToken();
  // Whether the signed-in user's stored token is before its expiry; false
  // on any failure.
  static QCoro::Task<bool> hasValidToken();
  // `base` with the token set for a child process to start with.
  static QCoro::Task<QProcessEnvironment> childEnvironment(QProcessEnvironment base);
};
