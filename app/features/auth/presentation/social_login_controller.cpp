/*
 * Runs a browser sign-in: it builds the provider's address with a fresh PKCE challenge, opens it
 * outside the app and then polls the stored session until a new one appears or the tick limit is
 * reached. start() notes the storage epoch before the challenge is made, and pollTick() compares
 * against it. The busy callback travels along the whole path, so the caller's buttons stay blocked
 * while the browser is open.
 */
#include "features/auth/presentation/social_login_controller.h"

#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/device_identity.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/sign_in_completion.h"
#include "core/shared/services/message_service.h"
#include "features/auth/presentation/social_login_cancel.h"
#include "features/auth/services/oauth_pkce.h"
#include "l10n/keys/comm.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QUrlQuery>

#include <exception>

SocialLoginController::SocialLoginController(QObject* parent) : QObject(parent) {}

// Expects the name in lower case, as start() passes it. GitHub is addressed directly; the others
// go through the app's own server, where any name but "microsoft" takes the Google path.
QCoro::Task<QUrl> SocialLoginController::buildAuthUrl(QString provider, QString redirect) {
  if (provider == u"github") {
    const OAuthChallenge challenge = co_await OAuthPkce::beginGithub();
    QUrl url(BuildSettings::instance().string(QStringLiteral("githubWebBaseUrl"), QStringLiteral("https://github.com")));
    url.setPath(QStringLiteral("/login/oauth/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), activeGithubMobileClientId());
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("read:user user:email"));
    query.addQueryItem(QStringLiteral("state"), challenge.state);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge.codeChallenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), challenge.codeChallengeMethod);
    url.setQuery(query);
    co_return url;
  }
  const OAuthChallenge challenge = co_await OAuthPkce::begin();
  const QString path = provider == u"microsoft" ? QStringLiteral("/Token/Microsoft") : QStringLiteral("/Token/Google");
  const QString deviceId = co_await DeviceIdentity::id();
  const QString deviceName = DeviceIdentity::name();
  QUrl url(AppEnv::apiBaseUrl());
  // setPath() replaces the path of the base address and does not append to it: a base ending in
  // /api would lose that part.
  url.setPath(path);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("useCookies"), QStringLiteral("false"));
  query.addQueryItem(QStringLiteral("mode"), QStringLiteral("app"));
  query.addQueryItem(QStringLiteral("returnUrl"), redirect);
  query.addQueryItem(QStringLiteral("state"), challenge.state);
  query.addQueryItem(QStringLiteral("code_challenge"), challenge.codeChallenge);
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  query.addQueryItem(QStringLiteral("deviceId"), deviceId);
  if (!deviceName.isEmpty()) query.addQueryItem(QStringLiteral("deviceName"), deviceName);
  url.setQuery(query);
  co_return url;
}

// True means that the browser opened, not that the user has signed in. The busy flag then stays
// set and is left to the polling.
QCoro::Task<bool> SocialLoginController::start(QString provider, BusyCallback busy) {
  auto setBusy = [busy](bool value) {
    if (busy) busy(value);
  };
  setBusy(true);
  QPointer<SocialLoginController> self(this);
  std::exception_ptr failure;
  try {
    const QString name = provider.toLower();
    const QString redirect = activeAuthRedirectUri();
    // Checked before a challenge is made or the browser opens, since GitHub cannot identify the
    // app without a client id.
    if (name == u"github" && activeGithubMobileClientId().isEmpty()) {
      MessageService::show(AppLocalizationScope::instance().current().text(tx::commAuthGithubUnavailable));
      setBusy(false);
      co_return false;
    }
    // The epoch before the pair is made: a session stored from here on is this flow's.
    const quint64 epoch = AuthStorage::epoch();
    const QUrl address = co_await buildAuthUrl(name, redirect);
    // The object may have been destroyed during the await, so no member may be touched before this
    // test.
    if (!self) co_return false;
    if (UrlLauncher::instance().openExternal(address)) {
      // Set only once the browser is open, so a failed start does not alter the mark of an earlier
      // flow.
      m_startEpoch = epoch;
      startAuthPolling(busy);
      co_return true;
    }
    MessageService::show(AppLocalizationScope::instance().current().text(tx::commAuthBrowserDidNotOpen));
    setBusy(false);
    co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancel by the user is no error: it shows no message and only clears the busy flag.
  if (!isSocialLoginCancel(failure)) {
    QString text;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      text = QString::fromUtf8(e.what());
    } catch (...) {
      // Not a standard exception: no text to read.
    }
    if (text.contains(u"WebAuthenticationSession")) {
      MessageOptions options;
      options.report = false;
      MessageService::show(AppLocalizationScope::instance().current().text(tx::commAuthSignInWindowDidNotOpen), options);
    } else {
      MessageService::showError(AppLocalizationScope::instance().current().text(tx::commAuthSocialLoginFailed), std::nullopt, text);
    }
  }
  setBusy(false);
  co_return false;
}

namespace {
QCoro::Task<> openSocialLogin(QPointer<SocialLoginController> social, QString provider,
                              SocialLoginController::BusyCallback busy) {
  if (social) (void)co_await social->start(std::move(provider), std::move(busy));
}
}  // namespace

void SocialLoginController::open(QString provider, BusyCallback busy) {
  fireAndForget(openSocialLogin(this, std::move(provider), std::move(busy)), QStringLiteral("social_login.start"));
}

void SocialLoginController::startAuthPolling(BusyCallback busy) {
  m_ticks = 0;
  m_poll = Clock::instance().startTimer(pollInterval, true, this, [this, busy] {
    // A tick still waiting for the storage read makes this firing pass without effect; it is not
    // counted either.
    if (m_tickRunning) return;
    fireAndForget(pollTick(busy), QStringLiteral("social_login.poll"));
  });
}

void SocialLoginController::stopPolling() { m_poll.cancel(); }

QCoro::Task<> SocialLoginController::pollTick(BusyCallback busy) {
  QPointer<SocialLoginController> self(this);
  m_tickRunning = true;
  ++m_ticks;
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  m_tickRunning = false;
  // stopPolling() may have been called during the read; its result must then no longer sign anyone
  // in.
  if (!m_poll.isActive()) co_return;
  // Only a session stored since this flow began counts: in add-account
  // mode the current account's token is there all along.
  const bool signedIn = !session.token.value_or(QString()).isEmpty() && AuthStorage::epoch() != m_startEpoch;
  // If the flow began at epoch 7, a token found at 7 is the old one and polling goes on; at 8 a
  // session has been stored since.
  if (signedIn) {
    // Cancelled before the await, so that no further tick can start a second completion.
    m_poll.cancel();
    co_await SignInCompletion::enterAfterBrowserSignIn();
    co_return;
  }
  // Tested after the session, so a sign-in found on the last tick still counts. The limit is in
  // ticks that ran, not in elapsed time.
  if (m_ticks >= pollTicks) {
    m_poll.cancel();
    if (busy) busy(false);
  }
}
