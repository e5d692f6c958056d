/*
 * Ties addresses to the sign-in, sign-up, password, consent and QR screens, states where each is
 * entered, and hands the module the screens' registrations, three process services and two link
 * hooks. Plain addresses go in through route. Addresses that bring parameters go in through rule,
 * whose function returns nothing for a name that is not its own and otherwise builds the page. The
 * link hooks at the end pass control to the browser sign-in and QR services registered just above
 * them.
 */
#include "features/auth/auth_module.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/route_names.h"
#include "features/auth/presentation/screens/forgot_reset_screens.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/login_two_factor_screen.h"
#include "features/auth/presentation/screens/logout_screen.h"
#include "features/auth/presentation/screens/oauth_consent_screen.h"
#include "features/auth/presentation/screens/qr_approve_login_screen.h"
#include "features/auth/presentation/screens/signup_verify_screens.h"
#include "features/auth/services/browser_sign_in_return.h"
#include "features/auth/services/oauth_process_state.h"
#include "features/auth/services/qr_approval_resume.h"

#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

void AuthModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/login", "LoginScreen", {E::start()});
  app.route("/oauth-consent", "OAuthConsentScreen", {E::outside()});
  app.route("/dashboard/logout", "LogoutScreen", {E::menu()});
  app.route("/forgot-password", "ForgotPasswordScreen", {E::screen("/login")});
  // Has two entrances: the forgot-password screen, whose controller pushes this address once a
  // code was sent, and the account page.
  app.route("/reset-password", "ResetPasswordScreen", {E::screen("/forgot-password"), E::screen("/dashboard/account")});
  // Second addresses for the same two screens, with an empty list of entrances.
  app.route("/password/forgot-password", "ForgotPasswordScreen", {});
  app.route("/password/reset-password", "ResetPasswordScreen", {});
  app.route("/signup", "SignupScreen", {E::screen("/login")});
  app.route("/verify-code", "VerifyCodeScreen", {E::screen("/signup")});
  app.rule("/verify", "VerifyCodeScreen", {E::outside()},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        // The whole name is compared, so "/verify?code=1" is not taken here; the parameters come
        // from the arguments instead.
        if (settings.name != QLatin1String("/verify")) return std::nullopt;
        // The screen is handed the parameters as texts; the route keeps them as they came.
        QVariantMap params;
        // Arguments that are not a map leave the parameters empty, and the screen is still opened.
        if (settings.arguments.typeId() == QMetaType::QVariantMap) {
          const QVariantMap map = settings.arguments.toMap();
          for (auto it = map.begin(); it != map.end(); ++it)
            params.insert(it.key(), it.value().isNull() ? QString() : it.value().toString());
        }
        return RouteNames::page("VerifyCodeScreen", RouteSettings{"/verify", settings.arguments}, QVariant(params));
      });
  app.rule("/oauth-consent?<request>", "OAuthConsentScreen", {E::outside()},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        // A consent link carries its parameters in the route name's query.
        if (QUrl(settings.name).path(QUrl::FullyDecoded) != QLatin1String("/oauth-consent")) return std::nullopt;
        // The settings go on unchanged, so the query is still in the name for whoever reads them
        // from the page.
        return RouteNames::page("OAuthConsentScreen", settings);
      });
  app.rule("/qr-login?sid=<session>", "QrApproveLoginScreen", {E::outside()},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const QUrl uri(settings.name);
        if (uri.path(QUrl::FullyDecoded) != QLatin1String("/qr-login")) return std::nullopt;
        const QUrlQuery query(uri);
        // A sid in the query wins over the route's argument, even when it is empty; the argument
        // counts only when the query has no such item.
        const QString sid = query.hasQueryItem("sid") ? query.queryItemValue("sid", QUrl::FullyDecoded)
                                                      : RouteNames::textArgument(settings.arguments);
        // "/qr-login?sid=%20ab%20" decodes to " ab " and becomes "ab" here. An id that ends up
        // empty still opens the screen.
        const QString id = sid.trimmed();
        return RouteNames::page("QrApproveLoginScreen", RouteSettings{settings.name, id}, QVariant(id));
      });
  app.screens([] {
    LoginScreen::registerRoute();
    SignupScreen::registerRoutes();
    ForgotPasswordScreen::registerRoutes();
    LoginTwoFactorScreen::registerRoute();
    QrApproveLoginScreen::registerRoute();
    OAuthConsentScreen::registerRoute();
    LogoutScreen::registerRoute();
  });
  app.processService<OAuthProcessState>(AppRanks::areaState);
  app.processService<BrowserSignInReturn>(AppRanks::links);
  app.processService<QrApprovalResume>(AppRanks::links);
  // The browser's return at the end of a browser sign-in.
  app.otherLink(&BrowserSignInReturn::takes, [](QUrl link, AppLinkActions& links) -> QCoro::Task<> {
    // Awaited, not started on its own, so this task ends only after the return is handled; `links`
    // is a reference and must live until then.
    co_await BrowserSignInReturn::instance().handle(link, links);
  });
  // A QR sign-in put aside for the sign-in, once the shared content is shown.
  app.linkRecheck(200, [] { fireAndForget(QrApprovalResume::instance().resume(), QStringLiteral("applink.qr_resume")); });
}
