#include "features/ai_host/services/ai_host_service.h"

#include "core/shared/services/storage/preferences.h"

AiHostService& AiHostService::instance() {
  static AiHostService service;
  return service;
}

QCoro::Task<> AiHostService::resumeIfEnabled() {
  if (Preferences::instance().getBool(enabledKey).value_or(false)) m_hosting = true;
  co_return;
}

QCoro::Task<> AiHostService::registerInventoryIfPossible() { co_return; }

QCoro::Task<> AiHostService::stop() {
  m_hosting = false;
  co_return;
}

QCoro::Task<> AiProviderBackgroundService::restoreOnLaunch() { co_return; }
