/*
 * Collects what the feature modules register in one process-wide store and hands it out to the
 * rest of the program. install() gives a module a short-lived Module handle, whose methods append
 * records tagged with the feature's name. The static readers then return those records in
 * registration order, or as copies sorted by rank. Installing a feature again first drops its
 * earlier records by that tag, so the lists must be filled before their readers run.
 */
#include "core/di/app_modules.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace {
// Holds the callable half of a rule; the descriptive half, with its pattern, is a ModuleRoute in
// `routes`.
struct ModuleRule {
  QString feature;
  AppModules::RouteRule rule;
};

struct ModuleScreens {
  QString feature;
  std::function<void()> registerScreens;
};

struct ModuleSignOut {
  QString feature;
  SignOutStep step;
};

// Filled while the modules are installed at start, read from then on.
struct InstalledModules {
  QList<ModuleRoute> routes;
  // An index derived from the named entries of `routes`, so the two must change together.
  QHash<QString, QString> screenByName;
  QList<ModuleRule> rules;
  QList<ModuleScreens> screens;
  QList<ModuleSignOut> signOut;
  QList<ModuleProcessService> processServices;
  QList<ModuleAccountService> accountServices;
  QList<ModuleStartUpStep> startUp;
  QList<ModuleLayer> layers;
  QList<ModuleAppBarAction> appBarActions;
  QList<ModuleLink> links;
  // Shared by three lists, of which linkRechecks alone is sorted by rank; the other two store 0
  // and keep registration order.
  struct Ranked {
    QString feature;
    int rank;
    std::function<void()> run;
  };
  QList<Ranked> linkStarts;
  QList<Ranked> linksReady;
  QList<Ranked> linkRechecks;
  struct Push {
    QString feature;
    int rank;
    BackgroundPush handle;
  };
  QList<Push> pushes;

  // Removes a feature's records from every list. A list added to this struct needs a line here
  // too, or installing the feature again would leave its old entries beside the new ones.
  void forget(const QString& feature) {
    processServices.removeIf([&](const ModuleProcessService& s) { return s.feature == feature; });
    accountServices.removeIf([&](const ModuleAccountService& s) { return s.feature == feature; });
    startUp.removeIf([&](const ModuleStartUpStep& s) { return s.feature == feature; });
    layers.removeIf([&](const ModuleLayer& l) { return l.feature == feature; });
    appBarActions.removeIf([&](const ModuleAppBarAction& a) { return a.feature == feature; });
    links.removeIf([&](const ModuleLink& l) { return l.feature == feature; });
    linkStarts.removeIf([&](const Ranked& r) { return r.feature == feature; });
    linksReady.removeIf([&](const Ranked& r) { return r.feature == feature; });
    linkRechecks.removeIf([&](const Ranked& r) { return r.feature == feature; });
    pushes.removeIf([&](const Push& p) { return p.feature == feature; });
    routes.removeIf([&](const ModuleRoute& r) { return r.feature == feature; });
    rules.removeIf([&](const ModuleRule& r) { return r.feature == feature; });
    screens.removeIf([&](const ModuleScreens& s) { return s.feature == feature; });
    signOut.removeIf([&](const ModuleSignOut& s) { return s.feature == feature; });
    // The index holds no feature names, so it is rebuilt from the routes that remain.
    screenByName.clear();
    for (const ModuleRoute& r : routes)
      if (r.kind == ModuleRoute::Kind::named) screenByName.insert(r.name, r.screen);
  }
};

// Made on the first call, so registration does not depend on the order in which static objects are
// initialised.
InstalledModules& installed() {
  static InstalledModules modules;
  return modules;
}
}  // namespace

void AppModules::Module::route(const QString& name, const QString& screen, QList<RouteEntrance> entrances) {
  InstalledModules& m = installed();
  // The check runs in builds with assertions on. Without them a repeated name leaves two entries
  // in `routes`, and the later screen wins in the index.
  Q_ASSERT_X(!m.screenByName.contains(name), "AppModules", qPrintable(name + QStringLiteral(" is registered twice")));
  m.routes.append(ModuleRoute{m_feature, name, screen, std::move(entrances), ModuleRoute::Kind::named, {}});
  m.screenByName.insert(name, screen);
}

void AppModules::Module::rule(const QString& pattern, const QString& screen, QList<RouteEntrance> entrances,
                              RouteRule rule) {
  InstalledModules& m = installed();
  // The pattern is kept as a description; generate() asks the rule function alone whether a name
  // fits.
  m.routes.append(ModuleRoute{m_feature, pattern, screen, std::move(entrances), ModuleRoute::Kind::rule, {}});
  m.rules.append(ModuleRule{m_feature, std::move(rule)});
}

