/*
 * Ties background mode to a stored switch: setEnabled writes the preference and then calls the
 * start or stop hook, while restoreOnLaunch reads it back and calls only the start hook. Both
 * hooks finish at once.
 */
#include "features/ai_host/services/ai_provider_background_service.h"

#include "core/app_root/account_session.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/services/ai_host_service.h"

QCoro::Task<bool> AiProviderBackgroundService::isEnabled() {
  // A preference that was never stored counts as off.
  co_return Preferences::instance().getBool(QString::fromLatin1(enabledKey)).value_or(false);
}

QCoro::Task<> AiProviderBackgroundService::setEnabled(bool enabled) {
  Preferences::instance().setBool(QString::fromLatin1(enabledKey), enabled);
  if (enabled)
    co_await startForegroundService();
  else
    co_await stopForegroundService();
}

QCoro::Task<> AiProviderBackgroundService::restoreOnLaunch() {
  try {
    const bool on = co_await isEnabled();
    // Without a signed-in account the host service is not even asked.
    if (!on || !AccountSession::currentIfAny()) co_return;
    const bool hosting = co_await AiHostService::instance().isEnabled();
    if (hosting) co_await startForegroundService();
  } catch (...) {
    // Background mode is a convenience; its failure changes nothing.
  }
}

QCoro::Task<> AiProviderBackgroundService::startForegroundService() { co_return; }
QCoro::Task<> AiProviderBackgroundService::stopForegroundService() { co_return; }
