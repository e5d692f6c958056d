#pragma once

// Serving this computer's AI engines to the account's other devices. Hosting
// comes with its own subsystem; these are the calls start-up makes.

#include "core/app_root/account_session.h"
#include <qcoro/qcorotask.h>

class AiHostService {
public:
  explicit AiHostService(AccountSession::Key);
  static AiHostService& instance();
  // Starts hosting when the hosting preference is on.
  QCoro::Task<> resumeIfEnabled();
  QCoro::Task<> registerInventoryIfPossible();
  QCoro::Task<> stop();
  // Nothing is hosted in this build.
  bool isHosting() const { return false; }
  bool wasResumeAsked() const { return m_resumeAsked; }

  static constexpr const char* enabledKey = "ai_host_enabled";

private:
  bool m_resumeAsked = false;
};

class AiProviderBackgroundService {
public:
  static QCoro::Task<> restoreOnLaunch();
};
