#include "core/shared/services/api/shared_network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

QNetworkAccessManager& SharedNetwork::manager() {
  static QPointer<QNetworkAccessManager> nam;
  if (!nam) {
    nam = new QNetworkAccessManager(QCoreApplication::instance());
    // Time limits are whole-exchange deadlines on the app clock, not Qt's
    // inactivity timer.
    nam->setTransferTimeout(0);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
  }
  return *nam;
}
