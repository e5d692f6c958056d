#include "features/calls/calls_module.h"

#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_ports.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/incoming_call_notification_service.h"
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
  // The calls end with the account's connections, after MQTT and before the
  // messages hub; their stores go once the hub is closed.
  app.accountService<CallManager>(AppRanks::mqttClose + 100);
  app.accountService<CallerNameCache>(AppRanks::dmsHubClose + 200);
  app.accountService<CallHistoryStore>(AppRanks::dmsHubClose + 300);
  app.accountService<MissedCallService>(AppRanks::dmsHubClose + 400);
  app.accountService<IncomingCallNotificationService>();
  app.accountService<CallPushInvite>();
  app.accountService<CallerIdentityResolver>();
}
