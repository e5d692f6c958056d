// The state check, the code exchange and the entry into the dashboard at
// the end of a browser sign-in.

#include "features/auth/services/browser_sign_in_return.h"

#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/runtime/service_owner.h"
#include "core/services/device_identity.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/plain_http.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/sign_in_completion.h"
#include "features/auth/services/oauth_pkce.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>
#include <QVariantMap>

#include <initializer_list>
#include <stdexcept>

namespace {
// Pascal case first, then camel case; none when absent, null or not text.
std::optional<QString> exchangeText(const QJsonObject& record, std::initializer_list<const char*> keys) {
  // A key that is missing or null gives way to the next, but a value of another type throws. With
  // the keys Token and token, {"Token":null,"token":"abc"} gives "abc", {"Token":5} throws, and
  // {"Token":""} gives the empty text without trying token.
  for (const char* key : keys) {
    const QJsonValue v = record.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    if (!v.isString()) throw std::runtime_error("token field is not text");
    return v.toString();
  }
  return std::nullopt;
}

// Empty text counts as absent here, because exchangeText passes it on as a value.
bool exchangeHasText(const std::optional<QString>& value) { return value && !value->isEmpty(); }
}  // namespace

BrowserSignInReturn& BrowserSignInReturn::instance() { return AppRoot::current().get<BrowserSignInReturn>(); }

bool BrowserSignInReturn::takes(const QUrl& link) { return isAuthRedirectCallback(link); }

// The link is taken by value so that it outlives the suspensions below; `links` is a reference, so
// its object must live until the task ends.
QCoro::Task<> BrowserSignInReturn::handle(QUrl link, AppLinkActions& links) {
  const QUrlQuery query(link);
  // Tells an absent parameter (none) from one present but empty (""), and undoes percent encoding,
  // so "%2F" arrives as "/".
  auto value = [&query](const char* name) -> std::optional<QString> {
    if (!query.hasQueryItem(QLatin1String(name))) return std::nullopt;
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
  };
  const std::optional<QString> code = value("code");
  const std::optional<QString> state = value("state");
  const bool hasCode = code && !code->isEmpty();
  // Presence is enough, even with an empty value. A link that also carries a code goes on with the
  // code, and its token is ignored.
  const bool tokenBearing = value("token") || value("Token") || value("refreshToken") || value("RefreshToken");
  if (tokenBearing && !hasCode) {
    // A session is never taken from a link.
    links.showMessage(QStringLiteral("Login failed — please sign in again from the app."));
    co_return;
  }
  if (!hasCode) {
    links.showMessage(QStringLiteral("Login failed"));
    co_return;
  }
  // The code stays claimed after a failed check or exchange too, so opening the same link again
  // shows no second message.
  if (m_lastCode == *code) co_return;
  // Claimed before the first await, so a second delivery of the same link
  // while this one is checked does nothing.
  m_lastCode = *code;

  std::optional<QString> verifier;
  std::optional<QString> provider;
  // The link need not say which flow it ends: the state decides, and GitHub's pair is tried first.
  // This call uses up the GitHub pair even when the state belongs to the other flow, while a
  // GitHub match leaves the backend pair untouched.
  const OAuthGithubMatch github = co_await OAuthPkce::verifyAndConsumeGithub(state);
  if (github.matched) {
    verifier = github.verifier;
    provider = QStringLiteral("github");
  } else {
    // None means a missing or different state, or no verifier kept for it. Either way the code is
    // not sent to the server.
    verifier = co_await OAuthPkce::verifyAndConsume(state);
    if (!verifier) {
      links.showMessage(QStringLiteral("Login failed — please try again."));
      co_return;
    }
    // The backend flows share one pair, so the state can't tell them apart and the name is read
    // from the link. It may stay absent, and the request then leaves it out.
    provider = value("provider");
    if (!provider) provider = value("Provider");
  }
  co_await exchangeCodeForSession(*code, verifier, provider, links);
}

