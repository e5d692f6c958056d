/*
 * Asks AuthStorage on each call and keeps no id of its own; callers get an empty string in place
 * of an exception.
 */
#include "core/shared/services/app_link_actions.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/auth/auth_storage.h"

QCoro::Task<QString> linkSignedInUserId() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString()).trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_link.session_user"));
    co_return QString();
  }
}
