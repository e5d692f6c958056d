#include "features/messages/data/dm_hub_link.h"

#include "core/app_root/account_session.h"
#include "core/shared/services/signalr/dms_signalr_service.h"

#include <exception>

QCoro::Task<bool> dmEnsureHubConnected() {
  const SessionGuard session;
  if (!session) co_return false;
  if (DMSSignalRService::instance().connected()) co_return true;
  try {
    co_await DMSSignalRService::instance().connect();
  } catch (const std::exception&) {
    co_return false;
  }
  // The account may have gone while the hub was coming up.
  co_return session && DMSSignalRService::instance().connected();
}
