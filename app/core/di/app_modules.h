#pragma once

// What each feature's module adds to the program: the names of its routes
// and where a user enters each, the rules for its names that carry data,
// the screens and tabs a window registers, what a sign-out does for the
// feature, the services it keeps for the process and for each account, the
// steps it adds to the program's start and the window's layers it owns; a
// module provides the ports its feature fills there too. The shell installs
// every module once, from one list (shell/startup/feature_modules.cpp); the
// route table, the window, start-up, the root and the account session read
// what they added. Like the ports' makers, this is how the program is put
// together: it holds nothing of a root or an account.
//
// Where the order matters among everyone's pieces (the services made at
// start, the connections an account closes first, the start-up steps, the
// window's layers) each piece has a rank, lower first; core's and the
// shell's own pieces have theirs in `AppRanks`, and a module places its
// own between them.
//
//   void WalletModule::install(AppModules::Module& app) {
//     app.route("/dashboard/wallet", "WalletScreen", {RouteEntrance::menu()});
//     app.screens([] { WalletScreen::registerRoute(); });
//     app.processService<WalletProcessState>(AppRanks::areaState);
//   }

#include "core/app_root/account_session.h"
#include "core/di/app_ranks.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/app_link_actions.h"
#include "core/services/session/sign_out_steps.h"
#include "core/shared/navigation/app_routes.h"
#include "platform/backend_client.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

class QWidget;

// When a start-up step runs.
enum class StartUpStage {
  // While the program prepares, before the first screen.
  prepare,
  // Once the first screen is drawn, with the other background services.
  background,
  // Whenever an account's session begins signed in, once the background
  // services have started.
  signedIn,
  // Once the back-end client is up and the preparation is over, whichever
  // comes last.
  backendReady,
  // When the splash finds a stored session the server still takes, before
  // it routes: each step is started without waiting, by rank among the
  // splash's own.
  sessionRestored,
  // After every sign-in completed on this device (on the sign-in page or in
  // the browser), once what waited for it is checked again.
  signInCompleted,
};

// A step of the program's start, as a module registered it: a call, or
// work that awaits (`task`), which the shell awaits with the others of its
// stage. A step that fails is reported, and the others go on.
struct ModuleStartUpStep {
  QString feature;
  StartUpStage stage = StartUpStage::prepare;
  int rank = 0;
  std::function<void()> call;
  std::function<QCoro::Task<>()> task;
};

// A service the process keeps, as a module registered it.
struct ModuleProcessService {
  QString feature;
  const std::type_info* type = nullptr;
  QString name() const { return ServiceSlots::typeName(*type); }
  int rank = 0;
  std::function<void()> make;
};

// A per-account service, as a module registered it: how to make it in a
// session (its object, or null for one that is no QObject), and its place
// among the connections closed first, if it is one of them.
struct ModuleAccountService {
  QString feature;
  // Its type, named on request (diagnostics, the teardown order).
  const std::type_info* type = nullptr;
  QString name() const { return ServiceSlots::typeName(*type); }
  std::function<QObject*(AccountSession&)> make;
  std::function<void(AccountSession&)> close;
  std::optional<int> closeRank;
};

// What a module does with a push that came while the app was in the
// background: true when it is handled and goes no further.
using BackgroundPush = std::function<QCoro::Task<bool>(RemoteMessage message)>;

// A layer of the window, as a module registered it: its name, and what puts
// the feature's widget in it once the window's layers exist.
struct ModuleLayer {
  QString feature;
  QString name;
  int rank = 0;
  std::function<void()> attach;
};

// An action of the dashboard's app bar, as a module registered it: what
// makes it on each page's bar.
struct ModuleAppBarAction {
  QString feature;
  int rank = 0;
  std::function<QWidget*(QWidget* parent)> make;
};

