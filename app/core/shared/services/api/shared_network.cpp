#include "core/shared/services/api/shared_network.h"

#include "core/runtime/service_owner.h"

#include <QNetworkAccessManager>

#include <memory>

QNetworkAccessManager& SharedNetwork::manager() {
  // Process-wide: the program's one network access manager.
  auto& nam = AppRoot::current().value<struct SharedNetworkTag, std::unique_ptr<QNetworkAccessManager>>();
  if (!nam) {
    nam = std::make_unique<QNetworkAccessManager>();
    // Time limits are whole-exchange deadlines on the app clock, not Qt's
    // inactivity timer.
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
  }
  return *nam;
}
