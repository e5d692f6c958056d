/*
 * Lays out the relay page once in the constructor and from then on redraws it from the
 * controller's state. A change in the controller, the theme or the language calls rebuild, which
 * makes the top part anew and hands over to rebuildTab for the tab below. m_tab is the tab wanted
 * and m_builtTab the one standing: while they agree the tab widget is left alone, and setting
 * m_builtTab to -1 forces a new one.
 */
#include "features/agent_relay/presentation/screens/agent_relay_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_inbox_tab.h"
#include "features/agent_relay/presentation/widgets/relay_permissions_tab.h"
#include "features/agent_relay/presentation/widgets/relay_send_tab.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Tries the keys in the order given and returns the first non-empty value. A missing key yields an
// empty string and is passed over like a blank one: {"thread": "", "ThreadId": "t7"} gives "t7".
QString relayFirstArgument(const QVariantMap& args, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString value = args.value(QString::fromLatin1(key)).toString();
    if (!value.isEmpty()) return value;
  }
  return {};
}

}  // namespace

void AgentRelayScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AgentRelayScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new AgentRelayScreen(target.settings.arguments.toMap());
  });
}

AgentRelayScreen::AgentRelayScreen(QVariantMap routeArguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("agent-relay-screen"));
  m_controller = new AgentRelayController(this);
  // Has to come before the first rebuild, since it sets m_tab directly and draws nothing itself.
  readArguments(routeArguments);

  m_page = new QWidget;
  m_column = new QVBoxLayout(m_page);
  m_column->setContentsMargins(16, 12, 16, 0);
  m_column->setSpacing(12);
  m_top = new QVBoxLayout;
  m_top->setContentsMargins(0, 0, 0, 0);
  m_top->setSpacing(12);
  m_tabHost = new QVBoxLayout;
  m_tabHost->setContentsMargins(0, 0, 0, 0);
  m_column->addLayout(m_top);
  m_column->addLayout(m_tabHost, 1);

  DashboardScaffoldOptions options;
  options.titleText = tx::commRelayScreenTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_page;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before load starts, so that a change signalled early in the load still reaches
  // rebuild.
  connect(m_controller, &AgentRelayController::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] {
    // Without the -1, rebuildTab would keep the standing tab. The replacement starts fresh, so
    // text typed in the old tab goes with it.
    m_builtTab = -1;
    rebuild();
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_builtTab = -1;
    rebuild();
  });
  // Draws the spinner, because a new controller starts out loading; the loaded state arrives later
  // through the changed signal.
  rebuild();
  fireAndForget(m_controller->load(), QStringLiteral("agent_relay.load"));
}

AgentRelayScreen::~AgentRelayScreen() = default;

void AgentRelayScreen::readArguments(const QVariantMap& args) {
  const QString thread = relayFirstArgument(args, {"thread", "threadId", "ThreadId"});
  // A person without a thread is ignored, and the page stays on the Relay tab.
  if (thread.isEmpty()) return;
  const QString person = relayFirstArgument(args, {"with", "openUserId", "fromUserId", "FromUserId"});
  m_focusedThread = thread;
  if (!person.isEmpty()) m_focusedPerson = person;
  m_tab = receivedTab;
}

void AgentRelayScreen::selectTab(int tab) {
  // An index outside the tabs goes to the nearest one: 7 becomes 2 and -3 becomes 0.
  tab = qBound(0, tab, 2);
  if (tab == m_tab) return;
  m_tab = tab;
  rebuild();
}

void AgentRelayScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  RelayUi::clear(m_top);
  if (m_controller->loading()) {
    if (m_tabWidget) {
      m_tabWidget->hide();
      m_tabWidget->deleteLater();
      // deleteLater keeps the widget alive until the event loop runs, so the QPointer would not be
      // null yet; it is cleared by hand.
      m_tabWidget = nullptr;
    }
    m_builtTab = -1;
    auto* spinner = new QWidget;
    spinner->setObjectName(QStringLiteral("relay-spinner"));
    auto* spin = new QVBoxLayout(spinner);
    spin->addStretch(1);
    spin->addWidget(new HalvixSpinner(28, spinner), 0, Qt::AlignCenter);
    spin->addStretch(1);
    m_top->addWidget(spinner, 1);
    // Index 0 is m_top. It may grow while it holds the spinner and goes back to its natural height
    // below, leaving the spare room to the tab.
    m_column->setStretch(0, 1);
    return;
  }
  m_column->setStretch(0, 0);

  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* square = new HvSurface(RelayUi::icon(RelayUi::glyph("swap", 22, c.primary), 24));
  square->setPadding(QMargins(8, 8, 8, 8));
  square->setBackground(c.primarySoft);
  row->addWidget(square, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(RelayUi::text(t.text(tx::commRelayHeaderTitle), c.text, 13, true));
  words->addWidget(RelayUi::text(t.text(tx::commRelayHeaderSubtitle), c.textMuted, 10));
  row->addLayout(words, 1);
  auto* panel = new HvSurface(header);
  panel->setObjectName(QStringLiteral("relay-header"));
  panel->setPadding(QMargins(14, 12, 14, 12));
  m_top->addWidget(panel);

  // Tests whether there is an error, not its text. The banner stands above the tabs, which are
  // still built.
  if (const std::optional<QString>& error = m_controller->error()) {
    auto* banner = new HalvixBanner(*error, HalvixTone::warning);
    banner->setObjectName(QStringLiteral("relay-error"));
    QPointer<AgentRelayController> controller(m_controller);
    auto* retry = new HalvixButton(t.text(tx::commRelayRetry), [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("agent_relay.retry"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    retry->setObjectName(QStringLiteral("relay-retry"));
    banner->setAction(retry);
    m_top->addWidget(banner);
  }

  // The keys are the Tab values written as text, and selectTab gets them back as numbers: "1" is
  // permissionsTab. Both lists must change together.
  auto* tabs = new HalvixSegmented(QString::number(m_tab),
                                   {{QStringLiteral("0"), t.text(tx::commRelayTabRelay)},
                                    {QStringLiteral("1"), t.text(tx::commRelayTabPermissions)},
                                    {QStringLiteral("2"), t.text(tx::commRelayTabReceived)}},
                                   [this](const QString& key) { selectTab(key.toInt()); });
  tabs->setObjectName(QStringLiteral("relay-tabs"));
  m_top->addWidget(tabs);
  rebuildTab();
}

void AgentRelayScreen::rebuildTab() {
  // The tab keeps its own state (the message typed, the query, the open
  // thread) while the controller changes; it is made again on a switch.
  if (m_builtTab == m_tab && m_tabWidget) return;
  if (m_tabWidget) {
    m_tabWidget->hide();
    m_tabWidget->deleteLater();
  }
  QPointer<AgentRelayScreen> self(this);
  const auto openPermissions = [self] {
    if (self) self->selectTab(permissionsTab);
  };
  switch (m_tab) {
    // The focused thread and person are handed over each time this tab is built, so coming back to
    // Received starts from the same conversation.
    case receivedTab: m_tabWidget = new RelayInboxTab(m_controller, m_focusedThread, m_focusedPerson); break;
    case permissionsTab: m_tabWidget = new RelayPermissionsTab(m_controller); break;
    default: m_tabWidget = new RelaySendTab(m_controller, openPermissions); break;
  }
  m_builtTab = m_tab;
  m_tabHost->addWidget(m_tabWidget, 1);
}
