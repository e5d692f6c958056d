#include "features/calls/calls_module.h"

#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_ports.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/missed_call_service.h"

void CallsModule::install(AppModules::Module& app) {
  CallPorts::provide();
  // The account's call stores.
  app.signOut(SignOutStep{
      .beforeWipe = [] { CallPushBridge::clearActivePayload(); },
      .afterWipe =
          [] {
            CallerNameCache::instance().clear();
            CallHistoryStore::instance().reset();
            MissedCallService::instance().reset();
          },
  });
}
