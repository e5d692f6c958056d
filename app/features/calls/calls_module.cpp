#include "features/calls/calls_module.h"

#include "core/runtime/async.h"

#include "features/calls/presentation/widgets/floating_call_pip.h"
#include "features/calls/presentation/widgets/global_call_overlay.h"
#include "features/calls/presentation/widgets/call_status_action.h"
#include "features/calls/presentation/widgets/remote_control_overlay.h"
#include "features/calls/services/call_background_effects.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_links.h"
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

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace {
QString textOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QCoro::Task<bool> handleCallPush(RemoteMessage message) {
  const QVariantMap& d = message.data;
  QString type = textOf(d.value("notification_type"));
  if (type.isEmpty()) type = textOf(d.value("type"));
  const bool isCallMessage = d.contains("callerId") || d.contains("caller_id") || d.contains("callId") || d.contains("call_id");
  QString callId = textOf(d.value("callId"));
  if (callId.isEmpty()) callId = textOf(d.value("call_id"));

  if (type == u"call_handled" || type == u"call_ended" || type == u"missed_call") {
    if (!callId.isEmpty()) {
      try {
        co_await IncomingCallNotificationService::instance().endCall(callId);
      } catch (...) {
        // This platform has no system call screen to end it on.
      }
    }
    co_return true;
  }
  if (type == u"incoming_call" || type == u"call" || (type.isEmpty() && isCallMessage)) {
    std::optional<IncomingCallData> call;
    try {
      call = IncomingCallData::fromMap(d);
    } catch (const std::invalid_argument&) {
      // A call whose fields are not text rings nothing.
    }
    if (call) co_await IncomingCallNotificationService::instance().showIncomingCall(*call);
  }
  co_return false;
}
}  // namespace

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
  app.startUp(StartUpStage::prepare, 100, [] { CarPlayCallBridge::instance(); });
  // A restored session knows its callers' names before its calls start.
  app.startUp(StartUpStage::sessionRestored, AppRanks::callsRestore - 100,
              [] { fireAndForget(CallerNameCache::instance().warmUp(), QStringLiteral("splash.caller_names")); });
  // Calls on the LAN ring once the connectivity probe runs.
  app.startUp(StartUpStage::background, AppRanks::connectivityStart + 10, [] { LanCallTrigger::attach(); });
  // A call's push: one that ended goes no further; a ringing one shows first,
  // and the pending call is kept once the messages have seen the push.
  app.backgroundPush(AppRanks::messagesPush - 100, handleCallPush);
  app.backgroundPush(AppRanks::messagesPush + 100, [](RemoteMessage message) -> QCoro::Task<bool> {
    co_await CallPushBridge::handleBackgroundMessage(message);
    co_return false;
  });
  // The window's call layers, inside the app lock: the floating call, the
  // call overlay, the remote control's.
  app.layer(AppRanks::appLockLayer + 100, QStringLiteral("floating-call-pip"), [] { FloatingCallPiP::attach(); });
  app.layer(AppRanks::appLockLayer + 200, QStringLiteral("global-call-overlay"), [] { GlobalCallOverlay::attach(); });
  app.layer(AppRanks::appLockLayer + 300, QStringLiteral("remote-control-overlay"), [] { RemoteControlOverlay::attach(); });
  app.link(QStringLiteral("call"), &CallLinks::handle);
  // The way back to a running call, last in the app bar.
  app.appBarAction(AppRanks::avatarAction + 100, [](QWidget* parent) -> QWidget* { return new CallStatusAction(parent); });
}
