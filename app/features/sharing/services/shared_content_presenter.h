#pragma once

// Shows content shared into the app on the share page, once a user is
// signed in and a navigator exists; until then, and while the page is
// already open, the shared-intent service keeps it for later. The presenter
// of SharedIntentService from the moment the links start. Owned by AppRoot.

#include "features/sharing/services/shared_intent_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

class SharedContentPresenter {
  friend class AppRoot;
public:
  static SharedContentPresenter& instance();

  // Becomes the shared-intent service's presenter and starts that service.
  void start();
  QCoro::Task<> present(SharedPayload payload);
  // Once the app is ready and after a sign-in: what was kept, and what the
  // desktop shared meanwhile (`site` names the check in failure reports).
  void recheck(const QString& site);

private:
  SharedContentPresenter() = default;
  bool m_pageOpen = false;
};
