/*
 * Looks callers up in three in-memory maps that share trimmed, lower-case ids as keys. resolve
 * first lets ensureIndex renew the connection map when it is due, from the cache or else from the
 * backend, and then answers through resolveCached. Personas and other people are pushed in by
 * callers and are not touched by a rebuild for the same user. The coroutines take a SessionGuard
 * before waiting and test it before using members afterwards, since the account's session may
 * change while they are suspended.
 */
#include "features/calls/services/caller_identity_resolver.h"

#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/services/ai_platform/persona_api.h"
#include "core/services/connections/connections_api.h"

namespace {

// The second spelling is tried only when the first is missing or null. A first value that is an
// empty string or not a string still wins and gives empty text.
QString textOf(const QJsonObject& o, const char* camel, const char* pascal) {
  QJsonValue v = o.value(QLatin1String(camel));
  if (v.isUndefined() || v.isNull()) v = o.value(QLatin1String(pascal));
  return v.isString() ? v.toString().trimmed() : QString();
}

std::optional<QString> noneIfEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Builds the shape that addBucket reads, so one parser serves both cached and fetched lists.
// Absent fields become empty strings, which addBucket turns back into absent values.
QJsonObject cacheEntryOf(const ConnectionListItem& item) {
  const ConnectionUser& u = item.user;
  return QJsonObject{{"connectionId", item.connectionId},
                     {"status", item.status},
                     {"user", QJsonObject{{"userId", u.userId},
                                          {"email", u.email.value_or(QString())},
                                          {"firstName", u.firstName.value_or(QString())},
                                          {"lastName", u.lastName.value_or(QString())},
                                          {"pictureUrl", u.pictureUrl.value_or(QString())}}}};
}

}  // namespace

CallerIdentityResolver::CallerIdentityResolver(AccountSession::Key) {}

CallerIdentityResolver& CallerIdentityResolver::instance() {
  return AccountSession::current().get<CallerIdentityResolver>();
}

QCoro::Task<ResolvedCaller> CallerIdentityResolver::resolve(QString id) {
  // A blank id is answered at once, without starting a rebuild.
  if (id.trimmed().isEmpty()) co_return ResolvedCaller{};
  const SessionGuard session;
  co_await ensureIndex();
  if (!session) co_return ResolvedCaller{};
  co_return resolveCached(id);
}

// The first map that holds the key answers with its whole entry; name and picture are not combined
// across maps.
ResolvedCaller CallerIdentityResolver::resolveCached(const QString& id) const {
  const QString key = id.trimmed().toLower();
  if (key.isEmpty()) return {};
  if (const auto it = m_connections.constFind(key); it != m_connections.constEnd()) return *it;
  if (const auto it = m_personas.constFind(key); it != m_personas.constEnd()) return *it;
  if (const auto it = m_people.constFind(key); it != m_people.constEnd()) return *it;
  return {};
}

QCoro::Task<> CallerIdentityResolver::refresh() {
  // Clearing the build time makes ensureIndex treat the index as due, whatever its age. The old
  // entries remain available while the rebuild waits.
  m_builtAtMs.reset();
  co_await ensureIndex();
}

void CallerIdentityResolver::primePersonas(const QList<PersonaItem>& personas) {
  for (const PersonaItem& p : personas) {
    const QString id = p.id.trimmed();
    if (id.isEmpty()) continue;
    const QString name = p.name.trimmed();
    // A persona without a name is shown by its id, in its original case. Priming it again replaces
    // the whole entry, picture included.
    m_personas.insert(id.toLower(), ResolvedCaller{name.isEmpty() ? id : name,
                                                   noneIfEmpty(p.pictureUrl.value_or(QString()).trimmed())});
  }
}

void CallerIdentityResolver::primePeople(const QHash<QString, ResolvedCaller>& people) {
  for (auto it = people.constBegin(); it != people.constEnd(); ++it) {
    const QString key = it.key().trimmed().toLower();
    // The name check also protects the dereference of it->name below.
    if (key.isEmpty() || !it->hasName()) continue;
    ResolvedCaller entry{it->name->trimmed(), noneIfEmpty(it->pictureUrl.value_or(QString()).trimmed())};
    // A picture known before stays when this one has none.
    if (!entry.hasAvatar())
      if (const auto known = m_people.constFind(key); known != m_people.constEnd()) entry.pictureUrl = known->pictureUrl;
    m_people.insert(key, entry);
  }
}

void CallerIdentityResolver::rebuildFromCache(const std::optional<QJsonObject>& lists) {
  // Starting from empty drops people who have left the lists. The buckets are then read in order,
  // so a later one can refine an entry from an earlier one.
  m_connections.clear();
  if (lists)
    for (const char* bucket : {"connected", "incoming", "outgoing"}) addBucket(lists->value(QLatin1String(bucket)).toArray());
  m_builtAtMs = Clock::instance().monotonicMs();
  // An empty id, unlike none, records that a build took place without a known user. ensureIndex
  // still regards such an index as due.
  if (!m_userId) m_userId = QString();
}

