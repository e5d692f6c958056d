#include "core/shared/services/auth/account_store.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/secure_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QCoro::Task<> AccountStore::pruneUnrestorable() { co_return; }

QCoro::Task<> AccountStore::clearAll() {
  auto& store = SecureStore::instance();
  co_await store.remove(savedAccountsKey);
  co_await store.remove(activeAccountKey);
}

QCoro::Task<QList<SavedAccount>> AccountStore::listAccounts() {
  QList<SavedAccount> out;
  try {
    const auto text = co_await SecureStore::instance().read(savedAccountsKey);
    if (!text || text->isEmpty()) co_return out;
    const auto doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray()) co_return out;
    for (const auto& v : doc.array()) {
      if (!v.isObject()) continue;
      auto account = SavedAccount::fromJson(v.toObject());
      if (!account.userId.isEmpty()) out.append(account);
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.list"));
    out.clear();
  }
  co_return out;
}

QCoro::Task<std::optional<QString>> AccountStore::getActiveUserId() {
  try {
    const auto id = co_await SecureStore::instance().read(activeAccountKey);
    if (id && !id->isEmpty()) co_return id;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.active"));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> AccountStore::setActive(QString userId) {
  const auto accounts = co_await listAccounts();
  const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; });
  if (it == accounts.end()) co_return false;
  const SavedAccount account = *it;
  AuthStorage::endRefresh();
  AuthStorage::bumpEpoch();
  const auto nonEmpty = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
  AuthSessionSave session;
  session.token = account.token;
  session.refreshToken = account.refreshToken;
  session.userId = account.userId;
  session.role = nonEmpty(account.role);
  session.expireDateUtc = nonEmpty(account.expireDate);
  session.refreshExpireDateUtc = nonEmpty(account.refreshTokenExpireDate);
  session.provider = nonEmpty(account.provider);
  session.providerToken = nonEmpty(account.providerToken);
  const bool saved = co_await AuthStorage::save(session);
  if (!saved) co_return false;
  co_await SecureStore::instance().write(activeAccountKey, userId);
  co_return true;
}
