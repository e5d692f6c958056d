/*
 * Registers the routes, screens, services and link hooks of sharing with the app's module. Most
 * routes are plain paths bound to a screen name; the invitation route reads a token out of its
 * path first. The hooks order the handling of shared content: the presenter starts with the links,
 * the "shared" link asks for the launch share, and the rechecks show later what had to wait.
 */
#include "features/sharing/sharing_module.h"

#include "core/shared/navigation/route_names.h"
#include "features/sharing/presentation/screens/access_audit_screen.h"
#include "features/sharing/presentation/screens/access_requests_screen.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "features/sharing/presentation/screens/invitation_accept_screen.h"
#include "features/sharing/presentation/screens/share_to_user_screen.h"
#include "features/sharing/presentation/screens/sharing_screen.h"
#include "features/sharing/services/shared_content_presenter.h"
#include "features/sharing/services/shared_intent_service.h"

#include <QStringList>
#include <QUrl>

void SharingModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/sharing", "SharingScreen", {E::menu()});
  app.route("/dashboard/home-family", "HomeFamilyScreen", {E::menu()});
  app.route("/dashboard/access-requests", "AccessRequestsScreen", {E::menu()});
  app.route("/dashboard/access-audit", "AccessAuditScreen", {E::menu()});
  app.rule("/dashboard/invite/<token>", "InvitationAcceptScreen", {E::outside(), E::screen("/dashboard/sharing")},
           [](const RouteSettings& settings) -> std::optional<RouteTarget> {
        const QUrl uri(settings.name);
        const QStringList segments = RouteNames::pathSegments(uri);
        // Two segments are enough here, since the token may come as the route's argument instead
        // of in the path.
        if (segments.size() < 2 || segments[0] != QLatin1String("dashboard") || segments[1] != QLatin1String("invite"))
          return std::nullopt;
        // The token is split off before decoding: an encoded "/" stays inside it.
        const QStringList encoded = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        // "/dashboard/invite/a%2Fb" splits into an empty part, "dashboard", "invite" and "a%2Fb",
        // so the token is at index 3 and decodes to "a/b". With fewer than four parts the argument
        // is used.
        const QString token = encoded.size() >= 4 ? QUrl::fromPercentEncoding(encoded[3].toUtf8())
                                                  : RouteNames::textArgument(settings.arguments);
        // Also catches a path that ends in "invite/", whose fourth part exists but is empty.
        if (token.isEmpty()) return std::nullopt;
        return RouteNames::page("InvitationAcceptScreen", RouteSettings{settings.name, token}, QVariant(token));
      });
  app.screens([] {
    AccessRequestsScreen::registerRoute();
    AccessAuditScreen::registerRoute();
    InvitationAcceptScreen::registerRoute();
    HomeFamilyScreen::registerRoute();
    SharingScreen::registerRoute();
    ShareToUserScreen::registerRoute();
  });
  app.processService<SharedIntentService>(AppRanks::links);
  app.processService<SharedContentPresenter>(AppRanks::links);
  // Content shared from the desktop comes in with the links, and what waited
  // for a sign-in is shown after it.
  app.linksStart([] { SharedContentPresenter::instance().start(); });
  // The URL is not read: the link is only the signal to ask the share channel for its content.
  app.link(QStringLiteral("shared"), [](QUrl, AppLinkActions&) -> QCoro::Task<> {
    co_await SharedIntentService::instance().checkInitialShare();
  });
  app.linksReady([] { SharedContentPresenter::instance().recheck(QStringLiteral("app_link.initial_share")); });
  app.linkRecheck(100, [] { SharedContentPresenter::instance().recheck(QStringLiteral("app_link.recheck_share")); });
}
