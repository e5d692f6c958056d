/*
 * Holds the last fetched ICE servers and decides when they must be fetched again: when nothing was
 * loaded, the list is empty or its expiry is near. refreshIfNeeded makes that choice and hands the
 * shared state to the static refresh, which fills it without touching the cache object. Apart from
 * this, a server list can be graded by whether it offers a relay.
 */
#include "features/calls/services/ice_config_cache.h"

#include "core/runtime/clock.h"

#include <QJsonObject>
#include <QJsonValue>

QString iceConfigStatusName(IceConfigStatus status) {
  switch (status) {
    case IceConfigStatus::empty:
      return QStringLiteral("empty");
    case IceConfigStatus::stunOnly:
      return QStringLiteral("stunOnly");
    case IceConfigStatus::usable:
      break;
  }
  return QStringLiteral("usable");
}

IceConfigStatus iceConfigStatus(const QJsonArray& servers) {
  if (servers.isEmpty()) return IceConfigStatus::empty;
  bool sawUrl = false;
  for (const QJsonValue& server : servers) {
    const QJsonObject map = server.toObject();
    QJsonValue urls = map.value(QLatin1String("urls"));
    // Entries may carry the older "url" key, and either key may hold a single text or a list.
    if (urls.isUndefined() || urls.isNull()) urls = map.value(QLatin1String("url"));
    QJsonArray list;
    if (urls.isArray())
      list = urls.toArray();
    else if (!urls.isUndefined() && !urls.isNull())
      list.append(urls);
    for (const QJsonValue& url : list) {
      sawUrl = true;
      const QString text = url.toString().toLower();
      if (text.startsWith(QLatin1String("turn:")) || text.startsWith(QLatin1String("turns:")))
        return IceConfigStatus::usable;
    }
  }
  return sawUrl ? IceConfigStatus::stunOnly : IceConfigStatus::empty;
}

IceConfigCache::IceConfigCache(std::chrono::seconds refreshMargin, Now now)
    : m_margin(refreshMargin), m_now(std::move(now)) {
  if (!m_now) m_now = [] { return Clock::instance().nowUtc(); };
}

bool IceConfigCache::isStale() const {
  if (!m_state->expiresAt) return false;
  // With the default 300 s margin and an expiry of 12:05:00, the list is fresh at 11:59:59 and
  // stale from 12:00:00.
  return !(*m_state->expiresAt > m_now().addSecs(m_margin.count()));
}

bool IceConfigCache::needsRefresh() const { return !(m_state->loaded && !isStale() && !m_state->servers.isEmpty()); }

QCoro::Task<IceRefreshOutcome> IceConfigCache::refreshIfNeeded(Loader loader) {
  if (!needsRefresh()) return []() -> QCoro::Task<IceRefreshOutcome> { co_return IceRefreshOutcome::reusedFresh; }();
  return refresh(m_state, std::move(loader));
}

QCoro::Task<IceRefreshOutcome> IceConfigCache::refresh(std::shared_ptr<State> state, Loader loader) {
  WebRtcConfiguration config;
  try {
    config = co_await loader();
  } catch (...) {
    // Once a load has succeeded, even with an empty list, a failure is reported as reuse and not
    // thrown.
    if (!state->loaded) throw;
    co_return IceRefreshOutcome::reusedStale;
  }
  QJsonArray servers;
  for (const WebRtcIceServerConfig& server : config.iceServers) servers.append(server.toJson());
  // The old expiry stays as well, so the next call tries again.
  if (servers.isEmpty() && !state->servers.isEmpty()) co_return IceRefreshOutcome::reusedStale;
  state->servers = servers;
  state->expiresAt = config.credentialExpiresAt;
  state->loaded = true;
  co_return IceRefreshOutcome::refreshed;
}

// A refresh still under way lands in the state it started with, not here.
void IceConfigCache::reset() { m_state = std::make_shared<State>(); }