QCoro::Task<> CallerIdentityResolver::ensureIndex() {
  // While the user id is unknown or empty the index stays due, so a sign-in is noticed at the next
  // lookup instead of after the interval. Otherwise an index built at 10000 ms is due from 40000
  // ms on.
  const bool due = !m_builtAtMs || !m_userId || m_userId->isEmpty() ||
                   Clock::instance().monotonicMs() - *m_builtAtMs >= rebuildEvery.count();
  if (!due) co_return;
  const SessionGuard session;
  try {
    co_await rebuild();
  } catch (...) {
    // The next rebuild waits its 30 s; lookups answer from what is held.
    if (session) m_builtAtMs = Clock::instance().monotonicMs();
  }
}

QCoro::Task<> CallerIdentityResolver::rebuild() {
  const SessionGuard session;
  const std::optional<QString> stored = co_await AuthStorage::getUserId();
  if (!session) co_return;
  const QString userId = stored.value_or(QString()).trimmed();
  // Another user's entries go; personas primed before the first build stay.
  if (m_userId && !m_userId->isEmpty() && *m_userId != userId) {
    m_connections.clear();
    m_personas.clear();
    m_people.clear();
  }
  // Must follow the comparison above, which needs the id of the previous build to detect a change
  // of user.
  m_userId = userId;
  if (userId.isEmpty()) {
    m_builtAtMs = Clock::instance().monotonicMs();
    co_return;
  }
  std::optional<QJsonObject> cached;
  try {
    cached = co_await AppDataCache::instance().readJson(cacheKeyFor(userId));
  } catch (const AppDataCacheFormatError&) {
    // Text that is not JSON counts as an empty cache.
  }
  if (!session) co_return;
  // This also stamps the build time before the backend is asked, so a failed or empty fetch is not
  // repeated until the interval has passed.
  rebuildFromCache(cached);
  // The fetch depends on the resulting index, not on whether a cache entry existed: cached lists
  // without a single usable person lead to it too.
  if (m_connections.isEmpty()) co_await primeFromApi(userId);
}

QCoro::Task<> CallerIdentityResolver::primeFromApi(QString userId) {
  const SessionGuard session;
  QList<ConnectionListItem> items;
  try {
    items = co_await ConnectionsApi::list(QStringLiteral("connected"));
  } catch (...) {
    // Names come again with the next list; until then callers show as they are.
    co_return;
  }
  if (!session || items.isEmpty()) co_return;
  QJsonArray connected;
  for (const ConnectionListItem& item : items) connected.append(cacheEntryOf(item));
  const QJsonObject lists{{"connected", connected}};
  // The index is filled before the cache write is awaited, so lookups can use the names even if
  // the write is slow or fails.
  rebuildFromCache(lists);
  try {
    (void)co_await AppDataCache::instance().writeJson(cacheKeyFor(userId), lists);
  } catch (...) {
    // The index holds the list; only the next start misses it.
  }
}

void CallerIdentityResolver::addBucket(const QJsonArray& items) {
  for (const QJsonValue& element : items) {
    if (!element.isObject()) continue;
    const QJsonObject object = element.toObject();
    // The person may sit under "user" or "User"; failing both, the element itself is read as the
    // person.
    QJsonValue personValue = object.value(QLatin1String("user"));
    if (personValue.isUndefined() || personValue.isNull()) personValue = object.value(QLatin1String("User"));
    if (personValue.isUndefined() || personValue.isNull()) personValue = object;
    if (!personValue.isObject()) continue;
    const QJsonObject person = personValue.toObject();
    const QString userId = textOf(person, "userId", "UserId");
    if (userId.isEmpty()) continue;
    const QString key = userId.toLower();
    ResolvedCaller entry{composeName(person), noneIfEmpty(textOf(person, "pictureUrl", "PictureUrl"))};
    // The same person may appear more than once. Newer values win and gaps are filled from the
    // held entry: a picture from "connected" survives an "incoming" entry that brings only a name.
    if (const auto it = m_connections.constFind(key); it != m_connections.constEnd()) {
      if (!entry.hasName()) entry.name = it->name;
      if (!entry.hasAvatar()) entry.pictureUrl = it->pictureUrl;
    }
    m_connections.insert(key, entry);
  }
}

// The outer trim removes the joining space when just one of the names is present, and leaves
// nothing when both are missing, in which case the email stands in.
std::optional<QString> CallerIdentityResolver::composeName(const QJsonObject& person) {
  const QString name =
      (textOf(person, "firstName", "FirstName") + QLatin1Char(' ') + textOf(person, "lastName", "LastName")).trimmed();
  if (!name.isEmpty()) return name;
  return noneIfEmpty(textOf(person, "email", "Email"));
}
