#include "shell/startup/feature_ports.h"

#include "core/di/layer_port.h"
#include "core/services/ai_platform/ai_host_availability.h"
#include "core/services/cameras/runner_subscription_token.h"
#include "core/services/session/sign_out_steps.h"
#include "core/shared/navigation/known_routes.h"
#include "core/shared/services/auth/sign_in_waiters.h"
#include "core/widgets/dashboard/dashboard_chrome.h"
#include "features/ai_calls/services/ai_call_ports.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "features/ai_host/services/local_tool_loop.h"
#include "features/billing/services/subscription_token_service.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_ports.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/missed_call_service.h"
#include "features/connections/presentation/screens/contacts_screen.h"
#include "features/messages/presentation/widgets/missed_call_badge.h"
#include "shell/dashboard/dashboard_app_bar_actions.h"
#include "shell/dashboard/dashboard_drawer.h"
#include "shell/dashboard/main_bottom_nav.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/app_route_table.h"
#include "shell/startup/feature_modules.h"
#include "shell/startup/splash_controller.h"

#include <memory>

namespace {

class RouteTableNames final : public KnownRoutes {
public:
  bool contains(const RouteSettings& settings) const override {
    return AppRouteTable::named(settings).has_value() || AppRouteTable::generate(settings).has_value();
  }
};

class ShellDashboardChrome final : public DashboardChrome {
public:
  QWidget* drawer(const QString& currentRoute, DashboardScaffold* frame) override {
    return new DashboardDrawer(currentRoute, frame);
  }
  int drawerWidth() const override { return DashboardDrawer::width; }
  QWidget* bottomBar(const QString& currentRoute, QWidget* parent) override {
    return new MainBottomNav(currentRoute, parent);
  }
  QList<QWidget*> appBarActions(QWidget* parent, bool withAvatar) override {
    QList<QWidget*> actions{new NotificationBellAction(parent)};
    if (withAvatar) actions.append(new AccountAvatarAction(parent));
    actions.append(new CallStatusAction(parent));
    return actions;
  }
};

class AiHostServiceAvailability final : public AiHostAvailability {
public:
  QString currentDeviceId() const override { return AiHostService::currentDeviceId(); }
  MeshChatDispatcher::Factory meshPeerFactory() const override { return AiHostWebRtcPeerClient::meshFactory(); }
};

// The calls' stores of the account, and the billing's subscription token.
class FeatureSignOutSteps final : public SignOutSteps {
public:
  void beforeWipe() override { CallPushBridge::clearActivePayload(); }
  void afterWipe() override {
    CallerNameCache::instance().clear();
    CallHistoryStore::instance().reset();
    MissedCallService::instance().reset();
  }
  QStringList secureKeys() const override { return SubscriptionTokenService::storedKeys(); }
};

// The billing's subscription token, for the camera AI runner.
class BillingRunnerToken final : public RunnerSubscriptionToken {
public:
  QCoro::Task<QString> ensureToken() override {
    const QString token = co_await SubscriptionTokenService::ensureToken();
    co_return token;
  }
};

// After every sign-in: content shared into the app meanwhile, and the
// account's relay inbox (a sign-in on the login page never passes the splash).
class LinkServiceWaiters final : public SignInWaiters {
public:
  void recheck() override {
    AppLinkService::instance().recheckSharedContent();
    SplashController::startAgentRelayInbox();
  }
};

}  // namespace

namespace {
class MissedCallContactBadges final : public ContactBadges {
public:
  QWidget* make(const QString& userId, const QString& email, QWidget* parent) override {
    return new MissedCallBadge(userId, email, false, 0, parent);
  }
};
}  // namespace

void FeaturePorts::provide() {
  FeatureModules::install();
  LayerPort<KnownRoutes>::provide([] { return std::make_unique<RouteTableNames>(); });
  LayerPort<DashboardChrome>::provide([] { return std::make_unique<ShellDashboardChrome>(); });
  LayerPort<AiHostAvailability>::provide([] { return std::make_unique<AiHostServiceAvailability>(); });
  LayerPort<LocalMcpToolLoop>::provide([] { return std::make_unique<LocalToolLoop>(); });
  LayerPort<SignOutSteps>::provide([] { return std::make_unique<FeatureSignOutSteps>(); });
  LayerPort<SignInWaiters>::provide([] { return std::make_unique<LinkServiceWaiters>(); });
  LayerPort<RunnerSubscriptionToken>::provide([] { return std::make_unique<BillingRunnerToken>(); });
  LayerPort<ContactBadges>::provide([] { return std::make_unique<MissedCallContactBadges>(); });
  CallPorts::provide();
  AiCallPorts::provide();
}
