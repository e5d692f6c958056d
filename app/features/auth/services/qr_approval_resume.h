#pragma once

// A QR sign-in that was put aside until this device signed in: after the
// next completed sign-in the user is asked, by the name of the account that
// signed in, whether the other screen gets it, and the answer goes to the
// server. Owned by AppRoot.

#include "core/runtime/async.h"

#include <qcoro/qcorotask.h>

class QrApprovalResume {
  friend class AppRoot;
public:
  static QrApprovalResume& instance();

  // Approves the request put aside, once the user confirmed it for the
  // account that just signed in; one question at a time.
  QCoro::Task<> resume();

private:
  QrApprovalResume() = default;
  bool m_resuming = false;
  AliveToken m_alive;  // last, so it is the first to go
};
