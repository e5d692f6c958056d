#include "core/shared/services/api/shared_network.h"

#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/api_process_state.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <utility>

namespace {
// How long the manager's connections are kept before they are let go at the
// next moment nothing runs on them.
constexpr Millis kConnectionRenewal = std::chrono::minutes(2);
}  // namespace

// The program's one network manager, made on first use.
struct SharedNetworkManager {
  std::unique_ptr<QNetworkAccessManager> manager;
  // When its connections were last let go (or the manager made).
  qint64 connectionsSinceMs = 0;
};

namespace {

bool anyExchangeRunning(const QNetworkAccessManager& nam) {
  const QList<QNetworkReply*> replies = nam.findChildren<QNetworkReply*>();
  for (const QNetworkReply* reply : replies)
    if (reply->isRunning()) return true;
  return false;
}

// Every TLS connection keeps, in the TLS context it shares with the other
// connections to its host, each session ticket its server hands out: the
// library stores them there for hours and nothing ever reads them again (a
// connection resumes from the one session it keeps for itself). Such a
// context lasts as long as its connection is cached, which a session in use
// never lets expire, so each reconnection (a server closing idle connections,
// an exchange aborted on a page that closed) adds a few kilobytes for good.
// Letting the connections go now and then, while nothing runs on them, takes
// the context with them; the next exchange opens new ones.
void renewConnectionsWhenDue() {
  SharedNetworkManager& shared = ApiProcessState::instance().sharedNetwork.get();
  QNetworkAccessManager* nam = shared.manager.get();
  if (!nam || SharedNetwork::isClosing()) return;
  const qint64 now = Clock::instance().monotonicMs();
  if (now - shared.connectionsSinceMs < kConnectionRenewal.count()) return;
  if (anyExchangeRunning(*nam)) return;
  shared.connectionsSinceMs = now;
  nam->clearConnectionCache();
}

}  // namespace

QNetworkAccessManager& SharedNetwork::manager() {
  SharedNetworkManager& shared = ApiProcessState::instance().sharedNetwork.get();
  auto& nam = shared.manager;
  if (!nam) {
    nam = std::make_unique<QNetworkAccessManager>();
    shared.connectionsSinceMs = Clock::instance().monotonicMs();
    // Time limits are whole-exchange deadlines on the app clock, not Qt's
    // inactivity timer.
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
    // Queued: the reply that just finished has left its connection by then.
    QObject::connect(nam.get(), &QNetworkAccessManager::finished, nam.get(), [] { renewConnectionsWhenDue(); },
                     Qt::QueuedConnection);
    endFirstAtClose(*nam);
  }
  return *nam;
}

struct SharedNetworkEnd {
  QList<QPointer<QNetworkAccessManager>> managers;
  bool stepGiven = false;
};

namespace {

SharedNetworkEnd& networkEnd() { return ApiProcessState::instance().networkEnd.get(); }
}  // namespace

void SharedNetwork::endFirstAtClose(QNetworkAccessManager& nam) {
  SharedNetworkEnd& end = networkEnd();
  end.managers.append(QPointer<QNetworkAccessManager>(&nam));
  // For a root without an account session; with one, its step runs this first.
  if (!std::exchange(end.stepGiven, true)) AppRoot::current().atClose([] { endAll(); });
}

void SharedNetwork::endAll() {
  const AppRoot* root = AppRoot::currentOrNull();
  if (!root) return;
  // Snapshots: an abort resumes its waiter, which may drop other replies.
  const QList<QPointer<QNetworkAccessManager>> managers = networkEnd().managers;
  for (const QPointer<QNetworkAccessManager>& manager : managers) {
    if (!manager) continue;
    QList<QPointer<QNetworkReply>> running;
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
      running.append(reply);
    for (const QPointer<QNetworkReply>& reply : running)
      if (reply && reply->isRunning()) reply->abort();
  }
}

bool SharedNetwork::isClosing() {
  const AppRoot* root = AppRoot::currentOrNull();
  return root && root->isClosing();
}
