#include "core/shared/services/auth/sign_in_completion.h"

#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/services/session/account_calls.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_process_state.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/sign_in_waiters.h"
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

// The session epoch the last browser sign-in entered with.
std::optional<quint64>& browserSignInEntered() {
  return AuthProcessState::instance().browserSignInEntered;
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
    AccountCalls::current().start();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.call_manager"));
  }
  fireAndForget(BackgroundFaceDetectionService::instance().startIfConfigured(), QStringLiteral("login.face_detection"));
}

QCoro::Task<> enterDashboard(EnterOptions options) {
  bool invited = false;
  try {
    invited = co_await AccountCalls::current().takeStoredInvite();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("login.call_payload"));
  }
  if (options.settleMs > 0) co_await delay(Millis(options.settleMs));
  if (options.stillShown && !options.stillShown()) co_return;
  RealtimeWarmup::warm();
  if (options.replaceRoute) options.replaceRoute(QStringLiteral("/dashboard"));
  SignInWaiters::current().recheck();
  if (invited)
    fireAndForget(signInIgnoreFailure(AccountCalls::current().showConsole()), QStringLiteral("login.call_console"));
}

QCoro::Task<> enterAfterBrowserSignIn() {
  const quint64 epoch = AuthStorage::epoch();
  if (browserSignInEntered() == epoch) co_return;
  browserSignInEntered() = epoch;
  co_await runPostLoginSteps();
  EnterOptions options;
  options.settleMs = 100;
  options.stillShown = [] { return AppNavigator::key() != nullptr; };
  options.replaceRoute = [](const QString& route) {
    if (auto* nav = AppNavigator::key()) nav->pushNamedAndRemoveAll(route);
  };
  co_await enterDashboard(std::move(options));
}

}  // namespace SignInCompletion
