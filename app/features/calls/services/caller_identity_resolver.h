#pragma once

// Who a caller is: an index from a person's user id (and an AI persona's id)
// to the name and picture the user knows them by, built from the cached
// connection lists ("connections:" and the user id in the app data cache),
// from the backend's connected people when that cache is empty, and from the
// personas the Messages screen loads. Rebuilt on demand at most every 30 s;
// emptied when another user signs in. Belongs to the account's session.

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct PersonaItem;

struct ResolvedCaller {
  std::optional<QString> name;
  std::optional<QString> pictureUrl;

  bool hasName() const { return name && !name->trimmed().isEmpty(); }
  bool hasAvatar() const { return pictureUrl && !pictureUrl->trimmed().isEmpty(); }
  bool operator==(const ResolvedCaller&) const = default;
};

class CallerIdentityResolver {
public:
  static constexpr Millis rebuildEvery{30000};
  static QString cacheKeyFor(const QString& userId) { return QStringLiteral("connections:") + userId; }

  explicit CallerIdentityResolver(AccountSession::Key);
  static CallerIdentityResolver& instance();

  // Trimmed and compared in lower case, connections first, then personas;
  // the empty value when unknown. Rebuilds the index first when it is due.
  QCoro::Task<ResolvedCaller> resolve(QString id);
  // The same from what the index holds now.
  ResolvedCaller resolveCached(const QString& id) const;
  // A full rebuild now.
  QCoro::Task<> refresh();
  void primePersonas(const QList<PersonaItem>& personas);
  // People the user knows from elsewhere than their connections (a group's
  // members, by the names the group shows): user id → name and picture. Asked
  // after connections and personas; kept over rebuilds, gone with the user.
  void primePeople(const QHash<QString, ResolvedCaller>& people);
  // The connection index anew from the lists "connected", "incoming" and
  // "outgoing" of `lists` (none: empty).
  void rebuildFromCache(const std::optional<QJsonObject>& lists);

  int connectionCount() const { return int(m_connections.size()); }
  int personaCount() const { return int(m_personas.size()); }
  // The user the index was built for; none before the first build.
  const std::optional<QString>& indexedUserId() const { return m_userId; }

private:
  QCoro::Task<> ensureIndex();
  QCoro::Task<> rebuild();
  QCoro::Task<> primeFromApi(QString userId);
  void addBucket(const QJsonArray& items);
  static std::optional<QString> composeName(const QJsonObject& person);

  QHash<QString, ResolvedCaller> m_connections;
  QHash<QString, ResolvedCaller> m_personas;
  QHash<QString, ResolvedCaller> m_people;
  std::optional<QString> m_userId;
  std::optional<qint64> m_builtAtMs;  // monotonic
};
HALVIX_ACCOUNT_SERVICE(CallerIdentityResolver)