void AppModules::Module::tab(const QString& route, QList<RouteEntrance> entrances, const QString& shows) {
  // Tabs stay out of screenByName, so named() does not find a route registered only here.
  installed().routes.append(ModuleRoute{m_feature, route, QStringLiteral("DashboardShell"), std::move(entrances),
                                        ModuleRoute::Kind::tab, shows});
}

void AppModules::Module::page(const QString& screen, QList<RouteEntrance> entrances) {
  installed().routes.append(ModuleRoute{m_feature, QString(), screen, std::move(entrances), ModuleRoute::Kind::page, {}});
}

void AppModules::Module::screens(std::function<void()> registerScreens) {
  installed().screens.append(ModuleScreens{m_feature, std::move(registerScreens)});
}

void AppModules::Module::signOut(SignOutStep step) {
  installed().signOut.append(ModuleSignOut{m_feature, std::move(step)});
}

void AppModules::Module::addProcessService(const std::type_info& type, int rank, std::function<void()> make) {
  // Keeping the address is sound because a type_info object lives until the program ends.
  installed().processServices.append(ModuleProcessService{m_feature, &type, rank, std::move(make)});
}

void AppModules::Module::addAccountService(ModuleAccountService service) {
  InstalledModules& m = installed();
  // Compares the type_info objects themselves, not their addresses, since one type may have more
  // than one such object across libraries.
  Q_ASSERT_X(std::none_of(m.accountServices.cbegin(), m.accountServices.cend(),
                          [&](const ModuleAccountService& s) { return *s.type == *service.type; }),
             "AppModules", qPrintable(service.name() + QStringLiteral(" is registered twice")));
  // accountService() leaves the feature empty; without this tag forget() could not find the
  // record.
  service.feature = m_feature;
  m.accountServices.append(std::move(service));
}

void AppModules::Module::startUp(StartUpStage stage, int rank, std::function<void()> step) {
  // Fills `call` and leaves `task` empty; startUpTask() does the reverse, so whichever is set
  // tells the two kinds apart.
  installed().startUp.append(ModuleStartUpStep{m_feature, stage, rank, std::move(step), {}});
}

void AppModules::Module::startUpTask(StartUpStage stage, int rank, std::function<QCoro::Task<>()> step) {
  installed().startUp.append(ModuleStartUpStep{m_feature, stage, rank, {}, std::move(step)});
}

void AppModules::Module::backgroundPush(int rank, BackgroundPush handle) {
  installed().pushes.append({m_feature, rank, std::move(handle)});
}

void AppModules::Module::layer(int rank, const QString& name, std::function<void()> attach) {
  installed().layers.append(ModuleLayer{m_feature, name, rank, std::move(attach)});
}

void AppModules::Module::appBarAction(int rank, std::function<QWidget*(QWidget* parent)> make) {
  installed().appBarActions.append(ModuleAppBarAction{m_feature, rank, std::move(make)});
}

void AppModules::Module::link(const QString& host, AppLinkHandle handle) {
  InstalledModules& m = installed();
  // Hosts are stored in lower case, so "Call" and "call" count as the same registration. linkFor()
  // compares exactly and therefore needs a lower-case host from its caller.
  const QString lower = host.toLower();
  Q_ASSERT_X(!AppModules::linkFor(lower), "AppModules", qPrintable(lower + QStringLiteral(" links are registered twice")));
  m.links.append(ModuleLink{m_feature, lower, {}, std::move(handle)});
}

void AppModules::Module::otherLink(std::function<bool(const QUrl&)> takes, AppLinkHandle handle) {
  // The empty host keeps this entry out of linkFor(), and the set `takes` is what otherLinks()
  // selects by.
  installed().links.append(ModuleLink{m_feature, {}, std::move(takes), std::move(handle)});
}

void AppModules::Module::linksStart(std::function<void()> start) {
  installed().linkStarts.append({m_feature, 0, std::move(start)});
}

void AppModules::Module::linksReady(std::function<void()> ready) {
  installed().linksReady.append({m_feature, 0, std::move(ready)});
}

void AppModules::Module::linkRecheck(int rank, std::function<void()> recheck) {
  installed().linkRechecks.append({m_feature, rank, std::move(recheck)});
}

void AppModules::install(const QString& feature, Install install) {
  // Forgetting comes first so that the duplicate checks don't trip over the feature's own earlier
  // records. A reinstalled feature's entries move to the end of the lists, hence behind others of
  // equal rank.
  installed().forget(feature);
  // The handle dies when install() returns, so a callback a module registers must not capture it
  // by reference.
  Module module(feature);
  install(module);
}

