#pragma once

// What each feature's module adds to the program: the names of its routes
// and where a user enters each, the rules for its names that carry data,
// the screens and tabs a window registers, and what a sign-out does for the
// feature; a module provides the ports its feature fills there too. The
// shell installs every module once, from one list
// (shell/startup/feature_modules.cpp); the route table, the window and
// sign-out read what they added. Like the ports' makers, this is how the
// program is put together: it holds nothing of a root or an account.
//
//   void WalletModule::install(AppModules::Module& app) {
//     app.route("/dashboard/wallet", "WalletScreen", {RouteEntrance::menu()});
//     app.screens([] { WalletScreen::registerRoute(); });
//   }

#include "core/services/session/sign_out_steps.h"
#include "core/shared/navigation/app_routes.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Where a user comes to a route from.
struct RouteEntrance {
  enum class Kind {
    // An entry of the drawer or of the bottom bar (its Home among them).
    menu,
    // A row of the settings page; `from` is the row's key.
    settingsRow,
    // An action of the dashboard's app bar.
    appBar,
    // The way in before sign-in: the splash and the pages it leads to.
    start,
    // A control of another page; `from` names that page by route or screen.
    screen,
    // A page that answers a request from outside the app (a consent
    // request, an invitation, a payment's return): links and notifications
    // open it, and nothing of the app's own needs to.
    outside,
  };
  Kind kind = Kind::screen;
  QString from;

  static RouteEntrance menu() { return {Kind::menu, {}}; }
  static RouteEntrance settingsRow(const QString& key) { return {Kind::settingsRow, key}; }
  static RouteEntrance appBar() { return {Kind::appBar, {}}; }
  static RouteEntrance start() { return {Kind::start, {}}; }
  static RouteEntrance screen(const QString& page) { return {Kind::screen, page}; }
  static RouteEntrance outside() { return {Kind::outside, {}}; }
  bool operator==(const RouteEntrance&) const = default;
};

// A route as a module registered it. For a rule, `name` says which names it
// takes ("/dashboard/wallet/<currency>"); a page that no name opens (one
// pushed by its screen name) has none.
struct ModuleRoute {
  enum class Kind { named, tab, rule, page };
  QString feature;
  QString name;
  QString screen;
  QList<RouteEntrance> entrances;
  Kind kind = Kind::named;
  // For a tab whose screen also opens as a page of its own, that screen:
  // the page and the tab are one place to reach.
  QString shows;
};

class AppModules {
public:
  // A route for a name that carries data, or nothing when the rule does not take the name.
  using RouteRule = std::function<std::optional<RouteTarget>(const RouteSettings& settings)>;

  // What a module's install function is handed.
  class Module {
  public:
    // A name of the route table and the screen it opens.
    void route(const QString& name, const QString& screen, QList<RouteEntrance> entrances);
    // One of the dashboard's tabs, whose screen the module registers with the
    // shell; `shows` names that screen when a route opens it as a page too.
    void tab(const QString& route, QList<RouteEntrance> entrances, const QString& shows = {});
    // Names that carry data; `pattern` says which, for the route walk.
    void rule(const QString& pattern, const QString& screen, QList<RouteEntrance> entrances, RouteRule rule);
    // Where a page that is pushed by its screen name is entered.
    void page(const QString& screen, QList<RouteEntrance> entrances);
    // Registers the module's screens and tabs with the window that is being built.
    void screens(std::function<void()> registerScreens);
    // What a sign-out does for the feature.
    void signOut(SignOutStep step);

  private:
    friend class AppModules;
    explicit Module(QString feature) : m_feature(std::move(feature)) {}
    QString m_feature;
  };

  using Install = void (*)(Module& app);
  // Installs one feature's module; installing a feature again replaces what it added before.
  static void install(const QString& feature, Install install);

  // Every route the modules registered, in the order they did.
  static const QList<ModuleRoute>& routes();
  // The route for a name of a module's table.
  static std::optional<RouteTarget> named(const RouteSettings& settings);
  // The first rule that takes the name.
  static std::optional<RouteTarget> generate(const RouteSettings& settings);
  // The window's side: every module registers its screens and tabs.
  static void registerScreens();
  // Every module's sign-out step.
  static QList<SignOutStep> signOutSteps();
};
