/*
 * Keeps display names by user id in memory and mirrors them as one JSON object in the preferences,
 * under a key for each user scope. warmUp loads the stored names first, lays the backend's
 * connected people over them and writes the result back. That order matters: the fetched names
 * must replace the stored ones.
 */
#include "features/calls/services/caller_name_cache.h"

#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "core/services/connections/connections_api.h"

#include <QJsonDocument>
#include <QJsonObject>

CallerNameCache& CallerNameCache::instance() { return AccountSession::current().get<CallerNameCache>(); }

CallerNameCache::CallerNameCache(AccountSession::Key) {}

QCoro::Task<> CallerNameCache::warmUp() {
  const SessionGuard session;
  co_await loadPersisted();
  if (!session) co_return;
  try {
    const QList<ConnectionListItem> people = co_await ConnectionsApi::list(QStringLiteral("connected"));
    if (!session) co_return;
    for (const ConnectionListItem& person : people) {
      // The id is trimmed but keeps its case, so keys here are case-sensitive.
      const QString id = person.user.userId.trimmed();
      const QString name = person.user.displayName().trimmed();
      if (id.isEmpty() || name.isEmpty()) continue;
      // Names are merged in, so a stored person who is absent from the list is kept.
      m_names.insert(id, name);
    }
    // A fetch that succeeds marks the cache warm even if the list was empty.
    m_warm = true;
  } catch (...) {
    // The stored names stay.
  }
  if (!session) co_return;
  co_await persist();
}

QCoro::Task<> CallerNameCache::loadPersisted() {
  const SessionGuard session;
  try {
    const QString scope = co_await activeUserScope();
    if (!session) co_return;
    const std::optional<QString> stored = Preferences::instance().getString(keyPrefix + scope);
    if (!stored) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    // Malformed JSON yields a null document, so it is rejected here just like an array.
    if (!doc.isObject()) co_return;
    const QJsonObject map = doc.object();
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (it.key().isEmpty() || !it.value().isString() || it.value().toString().isEmpty()) continue;
      m_names.insert(it.key(), it.value().toString());
      // Set per accepted entry, so a stored object without usable names does not count as warm.
      m_warm = true;
    }
  } catch (...) {
    // Nothing stored counts as nothing kept.
  }
}

QCoro::Task<> CallerNameCache::persist() {
  const SessionGuard session;
  try {
    const QString scope = co_await activeUserScope();
    if (!session) co_return;
    QJsonObject map;
    // The whole map replaces the stored object, including names that were only loaded from it.
    for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it) map.insert(it.key(), it.value());
    Preferences::instance().setString(keyPrefix + scope,
                                      QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
  } catch (...) {
    // The names stay for this run.
  }
}