// The links a module handles: those of the app's own scheme with one host
// ("call"), or, with `takes`, a link that neither a host nor a known shape
// took (the browser's return of a sign-in).
struct ModuleLink {
  QString feature;
  QString host;
  std::function<bool(const QUrl&)> takes;
  AppLinkHandle handle;
};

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

    // A service of the process the feature keeps, made at start at `rank`
    // through its own `instance()`, and destroyed in the reverse order.
    template <typename T>
    void processService(int rank) {
      addProcessService(typeid(T), rank, [] { (void)T::instance(); });
    }
    // A service of the feature that holds something of the signed-in
    // account (its class says so with HALVIX_ACCOUNT_SERVICE); with
    // `closeRank`, one of the connections a session closes first.
    template <typename T>
    void accountService(std::optional<int> closeRank = std::nullopt) {
      ModuleAccountService service;
      service.type = &typeid(T);
      service.make = [](AccountSession& session) -> QObject* {
        T& made = session.get<T>();
        if constexpr (std::is_base_of_v<QObject, T>)
          return &made;
        else
          return nullptr;
      };
      service.close = [](AccountSession& session) { session.destroy<T>(); };
      service.closeRank = closeRank;
      addAccountService(std::move(service));
    }
    // A step of the program's start. One that awaits is awaited with the
    // others of its stage (in the preparation, no longer than its window).
    void startUp(StartUpStage stage, int rank, std::function<void()> step);
    void startUpTask(StartUpStage stage, int rank, std::function<QCoro::Task<>()> step);
    // A handler of the pushes that come while the app is in the background,
    // at `rank` among the others (AppRanks::messagesPush is the messages').
    void backgroundPush(int rank, BackgroundPush handle);
    // A layer of the window at `rank`, and what puts the feature's widget in
    // it once the layers exist.
    void layer(int rank, const QString& name, std::function<void()> attach);
    // An action at the end of every dashboard app bar at `rank` among the
    // others (the bell's and the avatar's are in AppRanks), made anew on
    // every page.
    void appBarAction(int rank, std::function<QWidget*(QWidget* parent)> make);
    // The links of the app's own scheme with `host` ("call"): the link
    // service hands each one to `handle`, after the lock let it through.
    void link(const QString& host, AppLinkHandle handle);
    // A link that neither a host of the app's scheme nor a shape the link
    // parser knows took: `handle` gets it when `takes` says it is the
    // feature's. The first that takes it has it.
    void otherLink(std::function<bool(const QUrl&)> takes, AppLinkHandle handle);
    // What starts with the link service, once it listens for links.
    void linksStart(std::function<void()> start);
    // What runs one frame after the app is ready for links.
    void linksReady(std::function<void()> ready);
    // What a feature put aside for a sign-in, checked again one frame after
    // every completed sign-in, at `rank` among the others.
    void linkRecheck(int rank, std::function<void()> recheck);

  private:
    friend class AppModules;
    explicit Module(QString feature) : m_feature(std::move(feature)) {}
    void addProcessService(const std::type_info& type, int rank, std::function<void()> make);
    void addAccountService(ModuleAccountService service);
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
  // The modules' services of the process, by rank (in the order they
  // registered where the rank is the same).
  static QList<ModuleProcessService> processServices();
  // The modules' per-account services, in the order they registered.
  static const QList<ModuleAccountService>& accountServices();
  // The modules' start-up steps of `stage`, by rank.
  static QList<ModuleStartUpStep> startUpSteps(StartUpStage stage);
  // The modules' handlers of background pushes, by rank.
  static QList<std::pair<int, BackgroundPush>> backgroundPushes();
  // The modules' window layers, by rank.
  static QList<ModuleLayer> layers();
  // The modules' app bar actions, by rank.
  static QList<ModuleAppBarAction> appBarActions();
  // The module's handler of the app's scheme's links with `host`, if any.
  static const ModuleLink* linkFor(const QString& host);
  // The modules' handlers of other links, in the order they registered.
  static QList<ModuleLink> otherLinks();
  // What starts with the link service, in the order the modules registered.
  static QList<std::function<void()>> linkStarts();
  // What runs once the app is ready for links, in the order the modules registered.
  static QList<std::function<void()>> linksReady();
  // The modules' re-checks after a sign-in, by rank.
  static QList<std::function<void()>> linkRechecks();
};
