#pragma once

// The last good ICE server list of one owner (the call manager keeps one; the
// camera streams and the AI host keep their own). It is reused until the TURN
// credentials come within the refresh margin of their expiry; a failed or
// empty refresh keeps what worked before.

#include "features/calls/services/call_models.h"

#include <QDateTime>
#include <QJsonArray>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class IceConfigStatus { empty, stunOnly, usable };
QString iceConfigStatusName(IceConfigStatus status);
// Usable as soon as one URL is a TURN relay ("turn:" or "turns:", any case).
IceConfigStatus iceConfigStatus(const QJsonArray& servers);

enum class IceRefreshOutcome { refreshed, reusedFresh, reusedStale };

class IceConfigCache {
public:
  using Now = std::function<QDateTime()>;
  using Loader = std::function<QCoro::Task<WebRtcConfiguration>()>;

  // `now` defaults to the app clock.
  explicit IceConfigCache(std::chrono::seconds refreshMargin = std::chrono::seconds(300), Now now = {});

  // The servers in the engine's form; empty until a fetch brought some.
  QJsonArray iceServers() const { return m_state->servers; }
  std::optional<QDateTime> expiresAt() const { return m_state->expiresAt; }
  bool isLoaded() const { return m_state->loaded; }
  // The credentials expire within the margin (exactly at it counts too).
  bool isStale() const;
  bool needsRefresh() const;

  // Calls `loader` only when a refresh is needed. A failure propagates only
  // while nothing was ever loaded.
  QCoro::Task<IceRefreshOutcome> refreshIfNeeded(Loader loader);
  void reset();

private:
  struct State {
    QJsonArray servers;
    std::optional<QDateTime> expiresAt;
    bool loaded = false;
  };
  static QCoro::Task<IceRefreshOutcome> refresh(std::shared_ptr<State> state, Loader loader);

  std::chrono::seconds m_margin;
  Now m_now;
  // Shared with a refresh under way, which may end after its cache.
  std::shared_ptr<State> m_state = std::make_shared<State>();
};
