/*
 * Keeps the five main tabs in one stacked widget and builds each tab the first time it is
 * selected. Builders come from a process-wide table keyed by route; selecting a tab looks up its
 * route there, builds the screen or a framed placeholder into that tab's slot, then shows the
 * slot. A built screen stays in its slot, so switching back does not make it anew. Register
 * builders before the tab is first opened, since a later change does not replace a screen already
 * built.
 */
#include "core/widgets/dashboard/dashboard_shell.h"

#include "core/design_system/halvix_focus.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/error_boundary.h"
#include "core/widgets/core_widgets_process_state.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/core.h"
#include "l10n/keys/nav.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QStackedLayout>

namespace {
QHash<QString, DashboardShell::TabBuilder>& shellTabBuilders() {
  return CoreWidgetsProcessState::instance().shellTabBuilders.get();
}

struct ShellTab {
  const char* screen;
  tx::Key<> title;
};

// Must keep the order of tabRoutes(), because both are read with the same index: 1 gives
// DevicesScreen here and /dashboard/devices there.
const std::array<ShellTab, DashboardShell::tabCount>& shellTabs() {
  static const std::array<ShellTab, DashboardShell::tabCount> tabs = {{
      {"DashboardScreen", tx::navDashboard},
      {"DevicesScreen", tx::navDevices},
      {"CamerasScreen", tx::navCameras},
      {"UnifiedMessagesScreen", tx::navMessages},
      {"AiHubScreen", tx::coreNavAiHub},
  }};
  return tabs;
}

// A tab whose subsystem is not built yet: its placeholder in the dashboard frame.
QWidget* shellPlaceholderTab(DashboardShell& shell, int index) {
  const QString route = DashboardShell::tabRoutes().at(index);
  const ShellTab& tab = shellTabs().at(index);
  DashboardScaffoldOptions options;
  options.title = AppLocalizations::of(&shell).text(tab.title);
  options.currentRoute = route;
  // The first tab never shows a back button; the others show one when the navigator can pop.
  options.hideBack = index == 0;
  options.body = new PlaceholderScreen(QString::fromLatin1(tab.screen), route, shell.routeArguments());
  auto* frame = new DashboardScaffold(std::move(options));
  // The tab stays built: its title follows a change of language.
  QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame,
                   [frame, title = tab.title] { frame->setTitle(AppLocalizations::of(frame).text(title)); });
  return frame;
}
}  // namespace

DashboardShell::DashboardShell(const QString& initialRoute, QVariant routeArguments, QWidget* parent)
    : QWidget(parent), m_arguments(std::move(routeArguments)) {
  setObjectName(QStringLiteral("dashboard-shell"));
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < tabCount; ++i) {
    // Empty slots go in up front so that stack index and tab index stay equal, whichever order the
    // tabs are built in.
    m_slots[i] = new QWidget;
    m_slots[i]->setObjectName(QStringLiteral("dashboard-shell-slot"));
    auto* slotLayout = new QStackedLayout(m_slots[i]);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_slots[i]);
  }
  m_index = indexForRoute(initialRoute);
  build(m_index);
  m_stack->setCurrentIndex(m_index);
}

const QStringList& DashboardShell::tabRoutes() {
  static const QStringList tabs = {QStringLiteral("/dashboard"), QStringLiteral("/dashboard/devices"),
                                   QStringLiteral("/dashboard/cameras"), QStringLiteral("/dashboard/messages"),
                                   QStringLiteral("/dashboard/ai")};
  return tabs;
}

// An unlisted route gives indexOf's -1 and so falls back to tab 0, while /dashboard/cameras gives
// 2. Use isTabRoute() to tell a real first tab from the fallback.
int DashboardShell::indexForRoute(const QString& route) {
  const int i = static_cast<int>(tabRoutes().indexOf(route));
  return i < 0 ? 0 : i;
}

bool DashboardShell::isTabRoute(const QString& route) { return tabRoutes().contains(route); }

