#include "features/ai_host/services/ai_host_service.h"

#include "core/shared/services/storage/preferences.h"

AiHostService::AiHostService(AccountSession::Key) {}

AiHostService& AiHostService::instance() { return AccountSession::current().get<AiHostService>(); }

QString AiHostService::currentDeviceId() {
  return Preferences::instance().getString(QLatin1String(deviceIdKey)).value_or(QString());
}

// Hosting comes with its own subsystem: an enabled preference is noted as
// asked for, and nothing claims to host.
QCoro::Task<> AiHostService::resumeIfEnabled() {
  if (Preferences::instance().getBool(enabledKey).value_or(false)) m_resumeAsked = true;
  co_return;
}

QCoro::Task<> AiHostService::registerInventoryIfPossible() { co_return; }

QCoro::Task<> AiHostService::stop() {
  m_resumeAsked = false;
  co_return;
}

QCoro::Task<> AiProviderBackgroundService::restoreOnLaunch() { co_return; }
