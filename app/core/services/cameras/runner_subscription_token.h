#pragma once

// The subscription token the camera AI runner presents to the backend, as
// the billing feature hands it out. Without billing there is none, and a
// run that needs one fails.

#include <QString>

#include <qcoro/qcorotask.h>

class RunnerSubscriptionToken {
public:
  virtual ~RunnerSubscriptionToken() = default;
  // A valid token of the signed-in user; throws when there is none.
  virtual QCoro::Task<QString> ensureToken() = 0;

  static RunnerSubscriptionToken& current();
};