// Refers to the live list, which a later install() changes; the same holds for accountServices().
const QList<ModuleRoute>& AppModules::routes() { return installed().routes; }

std::optional<RouteTarget> AppModules::named(const RouteSettings& settings) {
  const auto& byName = installed().screenByName;
  const auto it = byName.find(settings.name);
  if (it == byName.end()) return std::nullopt;
  RouteTarget target;
  target.screen = it.value();
  // The whole settings object travels on with the target, not just the name that was looked up.
  target.settings = settings;
  return target;
}

std::optional<RouteTarget> AppModules::generate(const RouteSettings& settings) {
  // Rules are tried in registration order, so where two would take the same name, the module
  // installed earlier wins.
  for (const ModuleRule& r : installed().rules)
    if (auto target = r.rule(settings)) return target;
  return std::nullopt;
}

void AppModules::registerScreens() {
  for (const ModuleScreens& s : installed().screens) s.registerScreens();
}

QList<SignOutStep> AppModules::signOutSteps() {
  QList<SignOutStep> steps;
  for (const ModuleSignOut& s : installed().signOut) steps.append(s.step);
  return steps;
}

QList<ModuleProcessService> AppModules::processServices() {
  // Sorts a copy, leaving the stored list in registration order. The sort is stable: ranks 8000,
  // 2000, 8000 come out as 2000 and then the two 8000s in the order they were registered.
  QList<ModuleProcessService> services = installed().processServices;
  std::stable_sort(services.begin(), services.end(),
                   [](const ModuleProcessService& a, const ModuleProcessService& b) { return a.rank < b.rank; });
  return services;
}

// Not sorted by closeRank; a caller that closes connections in order has to do that itself.
const QList<ModuleAccountService>& AppModules::accountServices() { return installed().accountServices; }

QList<ModuleStartUpStep> AppModules::startUpSteps(StartUpStage stage) {
  QList<ModuleStartUpStep> steps;
  // Filters by stage before sorting, so ranks compete only within one stage.
  for (const ModuleStartUpStep& s : installed().startUp)
    if (s.stage == stage) steps.append(s);
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ModuleStartUpStep& a, const ModuleStartUpStep& b) { return a.rank < b.rank; });
  return steps;
}

QList<ModuleLayer> AppModules::layers() {
  QList<ModuleLayer> layers = installed().layers;
  std::stable_sort(layers.begin(), layers.end(), [](const ModuleLayer& a, const ModuleLayer& b) { return a.rank < b.rank; });
  return layers;
}

QList<ModuleAppBarAction> AppModules::appBarActions() {
  QList<ModuleAppBarAction> actions = installed().appBarActions;
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ModuleAppBarAction& a, const ModuleAppBarAction& b) { return a.rank < b.rank; });
  return actions;
}

QList<std::pair<int, BackgroundPush>> AppModules::backgroundPushes() {
  QList<std::pair<int, BackgroundPush>> pushes;
  // Keeps the rank beside the handler, so a caller can merge these with handlers of its own.
  for (const auto& p : installed().pushes) pushes.append({p.rank, p.handle});
  std::stable_sort(pushes.begin(), pushes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return pushes;
}

const ModuleLink* AppModules::linkFor(const QString& host) {
  // The pointer returned leads into the stored list, so it must not be kept across an install(),
  // which may move or remove the entry.
  for (const ModuleLink& l : installed().links)
    if (!l.host.isEmpty() && l.host == host) return &l;
  return nullptr;
}

QList<ModuleLink> AppModules::otherLinks() {
  QList<ModuleLink> links;
  for (const ModuleLink& l : installed().links)
    if (l.takes) links.append(l);
  return links;
}

QList<std::function<void()>> AppModules::linkStarts() {
  QList<std::function<void()>> starts;
  // Every entry has rank 0, so there is nothing to sort; linksReady() works the same way.
  for (const auto& r : installed().linkStarts) starts.append(r.run);
  return starts;
}

QList<std::function<void()>> AppModules::linksReady() {
  QList<std::function<void()>> ready;
  for (const auto& r : installed().linksReady) ready.append(r.run);
  return ready;
}

QList<std::function<void()>> AppModules::linkRechecks() {
  auto rechecks = installed().linkRechecks;
  // Sorting has to happen before the next loop, which strips the ranks and keeps just the
  // functions.
  std::stable_sort(rechecks.begin(), rechecks.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
  QList<std::function<void()>> runs;
  for (const auto& r : rechecks) runs.append(r.run);
  return runs;
}