QCoro::Task<SocialAuthOutcome> BrowserSignInReturn::exchangeOAuthCodeDetailed(QString code, std::optional<QString> codeVerifier,
                                                                        std::optional<QString> provider) {
  try {
    // GitHub codes go to their own endpoint, whatever the letter case of the name; an absent
    // provider takes the general one.
    const bool github = provider && provider->toLower() == u"github";
    const QString address =
        AppEnv::apiBaseUrl() + (github ? QStringLiteral("/Token/Github?useCookies=false&product=") + activePaymentReturnScheme()
                                       : QStringLiteral("/Token/Exchange?useCookies=false"));
    QJsonObject body{{"code", code}};
    if (provider && !provider->isEmpty()) body.insert(QStringLiteral("provider"), *provider);
    if (codeVerifier) body.insert(QStringLiteral("codeVerifier"), *codeVerifier);
    body.insert(QStringLiteral("language"), QStringLiteral("en"));
    body.insert(QStringLiteral("timezone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // This await stands inside the try, so a device id that can't be read ends in the same retry
    // message as a failed request.
    body.insert(QStringLiteral("deviceId"), co_await DeviceIdentity::id());
    const QString deviceName = DeviceIdentity::name();
    if (!deviceName.isEmpty()) body.insert(QStringLiteral("deviceName"), deviceName);

    const HttpAnswer answer = co_await PlainHttp::postJson(address, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The parser judges status and body first. A new user, a second factor or an error goes back
    // to the caller unchanged, with nothing saved.
    const SocialAuthOutcome outcome = SocialAuthResponseParser::parseExchange(answer.status, answer.body);
    if (outcome.status != SocialAuthStatus::success) co_return outcome;

    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (!doc.isObject()) throw std::runtime_error("exchange answer is not an object");
    const QJsonObject top = doc.object();
    // Accepts the fields wrapped or bare: {"data":{"Token":"x"}} and {"Token":"x"} read the same.
    const QJsonObject record = top.value(QStringLiteral("data")).isObject() ? top.value(QStringLiteral("data")).toObject() : top;
    AuthSessionSave save;
    const auto token = exchangeText(record, {"Token", "token"});
    const auto refresh = exchangeText(record, {"RefreshToken", "refreshToken"});
    const auto userId = exchangeText(record, {"UserId", "userId"});
    // All three must be non-empty before anything is stored, so a partial answer can't replace a
    // saved session. The fields read below are optional.
    if (!exchangeHasText(token) || !exchangeHasText(refresh) || !exchangeHasText(userId))
      co_return SocialAuthOutcome::error(QStringLiteral("We couldn't complete sign-in. Please try again."));
    save.token = *token;
    save.refreshToken = *refresh;
    save.userId = *userId;
    save.role = exchangeText(record, {"Role", "role"});
    save.expireDateUtc = exchangeText(record, {"ExpireDate", "expireDate"});
    save.refreshExpireDateUtc = exchangeText(record, {"RefreshTokenExpireDate", "refreshTokenExpireDate"});
    save.provider = provider;
    save.providerToken = exchangeText(record, {"ProviderToken", "providerToken"});
    // The second name is tried when the first is absent or null; an empty ProviderToken is kept as
    // it is.
    if (!save.providerToken) save.providerToken = exchangeText(record, {"OAuthAccessToken", "oauthAccessToken"});
    const bool saved = co_await AuthStorage::save(save);
    // Thrown so that a failed save takes the same way out as a failed request, and the caller
    // doesn't enter the app without a stored session.
    if (!saved) throw std::runtime_error("session not stored");
    co_return SocialAuthOutcome::success();
  } catch (...) {
    // Offline, or a session not stored (reported where it is saved): the user may try again.
    co_return SocialAuthOutcome::error(QStringLiteral("We couldn't reach the server. Please try again."));
  }
}

// Turns the outcome into what the user sees. The result is true just when a session was saved and
// entered.
QCoro::Task<bool> BrowserSignInReturn::exchangeCodeForSession(QString code, std::optional<QString> verifier,
                                                              std::optional<QString> provider, AppLinkActions& links) {
  const SocialAuthOutcome outcome = co_await exchangeOAuthCodeDetailed(code, verifier, provider);
  switch (outcome.status) {
    case SocialAuthStatus::success:
      // Runs after the exchange has stored the session, so entering must stay behind the success
      // outcome.
      co_await SignInCompletion::enterAfterBrowserSignIn();
      co_return true;
    case SocialAuthStatus::newUser:
      routeToSignupFromDeepLink(outcome, links);
      break;
    case SocialAuthStatus::twoFactor:
      links.showMessage(QStringLiteral("Please finish signing in with your verification code."));
      // The whole route stack is replaced by the login screen. Without a navigator the message
      // above is still shown.
      if (auto* nav = AppNavigator::key()) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
      break;
    case SocialAuthStatus::error:
      links.showMessage(outcome.message.isEmpty() ? QStringLiteral("Login failed — please try again.") : outcome.message);
      break;
  }
  co_return false;
}

void BrowserSignInReturn::routeToSignupFromDeepLink(const SocialAuthOutcome& outcome, AppLinkActions& links) {
  AppNavigator* nav = AppNavigator::key();
  // Without a navigator the sign-up screen can't open, so the message that announces it is held
  // back as well.
  if (!nav) return;
  links.showMessage(QStringLiteral("Let's finish creating your account."));
  QVariantMap args;
  // The social mark travels only together with an email. Without one, the sign-up route opens with
  // no arguments.
  if (outcome.email && !outcome.email->isEmpty())
    args = {{QStringLiteral("email"), *outcome.email}, {QStringLiteral("social"), QStringLiteral("1")}};
  nav->pushNamed(QStringLiteral("/signup"), args);
}
