/*
 * Stores JSON objects as text in the preferences, each under a key made of the prefix, the user's
 * scope and the caller's key. Reads and writes build that key through fullKey, which asks the
 * session for the scope on each call, so a change of account leads to other entries without any
 * being moved. The clearing methods work by key prefix and take the REST client's offline copies
 * along with the preference entries.
 */
#include "core/shared/services/app_data_cache.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/services/lan/offline_queue.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonDocument>
#include <QJsonParseError>

AppDataCache& AppDataCache::instance() { return AppRoot::current().get<AppDataCache>(); }

QCoro::Task<QString> AppDataCache::scope() {
  QString userId;
  try {
    const auto session = co_await AuthStorage::read();
    userId = session.userId.value_or(QString());
  } catch (...) {
    // An unreadable session reads as signed out ("anon"); the session store reports it.
  }
  const QString scope = userScopeFor(userId);
  co_return scope;
}

QCoro::Task<QString> AppDataCache::fullKey(QString key) {
  const QString s = co_await scope();
  co_return QString::fromLatin1(prefix) + s + QLatin1Char(':') + key;
}

QCoro::Task<std::optional<QJsonObject>> AppDataCache::readJson(QString key) {
  const QString full = co_await fullKey(key);
  std::optional<QString> text;
  try {
    text = Preferences::instance().getString(full);
  } catch (const std::exception& e) {
    throw AppDataCacheFormatError(e.what());
  } catch (...) {
    throw AppDataCacheFormatError("app cache entry could not be read");
  }
  if (!text || text->isEmpty()) co_return std::nullopt;
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    throw AppDataCacheFormatError(QStringLiteral("app cache entry is not JSON: %1").arg(error.errorString()).toStdString());
  }
  // Valid JSON of another shape, such as "[1]", reads as absent and does not throw.
  if (!doc.isObject()) co_return std::nullopt;
  co_return doc.object();
}

QCoro::Task<bool> AppDataCache::writeJson(QString key, QJsonObject value) {
  const QString full = co_await fullKey(key);
  const bool stored = Preferences::instance().setString(full, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
  co_return stored;
}

QCoro::Task<bool> AppDataCache::writeOrderedJson(QString key, OrderedJson value) {
  const QString full = co_await fullKey(key);
  const bool stored = Preferences::instance().setString(full, QString::fromUtf8(OrderedJsonIo::toBytes(value)));
  co_return stored;
}

// The prefix passed in must end with the colon after the scope: without it, clearing "u1" would
// also take the entries of "u12". A failure is reported here and goes no further.
void AppDataCache::removeWithPrefix(const QString& keyPrefix) {
  try {
    auto& prefs = Preferences::instance();
    for (const auto& key : prefs.keysWithPrefix(keyPrefix)) prefs.remove(key);
    // The REST client's offline copies share the cache's keys in a store of their own.
    OfflineCopyStore::instance().removeWithPrefix(keyPrefix);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_cache.clear"));
  }
}

QCoro::Task<> AppDataCache::clearCurrentUser() {
  // Unlike clearAll, this does not ask isCacheEntry, so the offline queue and shortcut lists under
  // this scope go too.
  const QString s = co_await scope();
  removeWithPrefix(QString::fromLatin1(prefix) + s + QLatin1Char(':'));
}

void AppDataCache::clearForUser(const QString& userId) {
  // A blank id would map to the signed-out scope and clear the entries kept there.
  if (userId.trimmed().isEmpty()) return;
  removeWithPrefix(QString::fromLatin1(prefix) + userScopeFor(userId) + QLatin1Char(':'));
}

bool AppDataCache::isCacheEntry(const QString& fullKey) {
  const QString full = QString::fromLatin1(prefix);
  if (!fullKey.startsWith(full)) return false;
  // "<prefix><scope>:<key>"; a scope is a user id or "anon" and has no colon.
  const qsizetype colon = fullKey.indexOf(u':', full.size());
  if (colon < 0) return true;
  // The search began after the prefix, which has colons of its own. In
  // "halvix:app_cache:u1:shortcuts:x" the prefix is 17 characters long, the colon found is at 19
  // and the key is "shortcuts:x", so the entry is no cache.
  const QStringView key = QStringView(fullKey).mid(colon + 1);
  if (key == QLatin1String(OfflineQueue::cacheKey)) return false;
  return !key.startsWith(QLatin1String("shortcuts:"));
}

QCoro::Task<bool> AppDataCache::clearAll() {
  bool cleared = true;
  try {
    auto& prefs = Preferences::instance();
    // A failed removal is remembered but does not end the loop, so the remaining entries are still
    // tried.
    for (const auto& key : prefs.keysWithPrefix(QString::fromLatin1(prefix)))
      if (isCacheEntry(key) && !prefs.remove(key)) cleared = false;
    // The REST client's offline copies are answers the server gives again.
    if (!OfflineCopyStore::instance().removeWithPrefix(QString::fromLatin1(prefix))) cleared = false;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_cache.clear_all"));
    cleared = false;
  }
  co_return cleared;
}
