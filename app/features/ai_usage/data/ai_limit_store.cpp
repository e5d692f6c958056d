/*
 * Keeps the fetched token limits in a memory cache backed by one JSON preference per user. Reads
 * go through load, which fills the cache once; refresh replaces cache and preference together.
 */
#include "features/ai_usage/data/ai_limit_store.h"

#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace {

// Keeps one entry per target. A repeated target overwrites the earlier entry in its place: A=1,
// B=2, A=3 gives A=3, B=2.
void put(QList<AiTokenLimit>& list, const AiTokenLimit& limit) {
  for (AiTokenLimit& l : list) {
    if (l.targetUserId == limit.targetUserId) {
      l = limit;
      return;
    }
  }
  list.append(limit);
}

}  // namespace

AiLimitStore::AiLimitStore(AccountSession::Key key) : AiLimitStore(Preferences::instance(), key.session().userId()) {}

// The user's scope is part of the key, so accounts do not read each other's limits. An empty
// `fetch` falls back to the real API call.
AiLimitStore::AiLimitStore(Preferences& prefs, const QString& userId, Fetch fetch)
    : m_prefs(&prefs),
      m_key(QString::fromLatin1(limitsKey) + u':' + userScopeFor(userId)),
      m_fetch(fetch ? std::move(fetch) : Fetch([] { return AiUsageApi::getLimits(); })) {}

AiLimitStore& AiLimitStore::instance() { return AccountSession::current().get<AiLimitStore>(); }

QList<AiTokenLimit>& AiLimitStore::load() {
  if (m_cache) return *m_cache;
  // The cache is set before parsing, so absent or malformed text counts as an empty list and is
  // not parsed again on each call.
  m_cache = QList<AiTokenLimit>();
  const QByteArray text = m_prefs->getString(m_key).value_or(QString()).toUtf8();
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  if (!doc.isArray()) return *m_cache;
  for (const QJsonValue& e : doc.array())
    if (e.isObject()) put(*m_cache, AiTokenLimit::fromJson(e.toObject()));
  return *m_cache;
}

// Needs m_cache to be set, as it is read without a check; refresh fills it just before.
void AiLimitStore::persist() {
  OrderedJson array = OrderedJson::array();
  for (const AiTokenLimit& l : *m_cache) {
    OrderedJson o = OrderedJson::object();
    o["targetUserId"] = l.targetUserId.toStdString();
    o["targetName"] = l.targetName ? OrderedJson(l.targetName->toStdString()) : OrderedJson(nullptr);
    o["monthlyTokenLimit"] = UsageJson::orNull(l.monthlyTokenLimit);
    o["weeklyTokenLimit"] = UsageJson::orNull(l.weeklyTokenLimit);
    o["fiveHourTokenLimit"] = UsageJson::orNull(l.fiveHourTokenLimit);
    array.push_back(std::move(o));
  }
  // A failed write leaves the new limits in force for this run.
  (void)m_prefs->setString(m_key, QString::fromUtf8(OrderedJsonIo::toBytes(array)));
}

QCoro::Task<std::optional<AiLimitsResult>> AiLimitStore::refresh() {
  std::optional<AiLimitsResult> result;
  try {
    result = co_await m_fetch();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  // The new list is built aside and the cache is replaced after the fetch has succeeded, so a
  // fetch that throws leaves the old limits untouched. Targets missing from the answer disappear.
  QList<AiTokenLimit> next;
  // A self limit with no window set is not stored, so limitFor finds nothing for it.
  if (result->selfLimit.hasAnyWindow()) put(next, result->selfLimit);
  for (const AiTokenLimit& l : result->userLimits) put(next, l);
  m_cache = next;
  persist();
  co_return result;
}

std::optional<AiTokenLimit> AiLimitStore::limitFor(const QString& targetUserId) {
  for (const AiTokenLimit& l : load())
    if (l.targetUserId == targetUserId) return l;
  return std::nullopt;
}

QList<AiTokenLimit> AiLimitStore::all() { return load(); }
