#include "features/calls/services/call_ports.h"

#include "core/app_root/account_session.h"
#include "core/di/layer_port.h"
#include "core/services/cameras/account_ice_servers.h"
#include "core/services/session/account_calls.h"
#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/call_action_port.h"
#include "features/calls/services/call_api.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

namespace {

class CallManagerAccountCalls final : public AccountCalls {
public:
  void start() override { CallManager::instance().initialize(); }

  bool needsSurface() const override {
    const CallManager& calls = CallManager::instance();
    return calls.isCallLive() || calls.hasPendingIncomingOffer() || calls.hasPendingGroupInvite();
  }

  bool wantsConsole() const override { return CallPushBridge::hasReasonToShowCallConsole(); }

  void follow(AccountSession& session, QObject* context, std::function<void()> changed) override {
    QObject::connect(&session.get<CallManager>().changes(), &ChangeNotifier::changed, context, std::move(changed));
  }

  QCoro::Task<bool> takeStoredInvite() override {
    const std::optional<CallNotificationPayload> payload = co_await CallPushBridge::consumeStoredPayload();
    co_return payload.has_value();
  }

  QCoro::Task<> showConsole() override { co_await CallPushBridge::ensureCallConsoleVisible(); }
};

class CallManagerActionPort final : public ActionCallPort {
public:
  CallPhase phase() override { return CallManager::instance().phase(); }
  bool isCallLive() override { return CallManager::instance().isCallLive(); }
  bool isVideoCall() override { return CallManager::instance().isVideoCall(); }

  QCoro::Task<> startCall(QString userId, bool video, bool aiOnBehalf) override {
    co_await CallManager::instance().startCall(userId, video, aiOnBehalf);
  }

  // Without a ringing offer there is nothing to answer. The call manager says
  // nothing when it did not take the call (a permission refused, the session
  // gone, the offer withdrawn meanwhile), so whether it did is read from its
  // phase afterwards.
  QCoro::Task<> acceptCall(bool video) override {
    QPointer<CallManager> calls(&CallManager::instance());
    if (!calls->hasPendingIncomingOffer()) throw ActionStateError(QStringLiteral("no incoming call to answer"));
    co_await calls->acceptCall(video);
    if (!calls || !calls->isCallLive()) throw ActionStateError(QStringLiteral("the call was not answered"));
  }

  QCoro::Task<> endCall() override { co_await CallManager::instance().endCall(); }
  void expandCall() override { CallPushBridge::expandCall(); }
};

// The account's servers from "/Call/ice-config", for the camera host.
class CallApiIceServers final : public AccountIceServers {
public:
  QCoro::Task<AccountIceServerList> load() override {
    const WebRtcConfiguration config = co_await CallApi::loadIceConfiguration();
    AccountIceServerList list;
    for (const WebRtcIceServerConfig& server : config.iceServers) list.servers.append(server.toJson());
    list.expiresAt = config.credentialExpiresAt;
    co_return list;
  }
};

}  // namespace

void CallPorts::provide() {
  LayerPort<AccountCalls>::provide([] { return std::make_unique<CallManagerAccountCalls>(); });
  LayerPort<ActionCallPort>::provide([] { return std::make_unique<CallManagerActionPort>(); });
  LayerPort<AccountIceServers>::provide([] { return std::make_unique<CallApiIceServers>(); });
}
