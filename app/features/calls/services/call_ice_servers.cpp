/*
 * Loads the ICE servers through m_cache and builds the configuration of a peer connection from
 * what the cache holds. ensure() repeats load() with pauses between the tries, and
 * refreshBeforeUse() runs a single try under a time limit. configuration() starts no load, so
 * after a failed one it works with the cached servers or the STUN fallback. A load can outlast
 * this object, so the coroutines check a QPointer to m_life after waiting, before they touch a
 * member.
 */
#include "features/calls/services/call_ice_servers.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager_host.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>

#include <utility>
#include <vector>

CallIceServers::CallIceServers(CallManagerHost& host)
    : m_host(host), m_load([&host] { return host.loadIceConfiguration(); }) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, &m_life, [this] {
      // Set before the pauses are ended, so that an ensure() resumed by that reads the flag and
      // returns instead of loading again.
      m_closing = true;
      // A pause that waits now would never end: the tries stop here.
      for (Completer<bool>& over : std::exchange(m_pauses, {})) over.complete(false);
    });
}

void CallIceServers::breadcrumbFor(IceRefreshOutcome outcome) {
  if (outcome != IceRefreshOutcome::refreshed) return;
  try {
    const QJsonArray servers = m_cache.iceServers();
    const IceConfigStatus status = iceConfigStatus(servers);
    if (status == IceConfigStatus::usable) return;
    m_host.breadcrumb(QStringLiteral("ICE config ") + iceConfigStatusName(status) + " (" +
                          QString::number(servers.size()) + " servers, no usable TURN relay)",
                      QStringLiteral("call.ice"), QStringLiteral("warning"), QVariantMap{});
  } catch (...) {
    // A breadcrumb never fails the load it describes.
  }
}

QCoro::Task<IceRefreshOutcome> CallIceServers::load() {
  const QPointer<QObject> alive(&m_life);
  const IceRefreshOutcome outcome = co_await m_cache.refreshIfNeeded(m_load);
  if (alive) breadcrumbFor(outcome);
  co_return outcome;
}

QCoro::Task<> CallIceServers::ensure(int attempts) {
  const QPointer<QObject> alive(&m_life);
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    bool done = false;
    try {
      const IceRefreshOutcome outcome = co_await load();
      done = outcome != IceRefreshOutcome::reusedStale;
    } catch (...) {
      // Tried again after the pause while tries remain; then the fallback serves.
      done = false;
    }
    // `alive` is tested first because m_closing is a member. The last try returns here without a
    // pause: three tries mean at most two pauses, 1.2 s in all.
    if (!alive || done || attempt == attempts || m_closing) co_return;
    co_await pause();
    if (!alive || m_closing) co_return;
  }
}

QCoro::Task<> CallIceServers::pause() {
  // Pauses that ended by their timer are dropped here, which keeps the list from growing with
  // every try.
  std::erase_if(m_pauses, [](const Completer<bool>& over) { return over.isCompleted(); });
  Completer<bool> over;
  m_pauses.push_back(over);
  // Without a context: the pause ends even when this goes first.
  ClockTimer timer = Clock::instance().startTimer(retryPause, false, nullptr, [over]() mutable { over.complete(true); });
  (void)co_await over.future();
}

QCoro::Task<> CallIceServers::refreshBeforeUse() {
  if (!m_cache.needsRefresh()) co_return;
  std::vector<QCoro::Task<>> tasks;
  // One try means no pause inside the time limit, and ensure() keeps a failed load from throwing
  // into the connection's setup.
  tasks.push_back(ensure(1));
  (void)co_await waitAllWithin(std::move(tasks), waitBeforeUse);
}

QJsonObject CallIceServers::configuration() const {
  QJsonArray servers = m_cache.iceServers();
  if (servers.isEmpty()) {
    const QString stun = BuildSettings::instance().string(QStringLiteral("publicStunUrl")).trimmed();
    if (!stun.isEmpty()) servers.append(QJsonObject{{QStringLiteral("urls"), QJsonArray{stun}}});
  }
  return QJsonObject{{QStringLiteral("iceServers"), servers},
                     {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
}
