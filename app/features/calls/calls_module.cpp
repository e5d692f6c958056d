#include "features/calls/calls_module.h"

#include "features/calls/services/call_background_effects.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_multicam_layout.h"
#include "features/calls/services/call_pip_native.h"
#include "features/calls/services/call_ports.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/car_play_call_bridge.h"
#include "features/calls/services/desktop_call_attention.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "features/calls/services/lan_call_trigger.h"
#include "features/calls/services/missed_call_service.h"
#include "features/calls/services/multi_account_call_listener.h"
#include "features/calls/services/sticker_usage_store.h"
#include "features/calls/services/watch_call_bridge.h"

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
  app.processService<LanCallTrigger>(AppRanks::lan);
  // The system's call surfaces: the car, the watch, the picture-in-picture,
  // the other accounts' calls, the desktop's attention.
  app.processService<CarPlayCallBridge>(AppRanks::links);
  app.processService<WatchCallBridge>(AppRanks::links);
  app.processService<CallPipNative>(AppRanks::links);
  app.processService<MultiAccountCallListener>(AppRanks::links);
  app.processService<DesktopCallAttention>(AppRanks::links);
  app.processService<CallBackgroundController>(AppRanks::media);
  app.processService<CallEffectsChannel>(AppRanks::media);
  app.processService<CallEffectsWebCompositor>(AppRanks::media);
  app.processService<MultiCamPipPreferences>(AppRanks::media);
  app.processService<StickerUsageStore>(AppRanks::media);
  app.processService<CallsProcessState>(AppRanks::areaState);
}