// The search starts at the widget itself and climbs its parents; null when no shell is above it.
DashboardShell* DashboardShell::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* shell = qobject_cast<DashboardShell*>(const_cast<QWidget*>(w))) return shell;
  return nullptr;
}

void DashboardShell::build(int index) {
  if (m_built[index]) return;
  // value() returns a copy, and an empty builder for a route with no entry, which selects the
  // placeholder below.
  const auto builder = shellTabBuilders().value(tabRoutes().at(index));
  // A tab that throws while building shows the error page in its place, as a route does.
  QWidget* screen = builder ? ErrorBoundary::build([this, &builder](QWidget*) { return builder(*this); })
                            : shellPlaceholderTab(*this, index);
  m_built[index] = screen;
  static_cast<QStackedLayout*>(m_slots[index]->layout())->addWidget(screen);
}

// Selecting the tab already shown does nothing and emits no signal. An unlisted route selects the
// first tab.
void DashboardShell::selectRoute(const QString& route) {
  const int index = indexForRoute(route);
  if (index == m_index) return;
  // A switch made from the keyboard keeps it on the tab bar, on the tab chosen.
  QWidget* focused = QApplication::focusWidget();
  // Read before the switch, because hiding the old tab takes the focus away from it.
  const bool keyboardHere = focused && isAncestorOf(focused);
  m_index = index;
  build(index);
  m_stack->setCurrentIndex(index);
  if (keyboardHere) {
    // Once a tab made just now has shown its parts.
    QMetaObject::invokeMethod(this, [tab = QPointer<QWidget>(m_built.at(index)), route = currentRoute()] {
      if (!tab) return;
      // The bottom bar belongs to the shell; its destinations go by their routes.
      QWidget* bar = tab->findChild<QWidget*>(QStringLiteral("main-bottom-nav"));
      // For /dashboard/ai the object name sought is bottom-nav:/dashboard/ai. Without such a
      // destination the focus enters the tab's own content.
      QWidget* destination = bar ? bar->findChild<QWidget*>(QStringLiteral("bottom-nav:") + route) : nullptr;
      if (destination && HalvixFocus::canTake(destination))
        destination->setFocus(Qt::TabFocusReason);
      else
        HalvixFocus::enterWhenShown(tab);
    }, Qt::QueuedConnection);
  }
  // Listeners run with the new tab already current, but before the queued focus move.
  Q_EMIT currentRouteChanged(currentRoute());
}

// A second builder for a route replaces the first; an empty one removes the entry, so the
// placeholder serves that tab again.
void DashboardShell::setTabBuilder(const QString& tabRoute, TabBuilder builder) {
  if (builder)
    shellTabBuilders().insert(tabRoute, std::move(builder));
  else
    shellTabBuilders().remove(tabRoute);
}

bool DashboardShell::hasTabBuilder(const QString& tabRoute) { return shellTabBuilders().contains(tabRoute); }

void DashboardShell::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DashboardShell"), [](const RouteTarget& target, Route& route) -> QWidget* {
    // The target's input wins over the route's own name; the constructor turns the result into a
    // tab index.
    const QString tab = target.input.value_or(QVariant(route.name())).toString();
    return new DashboardShell(tab, route.arguments());
  });
  // A signed-in page that is not built yet stands in the same frame as the
  // rest: its drawer and bottom bar lead on, and back leads back.
  PlaceholderScreen::setFrame([](PlaceholderScreen* page) -> QWidget* {
    // Worked out again on each language change, since the section title may be empty and the
    // fallback text is translated.
    const auto title = [page] {
      const QString section = page->sectionTitle();
      return section.isEmpty() ? AppLocalizations::of(page).text(tx::coreComingSoonTitle) : section;
    };
    DashboardScaffoldOptions options;
    options.title = title();
    options.currentRoute = page->routeName();
    options.body = page;
    auto* frame = new DashboardScaffold(std::move(options));
    QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame,
                     [frame, title] { frame->setTitle(title()); });
    return frame;
  });
}
