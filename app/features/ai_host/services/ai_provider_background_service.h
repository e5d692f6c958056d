#pragma once

// Hosting in background mode (the host page's run-in-background switch). On
// this platform the mode is only its preference: starting and stopping it
// do nothing beyond that.
//
// Owner: none (static; the preference is the computer's).

#include <qcoro/qcorotask.h>

class AiProviderBackgroundService {
public:
  static constexpr const char* enabledKey = "ai_host_bg_service";

  static QCoro::Task<bool> isEnabled();
  static QCoro::Task<> setEnabled(bool enabled);
  // Starts the mode when it and hosting are both on; never fails.
  static QCoro::Task<> restoreOnLaunch();

private:
  static QCoro::Task<> startForegroundService();
  static QCoro::Task<> stopForegroundService();
};
