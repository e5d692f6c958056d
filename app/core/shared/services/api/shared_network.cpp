#include "core/shared/services/api/shared_network.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/api/api_process_state.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>
#include <utility>

// The program's one network manager, made on first use.
struct SharedNetworkManager {
  std::unique_ptr<QNetworkAccessManager> manager;
};

QNetworkAccessManager& SharedNetwork::manager() {
  auto& nam = ApiProcessState::instance().sharedNetwork.get().manager;
  if (!nam) {
    nam = std::make_unique<QNetworkAccessManager>();
    // Time limits are whole-exchange deadlines on the app clock, not Qt's
    // inactivity timer.
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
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
