#pragma once

// Serving this computer's AI engines to the account's other devices. Hosting
// comes with its own subsystem; these are the calls start-up makes. Serving
// another user goes through AiUsageAccountant::checkShareGrant on the
// requester the hub or data channel authenticated (the contract is written
// there): no requester id or an unknown own id refuses, and speech and
// embedding requests are checked like chat.

#include "core/app_root/account_session.h"
#include <QString>

#include <qcoro/qcorotask.h>

class AiHostService {
public:
  explicit AiHostService(AccountSession::Key);
  static AiHostService& instance();
  // This computer's AI host id from its preference; empty when none is kept.
  static QString currentDeviceId();
  // Starts hosting when the hosting preference is on.
  QCoro::Task<> resumeIfEnabled();
  QCoro::Task<> registerInventoryIfPossible();
  QCoro::Task<> stop();
  // Nothing is hosted in this build.
  bool isHosting() const { return false; }
  bool wasResumeAsked() const { return m_resumeAsked; }

  static constexpr const char* enabledKey = "ai_host_enabled";
  static constexpr const char* deviceIdKey = "ai_host_device_id";

private:
  bool m_resumeAsked = false;
};

class AiProviderBackgroundService {
public:
  static QCoro::Task<> restoreOnLaunch();
};
