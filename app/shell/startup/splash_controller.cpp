/*
 * Chooses the first route by letting a session check and a watchdog race towards one gate. With an
 * account possibly saved, start() arms the watchdog and launches check(), which reads the stored
 * session, tests it and starts the user's services before opening the dashboard. Both sides end in
 * routeOnce(), where m_routed lets the first one through and turns the other away. The coroutines
 * hold a QPointer to the controller, because it can be destroyed while they are suspended, and
 * test it before using members again.
 */
#include "shell/startup/splash_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/di/app_modules.h"
#include "core/di/app_ranks.h"
#include "core/services/session/account_calls.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/services/realtime/realtime_warmup.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "shell/links/app_link_service.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/push/push_token_service.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {
// The registration keeps a reference to the id while it waits.
QCoro::Task<> splashRegisterPush(QString userId) { co_await PushTokenService::registerPushToken(userId); }

// The stored session, or an empty one when reading takes longer than `limit`.
QCoro::Task<AuthSession> splashReadSessionWithin(Millis limit) {
  // The timer and the read each hold a copy of this completer, so the wait below ends with
  // whichever finishes first.
  Completer<AuthSession> done;
  auto timer = Clock::instance().startTimer(limit, false, nullptr, [done]() mutable { done.complete(AuthSession{}); });
  // The read is a task of its own because awaiting it here would last as long as the read does.
  // The time limit ends the wait only, not the read. The completer is passed as an argument, since
  // the coroutine keeps its parameters while the lambda object is gone after this statement.
  fireAndForget(
      [](Completer<AuthSession> out) -> QCoro::Task<> {
        try {
          AuthSession session = co_await AuthStorage::read();
          out.complete(std::move(session));
        } catch (...) {
          // Passes a failed read to the waiting caller at once, which would otherwise see an empty
          // session after the full limit.
          out.fail(std::current_exception());
        }
      }(done),
      QStringLiteral("splash_watchdog"));
  AuthSession session = co_await done.future();
  timer.cancel();
  co_return session;
}

// What a restored session starts before the first route, each without
// waiting: the splash's own and the modules', by rank. A step that fails is
// reported, and the others go on.
void splashStartRestoredSession() {
  std::vector<std::pair<int, std::function<void()>>> steps;
  steps.emplace_back(AppRanks::localAiRunnerRestore, [] {
    fireAndForget(LocalAiRunnerService::instance().startIfNeeded(), QStringLiteral("splash.local_ai_runner"));
  });
  steps.emplace_back(AppRanks::callsRestore, [] { AccountCalls::current().start(); });
  steps.emplace_back(AppRanks::realtimeRestore, [] { RealtimeWarmup::warm(); });
  // The step is captured by copy because the function runs after this loop has ended.
  for (const ModuleStartUpStep& step : AppModules::startUpSteps(StartUpStage::sessionRestored))
    steps.emplace_back(step.rank, [step] {
      if (step.call) step.call();
      if (step.task) fireAndForget(step.task(), QStringLiteral("splash.") + step.feature);
    });
  // A stable sort keeps steps of equal rank in the order added: the splash's own first, then the
  // modules'.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, step] : steps) {
    try {
      step();
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("splash.restored_session"));
    }
  }
}
}  // namespace

SplashController::SplashController(RouteTo routeTo, OnScreen onScreen, QObject* parent)
    : QObject(parent), m_routeTo(std::move(routeTo)), m_onScreen(std::move(onScreen)) {}

void SplashController::start() {
  if (m_started) return;
  m_started = true;
  // No account saved: the sign-in screen at once, and the keyring stays shut.
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) {
    routeOnce(QStringLiteral("/login"));
    return;
  }
  // If the check hangs, this fires after 20 s and its own read may take 2 s more, so a route is
  // chosen after about 22 s.
  m_watchdog = Clock::instance().startTimer(watchdogDelay, false, this,
                                            [this] { fireAndForget(watchdogFired(), QStringLiteral("splash_watchdog")); });
  // Its reads of the keyring wait until the first frame is drawn (MyApp).
  fireAndForget(check(), QStringLiteral("splash_check"));
}

QCoro::Task<> SplashController::check() {
  QPointer<SplashController> self(this);
  try {
    co_await resolveAndRoute();
  } catch (...) {
    const auto error = std::current_exception();
    AppErrors::report(GuardedZone::describe(error), QStringLiteral("splash_check"),
                      AppErrorReport{.stack = QStringLiteral("SplashController::resolveAndRoute")});
    // Has no effect once a route was taken: if showConsole() throws after the dashboard opened,
    // the user stays there.
    if (self) self->routeOnce(QStringLiteral("/login"));
  }
}

QCoro::Task<> SplashController::resolveAndRoute() {
  QPointer<SplashController> self(this);
  // An installation from before the saved-accounts record: the list is read
  // too, so the next start knows without the keyring.
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::unknown) (void)co_await AccountStore::listAccounts();
  if (!self) co_return;
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  const QString token = session.token.value_or(QString());
  const QString userId = session.userId.value_or(QString());
  if (!userId.isEmpty()) fireAndForget(splashRegisterPush(userId), QStringLiteral("splash.push"));
  if (!onScreen()) co_return;
  if (token.isEmpty()) {
    routeOnce(QStringLiteral("/login"));
    co_return;
  }

  // The two early exits below end the grace again; with a usable session this function leaves it
  // running.
  ApiClient::beginColdStartGrace();
  const bool usable = co_await ApiClient::hasUsableSession();
  if (!self || !self->onScreen()) {
    ApiClient::endColdStartGrace();
    co_return;
  }
  if (!usable) {
    ApiClient::endColdStartGrace();
    routeOnce(QStringLiteral("/login"));
    co_return;
  }

  splashStartRestoredSession();

  const bool call = co_await AccountCalls::current().takeStoredInvite();
  if (!self || !self->onScreen()) co_return;
  routeOnce(QStringLiteral("/dashboard"));
  // The console comes after the dashboard route. No member is touched from here on, as routing may
  // already have removed the splash and this controller.
  if (call) co_await AccountCalls::current().showConsole();
}

// Looks only for a non-empty token and skips the usability test. A read that times out yields an
// empty session and so leads to "/login".
QCoro::Task<> SplashController::watchdogFired() {
  QPointer<SplashController> self(this);
  if (m_routed || !onScreen()) co_return;
  QString route = QStringLiteral("/login");
  try {
    const AuthSession session = co_await splashReadSessionWithin(watchdogReadLimit);
    if (session.token && !session.token->isEmpty()) route = QStringLiteral("/dashboard");
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("splash_watchdog"));
    route = QStringLiteral("/login");
  }
  if (!self) co_return;
  AppErrors::message(QStringLiteral("Splash watchdog fired — session resolution stalled; routing to ") + route,
                     QStringLiteral("splash_watchdog"), QStringLiteral("warning"));
  routeOnce(route);
}

void SplashController::routeOnce(const QString& route) {
  if (m_routed || !onScreen()) return;
  // Set before the callback runs, so a nested or later call stops at the check above.
  m_routed = true;
  m_routedTo = route;
  m_watchdog.cancel();
  if (m_routeTo) m_routeTo(route);
  AppLinkService::instance().markAppReady();
  Q_EMIT routed(route);
}
