#include "features/calls/services/call_manager_host.h"

#include "features/calls/services/call_ai_target.h"

#include "core/app_root/account_session.h"
#include "core/config/build_settings.h"
#include "core/identity/identity_context.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_api.h"
#include "features/calls/services/call_history_store.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/desktop_call_attention.h"
#include "features/calls/services/incoming_call_notification_service.h"
#include "core/services/device_identity.h"
#include "core/services/lan/lan_call_signaling.h"
#include "core/services/remote_control/remote_control_service.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/user_service.h"
#include "platform/permission_adapter.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QDateTime>

#include <exception>

AppCallManagerHost::AppCallManagerHost() = default;
AppCallManagerHost::AppCallManagerHost(AccountSession& session) : m_session(&session) {}
AppCallManagerHost::~AppCallManagerHost() = default;

AccountSession& AppCallManagerHost::session() const { return m_session ? *m_session : AccountSession::current(); }

CallHubAccess AppCallManagerHost::hubAccess() { return CallHubAccess::app(); }

QCoro::Task<QString> AppCallManagerHost::signedInUserId() {
  const CallHubAccess access = CallHubAccess::app();
  const QString user = co_await access.userId();
  co_return user;
}

std::optional<IdentityScope> AppCallManagerHost::activeIdentityScope() {
  return session().get<IdentityContext>().active();
}

QCoro::Task<UserProfile> AppCallManagerHost::profile(QString userId) {
  const UserProfile profile = co_await UserService::getById(std::move(userId));
  co_return profile;
}

QCoro::Task<QString> AppCallManagerHost::deviceId() {
  const QString id = co_await DeviceIdentity::id();
  co_return id;
}

QCoro::Task<WebRtcConfiguration> AppCallManagerHost::loadIceConfiguration() {
  const WebRtcConfiguration configuration = co_await CallApi::loadIceConfiguration();
  co_return configuration;
}

void AppCallManagerHost::recordMissedCall(const QString& callId, bool video, const QString& peerId,
                                          const QString& label) {
  fireAndForget(
      [](CallHistoryStore* store, QString id, bool video, QString peer, QString label) -> QCoro::Task<> {
        try {
          (void)co_await store->recordMissed(id, video, peer, label);
        } catch (const std::exception&) {
          // The list shows the call; only its stored copy misses it.
        }
      }(&session().get<CallHistoryStore>(), callId, video, peerId, label),
      QStringLiteral("call.missed"));
}

void AppCallManagerHost::recordCallWhileBusy(const QString& callId, bool video, const QString& peerId,
                                             const QString& label) {
  fireAndForget(
      [](CallHistoryStore* store, QString id, bool video, QString peer, QString label) -> QCoro::Task<> {
        try {
          (void)co_await store->recordWhileBusy(id, video, peer, label);
        } catch (const std::exception&) {
          // The list shows the call; only its stored copy misses it.
        }
      }(&session().get<CallHistoryStore>(), callId, video, peerId, label),
      QStringLiteral("call.while_busy"));
}

void AppCallManagerHost::showMessage(const QString& text) { MessageService::show(text); }

void AppCallManagerHost::breadcrumb(const QString& message, const QString& category, const QString& level,
                                    const QVariantMap& data) {
  CrashReporter::instance().addBreadcrumb(message, category, data, level);
}

DesktopCallAttention& AppCallManagerHost::attention() { return DesktopCallAttention::instance(); }

namespace {

// A platform without a permission service grants by itself.
QCoro::Task<bool> allowed(AppPermission permission) {
  PermissionAdapter& adapter = PermissionAdapter::instance();
  try {
    PermissionState state = co_await adapter.status(permission);
    if (state != PermissionState::granted && state != PermissionState::limited)
      state = co_await adapter.request(permission);
    co_return state == PermissionState::granted || state == PermissionState::limited;
  } catch (const PermissionServiceMissing&) {
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace

QCoro::Task<CallPermission> AppCallManagerHost::callPermission(bool video) {
  const bool microphone = co_await allowed(AppPermission::microphone);
  if (!microphone) co_return CallPermission::denied;
  if (!video) co_return CallPermission::granted;
  const bool camera = co_await allowed(AppPermission::camera);
  co_return camera ? CallPermission::granted : CallPermission::microphoneOnly;
}

QCoro::Task<bool> AppCallManagerHost::recoverSessionBeforeAnswer() {
  const bool refreshable = co_await ApiClient::hasRefreshToken();
  if (!refreshable) {
    const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
    co_return outcome != RecoveryOutcome::routed;
  }
  // A refresh that takes its time must not read as a lost session.
  ApiClient::beginColdStartGrace(coldStartGrace);
  try {
    const RecoveryOutcome outcome = co_await AppNavigator::recoverSessionOrRoute();
    ApiClient::endColdStartGrace();
    co_return outcome != RecoveryOutcome::routed;
  } catch (...) {
    // A recovery that failed on its way is no lost session: the call goes on
    // with what the account has, and the next request recovers again.
    ApiClient::endColdStartGrace();
  }
  co_return true;
}

QCoro::Task<> AppCallManagerHost::showCallConsoleForAccept() { co_await CallPushBridge::ensureCallConsoleVisible(); }

void AppCallManagerHost::ensureCallConsoleVisible() {
  fireAndForget(CallPushBridge::ensureCallConsoleVisible(), QStringLiteral("call.console"));
}

void AppCallManagerHost::clearActivePayload() { CallPushBridge::clearActiveInvite(); }

QCoro::Task<bool> AppCallManagerHost::openHalvixAiCall() {
  const AiCallTarget::Opener opener = AiCallTarget::opener();
  if (!opener) co_return false;
  const bool opened = co_await opener();
  co_return opened;
}

QString AppCallManagerHost::nativeSurfaceCallId() {
  return session().get<IncomingCallNotificationService>().shownCallId();
}

bool AppCallManagerHost::handleRemoteControl(const QString& from, const QJsonObject& payload,
                                             const QString& callPeer) {
  return session().get<RemoteControlService>().handleInbound(from, payload, callPeer);
}

void AppCallManagerHost::resetRemoteControl() { session().get<RemoteControlService>().reset(); }

CaptureDeviceProvider& AppCallManagerHost::capture() {
  if (!m_capture) m_capture = CaptureDeviceProviders::create();
  return *m_capture;
}

QString AppCallManagerHost::preferredMicrophone() {
  return BuildSettings::instance().string(QStringLiteral("callMicrophone"));
}

QString AppCallManagerHost::preferredCamera() { return BuildSettings::instance().string(QStringLiteral("callCamera")); }

std::unique_ptr<LanCallSignaling> AppCallManagerHost::makeLanSignaling(const QString& userId,
                                                                       const QString& displayName) {
  return std::make_unique<LanCallSignaling>(userId, displayName);
}

void AppCallManagerHost::bindLanMessaging(const QString& userId, LanMessaging::Sender sender) {
  session().get<LanMessaging>().bind(userId, std::move(sender));
}

void AppCallManagerHost::unbindLanMessaging() { session().get<LanMessaging>().unbind(); }

QCoro::Task<> AppCallManagerHost::handleLanMessage(QString from, QJsonObject payload) {
  co_await session().get<LanMessaging>().handleInbound(std::move(from), std::move(payload));
}
