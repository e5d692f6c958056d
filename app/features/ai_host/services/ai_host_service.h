#pragma once

// Serving this computer's AI engines to the account's other devices. Hosting
// comes with its own subsystem; these are the calls start-up makes.

#include <qcoro/qcorotask.h>

class AiHostService {
public:
  static AiHostService& instance();
  // Starts hosting when the hosting preference is on.
  QCoro::Task<> resumeIfEnabled();
  QCoro::Task<> registerInventoryIfPossible();
  QCoro::Task<> stop();
  bool isHosting() const { return m_hosting; }

  static constexpr const char* enabledKey = "ai_host_enabled";

private:
  bool m_hosting = false;
};

class AiProviderBackgroundService {
public:
  static QCoro::Task<> restoreOnLaunch();
};
