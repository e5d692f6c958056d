#pragma once

// Face detection on the user's cameras while the app runs in the
// background. The vision services come with their own subsystem; until
// then nothing is configured, so nothing starts.

#include "core/app_root/account_session.h"
#include <qcoro/qcorotask.h>

class BackgroundFaceDetectionService {
public:
  explicit BackgroundFaceDetectionService(AccountSession::Key);
  static BackgroundFaceDetectionService& instance();
  // Starts detection when the user configured it; nothing otherwise.
  QCoro::Task<> startIfConfigured();
  bool isRunning() const { return false; }
};
