/*
 * Keeps the chosen hub in three places: the preferences, the held id and the notifier. Both
 * coroutines take a SessionGuard before waiting for the user's key and test it afterwards, so a
 * session that ended meanwhile changes nothing.
 */
#include "core/services/devices/active_hub_store.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

ActiveHubStore::ActiveHubStore(AccountSession::Key) {}

ActiveHubStore& ActiveHubStore::instance() { return AccountSession::current().get<ActiveHubStore>(); }

QCoro::Task<QString> ActiveHubStore::userKey() {
  const QString scope = co_await activeUserScope();
  co_return QString::fromLatin1(prefsKey) + u':' + scope;
}

QCoro::Task<bool> ActiveHubStore::setActive(QString hubId) {
  if (hubId.isEmpty()) co_return false;
  const SessionGuard account;
  const QString key = co_await userKey();
  if (!account) co_return false;
  try {
    // Written first, so the held id and the notifier change only once the choice is stored.
    if (!Preferences::instance().setString(key, hubId)) co_return false;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("active_hub.save"));
    co_return false;
  }
  m_hubId = hubId;
  m_notifier.setValue(hubId);
  co_return true;
}

QCoro::Task<std::optional<QString>> ActiveHubStore::getActiveHubId() {
  const SessionGuard account;
  const QString key = co_await userKey();
  if (!account) co_return std::nullopt;
  try {
    // No stored value empties the held id too, so activeHubId() then agrees with the null result.
    m_hubId = Preferences::instance().getString(key).value_or(QString());
  } catch (...) {
    // The held id stays.
  }
  if (m_hubId.isEmpty()) co_return std::nullopt;
  co_return QString(m_hubId);
}

