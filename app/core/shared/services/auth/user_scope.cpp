#include "core/shared/services/auth/user_scope.h"

#include "core/shared/services/auth/auth_storage.h"

QString userScopeFor(const QString& userId) {
  const QString trimmed = userId.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("anon") : trimmed;
}

QCoro::Task<QString> activeUserScope() {
  try {
    const auto session = co_await AuthStorage::read();
    co_return userScopeFor(session.userId.value_or(QString()));
  } catch (...) {
    // Unreadable storage reads as signed out here; the store reports it itself.
    co_return QStringLiteral("anon");
  }
}

QString lanPskKey(const QString& userId) { return QStringLiteral("lan_psk:") + userId.trimmed(); }

QString lanPskIdKey(const QString& userId) { return QStringLiteral("lan_psk_id:") + userId.trimmed(); }
