#include "core/shared/services/auth/sign_in_completion.h"

#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/realtime/realtime_warmup.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/user_service.h"

#include <QVariantMap>

#include <optional>

namespace {
QCoro::Task<> signInIgnoreFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Bringing up the call console after sign-in is an optional best-effort step.
  }
}
}  // namespace

namespace SignInCompletion {

QCoro::Task<> runPostLoginSteps() {
  UserService::forgetCachedProfile();
  try {
    CrashBreadcrumb crumb;
    crumb.timestamp = Clock::instance().nowUtc();
    crumb.message = QStringLiteral("login: cleared profile cache for new session");
    crumb.category = QStringLiteral("auth");
    crumb.type = QStringLiteral("navigation");
    crumb.level = QStringLiteral("info");
    CrashReporter::instance().addBreadcrumb(crumb);
  } catch (...) {
    // Reporting a breadcrumb that failed would loop back into the reporter.
  }
  try {
    co_await AccountStore::captureActiveSession();
  } catch (...) {
    // captureActiveSession reports its own failures.
  }
  try {
    CallManager::instance().initialize();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.call_manager"));
  }
  fireAndForget(BackgroundFaceDetectionService::instance().startIfConfigured(), QStringLiteral("login.face_detection"));
}

QCoro::Task<> enterDashboard(EnterOptions options) {
  std::optional<CallNotificationPayload> payload;
  try {
    payload = co_await CallPushBridge::consumeStoredPayload();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.call_payload"));
  }
  if (options.settleMs > 0) co_await delay(Millis(options.settleMs));
  if (options.stillShown && !options.stillShown()) co_return;
  RealtimeWarmup::warm();
  if (options.replaceRoute) options.replaceRoute(QStringLiteral("/dashboard"));
  AppLinkService::instance().recheckSharedContent();
  if (payload)
    fireAndForget(signInIgnoreFailure(CallPushBridge::ensureCallConsoleVisible()), QStringLiteral("login.call_console"));
}

}  // namespace SignInCompletion
