#pragma once

// The ICE servers of the account's calls: the backend's, cached until 300 s
// before their credentials expire, loaded with three tries at sign-in and
// refreshed for at most 4 s before a connection is made; a public STUN
// server from the setting "publicStunUrl" stands in while the cache is empty.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/ice_config_cache.h"

#include <QJsonObject>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <vector>

class CallManagerHost;

class CallIceServers {
public:
  static constexpr Millis retryPause{600};
  static constexpr Millis waitBeforeUse{4000};

  explicit CallIceServers(CallManagerHost& host);

  IceConfigCache& cache() { return m_cache; }
  void setLoader(IceConfigCache::Loader loader) { m_load = std::move(loader); }
  // Up to `attempts` loads, 600 ms apart, until one is not a stale reuse;
  // never throws.
  QCoro::Task<> ensure(int attempts = 3);
  QCoro::Task<IceRefreshOutcome> load();
  QCoro::Task<> refreshBeforeUse();
  // {"iceServers": […], "sdpSemantics": "unified-plan"}.
  QJsonObject configuration() const;
  void reset() { m_cache.reset(); }
  // The application's loop has ended: no pause ends any more, and loads cut
  // short by the program closing are not tried again.
  bool closing() const { return m_closing; }

private:
  void breadcrumbFor(IceRefreshOutcome outcome);
  // 600 ms, or until the application's loop ends.
  QCoro::Task<> pause();

  CallManagerHost& m_host;
  IceConfigCache m_cache;
  IceConfigCache::Loader m_load;
  bool m_closing = false;
  std::vector<Completer<bool>> m_pauses;
  // Gone with this: a load that ends later drops its result.
  QObject m_life;
};
