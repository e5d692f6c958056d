/*
 * Shows the agent page as one of three views (a spinner, an offer to create the agent, or a header
 * with tabs), chosen by the state of a controller. The constructor builds the frame, connects to
 * the controller, the theme and the language, then starts loading. A controller change, another
 * tab, a new theme or a new language ends in rebuild, which either makes the page anew or replaces
 * just the header and refreshes the open tab. The m_built fields record what the page was last
 * made for, and rebuild compares them with the present state to choose between the two.
 */
#include "features/qov_agent/presentation/screens/qov_agent_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/activity_tab.h"
#include "features/qov_agent/presentation/widgets/hosts_tab.h"
#include "features/qov_agent/presentation/widgets/overview_tab.h"
#include "features/qov_agent/presentation/widgets/provider_tab.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"
#include "features/qov_agent/presentation/widgets/schedule_tab.h"
#include "features/qov_agent/presentation/widgets/tasks_tab.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/nav.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

// A named place over one segment of the tab bar: clicks pass through to
// the bar underneath, so people and tests press the same segment.
class QovTabHandle final : public QWidget {
public:
  explicit QovTabHandle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
};

// Calls back when the watched bar is resized or shown, the moments at which the segments may have
// moved and the handles over them must follow. onResize must not be empty, since calling an empty
// std::function throws.
class QovTabBarWatcher final : public QObject {
public:
  QovTabBarWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) m_onResize();
    // The base filter returns false, so the bar still receives the event itself.
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> m_onResize;
};

// Looks for the first tab in the typed input, then under "initialTab" in the route's arguments,
// and settles for 0. Arguments that are not a map turn into an empty one and so give 0 too; text
// such as "3" gives 3 and "abc" gives 0. The range is not checked here, because the constructor
// clamps it.
int initialTabOf(const RouteTarget& target) {
  if (target.input && target.input->canConvert<int>()) return target.input->toInt();
  const QVariantMap args = target.settings.arguments.toMap();
  if (args.contains(QStringLiteral("initialTab"))) return args.value(QStringLiteral("initialTab")).toInt();
  return 0;
}

}  // namespace

void QovAgentScreen::registerRoute() {
  // The builder makes a new screen for each call and gives it no parent, so whoever asked for the
  // page has to take it over.
  AppRoutes::setScreenBuilder(QStringLiteral("QovAgentScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new QovAgentScreen(initialTabOf(target));
  });
}

// Static and told where it is called from, so it works from any widget, not just from this screen.
// The target is named by string and therefore needs no include here.
void QovAgentScreen::openAiProvider(QWidget* from) {
  PageOpener::screen(from, QStringLiteral("AiProviderScreen"), QStringLiteral("AiProviderScreen"));
}

void QovAgentScreen::openAiSubscription(QWidget* from) {
  PageOpener::screen(from, QStringLiteral("AiSubscriptionScreen"), QStringLiteral("/dashboard/subscription"));
}

// Both pages of the stack exist before the first connection, because rebuild uses them without a
// null check. Loading starts last, so that no change it reports is missed. The tab is clamped to 0
// to 5: an initialTab of 9 opens tab 5, and -1 opens tab 0.
QovAgentScreen::QovAgentScreen(int initialTab, QWidget* parent)
    : QWidget(parent), m_tab(qBound(0, initialTab, tabCount - 1)) {
  setObjectName(QStringLiteral("qov-agent-screen"));
  m_controller = new QovAgentController({}, this);

  m_body = new QStackedWidget;
  m_spinner = new QWidget;
  m_spinner->setObjectName(QStringLiteral("qov-spinner"));
  auto* spin = new QVBoxLayout(m_spinner);
  spin->addStretch(1);
  spin->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignCenter);
  spin->addStretch(1);
  // A stacked widget shows the first page it is given, so the spinner is up before any rebuild has
  // run.
  m_body->addWidget(m_spinner);
  m_page = new QWidget;
  m_pageColumn = new QVBoxLayout(m_page);
  m_pageColumn->setContentsMargins(0, 0, 0, 0);
  m_pageColumn->setSpacing(0);
  m_body->addWidget(m_page);

  DashboardScaffoldOptions options;
  options.titleText = tx::aiQovQovAgent;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  connect(m_controller, &QovAgentController::changed, this, [this] { rebuild(); });
  // Colours are read while the widgets are built. Clearing m_builtAgentView forces the full path
  // in rebuild; the in-place path would leave the tab bar and banner in the old colours.
  HalvixContext::onThemeChanged(this, [this] {
    m_builtAgentView = false;
    rebuild();
  });
  // Translated texts are fetched at build time as well, so a new language needs the same full
  // build.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_builtAgentView = false;
    rebuild();
  });
  // A constructor cannot await, so the load runs on its own and its result arrives through the
  // changed signal.
  fireAndForget(m_controller->load(), QStringLiteral("qov_agent.load"));
}

QovAgentScreen::~QovAgentScreen() = default;

void QovAgentScreen::selectTab(int index) {
  index = qBound(0, index, tabCount - 1);
  if (index == m_tab) return;
  // Stored before the bar is told: should setSelected report the choice back through the bar's
  // callback, the equality test above ends that second call.
  m_tab = index;
  if (m_tabs) m_tabs->setSelected(QString::number(index));
  rebuild();
}

void QovAgentScreen::rebuild() {
  // The page behind the spinner is left untouched, so after a reload it can still be refreshed in
  // place if nothing it was built for has changed.
  if (m_controller->loading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  // The header, banner and tab bar are made again on every change; the
  // selected tab's body only refreshes, so it keeps its own state.
  const bool agentView = !m_controller->needsAgent();
  // A full build is needed when there is no agent, when the last build was not the agent view or
  // was declared stale, when another tab is selected, or when the tab's widget is gone. With tab 0
  // built and tab 2 selected, for instance, m_builtTab differs from m_tab and everything is made
  // again.
  if (!agentView || !m_builtAgentView || m_builtTab != m_tab || !m_tabWidget) {
    // takeAt hands over the layout item but not its widget, so both need disposing of. The widget
    // is hidden at once yet deleted later, because this can run inside a callback of that very
    // widget: a click on the tab bar leads through selectTab to here, and the bar must survive
    // until its handler returns.
    while (QLayoutItem* item = m_pageColumn->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    // The old widgets live on until the event loop deletes them, so the QPointers would not turn
    // null by themselves yet.
    m_tabPage = nullptr;
    m_tabWidget = nullptr;
    if (!agentView) {
      m_pageColumn->addWidget(buildCreateView(), 1);
      // Left false, so each later change builds the offer again; that is how its button follows
      // the controller's creating state.
      m_builtAgentView = false;
    } else {
      m_pageColumn->addWidget(buildHeader());
      if (shownAsSample()) m_pageColumn->addWidget(buildBanner());
      m_pageColumn->addWidget(buildTabBar());
      m_tabWidget = buildTabBody();
      m_pageColumn->addWidget(m_tabWidget, 1);
      m_builtAgentView = true;
      m_builtTab = m_tab;
      // These two record which banner, if any, is on the page, for the comparison in the in-place
      // path below.
      m_builtPreview = shownAsSample();
      m_builtLive = m_controller->dataSource() == QovAgentDataSource::live;
    }
  } else {
    // The header and banner follow the agent; the rest refreshes in place.
    QLayoutItem* first = m_pageColumn->itemAt(0);
    // The full build puts the header first, so item 0 is the one to swap. replaceWidget returns
    // the old layout item for the caller to delete, and leaves the old widget a child of the page,
    // which is why it is hidden and deleted separately.
    if (first && first->widget()) {
      QWidget* old = first->widget();
      QWidget* header = buildHeader();
      delete m_pageColumn->replaceWidget(old, header);
      old->hide();
      old->deleteLater();
    }
    if (m_builtPreview != shownAsSample() || m_builtLive != (m_controller->dataSource() == QovAgentDataSource::live)) {
      m_builtAgentView = false;
      rebuild();
      return;
    }
    if (m_tabPage) m_tabPage->refresh();
  }
  m_body->setCurrentWidget(m_page);
}

QWidget* QovAgentScreen::buildCreateView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("qov-create-view"));
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(32, 24, 32, 24);
  col->setSpacing(14);
  col->addStretch(1);
  col->addWidget(QovUi::icon(QovUi::glyph("robot", 56, c.primary), 64), 0, Qt::AlignHCenter);
  QLabel* title = QovUi::text(t.text(tx::aiQovCreateYourAgent), c.text, 16, true);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  QLabel* intro = QovUi::text(t.text(tx::aiQovCreateAgentIntro), c.textMuted, 11.5);
  intro->setAlignment(Qt::AlignCenter);
  col->addWidget(intro);
  QPointer<QovAgentScreen> self(this);
  // Read once for this build: the label, the loading mark and the enabled state all come from it
  // and agree with each other.
  const bool creating = m_controller->creating();
  auto* create = new HalvixButton(creating ? t.text(tx::aiQovCreating) : t.text(tx::aiQovCreateAgent), [self] {
    // Asks the controller again rather than using the value from build time, which may be out of
    // date when the click arrives, so a second click does not start a second creation.
    if (!self || self->m_controller->creating()) return;
    fireAndForget(QovTabPage::runAction(self, self->m_controller->createAgent(), QStringLiteral("qov_agent.create")),
                  QStringLiteral("qov_agent.create"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  create->setObjectName(QStringLiteral("qov-create-agent"));
  create->setIcon(QIcon(QovUi::glyph("plus", 18, c.onPrimary)));
  create->setLoading(creating);
  create->setEnabled(!creating);
  col->addWidget(create);
  col->addStretch(2);
  return view;
}

// Returns a new widget on each call, since rebuild replaces the header instead of updating it.
// Without an agent the title falls back to the general name, and empty instructions give way to a
// general subtitle.
QWidget* QovAgentScreen::buildHeader() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& agent = m_controller->agent();
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(QovUi::icon(QovUi::glyph("robot", 28, c.primary), 36));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The sample agent's name and instructions in the reader's words.
  const bool sample = m_controller->dataSource() == QovAgentDataSource::preview;
  const auto shown = [&](const QString& text) { return sample ? qovSampleText(t, text) : text; };
  QLabel* title = QovUi::text(agent ? shown(agent->name()) : t.text(tx::aiQovQovAgent), c.text, 14, true);
  title->setObjectName(QStringLiteral("qov-header-title"));
  texts->addWidget(title);
  const QString system = agent ? shown(agent->config.system) : QString();
  QLabel* subtitle = QovUi::text(system.isEmpty() ? t.text(tx::aiQovPersonalAgent) : system, c.textMuted, 10.5);
  subtitle->setObjectName(QStringLiteral("qov-header-subtitle"));
  // Long instructions are cut off after two lines. With a line spacing of 14 the limit is 14 * 2 +
  // 2 = 30 pixels.
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
  texts->addWidget(subtitle);
  line->addLayout(texts, 1);
  auto* surface = new HvSurface(inner);
  surface->setPadding(QMargins(14, 12, 14, 12));
  auto* wrap = new QWidget;
  wrap->setObjectName(QStringLiteral("qov-header"));
  auto* box = new QVBoxLayout(wrap);
  box->setContentsMargins(16, 12, 16, 6);
  box->addWidget(surface);
  return wrap;
}

bool QovAgentScreen::shownAsSample() const {
  return m_controller->dataSource() == QovAgentDataSource::preview || m_controller->showsSampleStandIns();
}

QWidget* QovAgentScreen::buildBanner() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(QovUi::icon(QovUi::glyph("flask", 20, c.warning), 24), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(QovUi::text(t.text(tx::aiQovPreviewData), c.text, 11.5, true));
  // Live, some of it sample: what was not read stands in, and changes still go to the runtime.
  const bool live = m_controller->dataSource() == QovAgentDataSource::live;
  texts->addWidget(QovUi::text(t.text(live ? tx::aiQovSampleStandInsMsg : tx::aiQovPreviewDataMsg), c.textMuted, 10.5));
  line->addLayout(texts, 1);
  auto* surface = new HvSurface(inner);
  surface->setPadding(QMargins(12, 10, 12, 10));
  // One warning colour serves twice: at 8% opacity as the fill and at full strength as the border.
  QColor fill = c.warning;
  fill.setAlphaF(0.08);
  surface->setBackground(fill);
  surface->setBorderColor(c.warning);
  auto* wrap = new QWidget;
  wrap->setObjectName(QStringLiteral("qov-data-source-banner"));
  auto* box = new QVBoxLayout(wrap);
  box->setContentsMargins(16, 4, 16, 6);
  box->addWidget(surface);
  return wrap;
}

// The keys are tab indexes written as text: a press on "3" becomes selectTab(3), and buildTabBody
// makes the schedule tab for it. A tab added or moved must therefore change here, in tabCount and
// in that switch together.
QWidget* QovAgentScreen::buildTabBar() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixSegmented::Options options{{QStringLiteral("0"), t.text(tx::aiQovTabOverview)}, {QStringLiteral("1"), t.text(tx::aiQovTabActivity)},
                                         {QStringLiteral("2"), t.text(tx::aiQovTabHosts)},    {QStringLiteral("3"), t.text(tx::aiQovTabSchedule)},
                                         {QStringLiteral("4"), t.text(tx::aiQovTabTasks)},    {QStringLiteral("5"), t.text(tx::navAi)}};
  QPointer<QovAgentScreen> self(this);
  auto* tabs = new HalvixSegmented(QString::number(m_tab), options, [self](const QString& key) {
    if (self) self->selectTab(key.toInt());
  });
  tabs->setObjectName(QStringLiteral("qov-tabs"));
  m_tabs = tabs;
  for (int i = 0; i < tabCount; ++i) new QovTabHandle(tabs);
  // children() lists in order of creation, so the handles get the numbers 0 to 5 from left to
  // right. The counter advances on handles alone, as the bar may have other children. QovTabHandle
  // has no Q_OBJECT macro, hence dynamic_cast to recognise it.
  const QList<QObject*> kids = tabs->children();
  int i = 0;
  for (QObject* kid : kids)
    if (auto* handle = dynamic_cast<QovTabHandle*>(kid)) handle->setObjectName(QStringLiteral("qov-tab-%1").arg(i++));
  // The watcher is a child of the bar and goes away together with it.
  tabs->installEventFilter(new QovTabBarWatcher(tabs, [self] {
    if (self) self->placeTabHandles();
  }));
  auto* wrap = new QWidget;
  wrap->setObjectName(QStringLiteral("qov-tab-bar"));
  auto* box = new QVBoxLayout(wrap);
  box->setContentsMargins(16, 6, 16, 6);
  box->addWidget(QovUi::sideways(tabs));
  return wrap;
}

// Lays each named handle over its segment. The handles are children of the bar, so the segment's
// rectangle is used in the bar's own coordinates. toAlignedRect rounds outwards: x from 10.4 to
// 60.6 becomes 10 to 61, so the handle covers the whole segment.
void QovAgentScreen::placeTabHandles() {
  if (!m_tabs) return;
  for (int i = 0; i < tabCount; ++i)
    if (auto* handle = m_tabs->findChild<QWidget*>(QStringLiteral("qov-tab-%1").arg(i), Qt::FindDirectChildrenOnly))
      handle->setGeometry(m_tabs->segmentRect(i).toAlignedRect());
}

// Makes the page for m_tab and keeps it in m_tabPage, through which rebuild later refreshes it.
// The callbacks hold a QPointer to the screen, so one that fires after the screen is gone does
// nothing.
QWidget* QovAgentScreen::buildTabBody() {
  QPointer<QovAgentScreen> self(this);
  const auto provider = [self] {
    if (self) openAiProvider(self);
  };
  QovTabPage* page = nullptr;
  switch (m_tab) {
    case 0:
      page = new OverviewTab(m_controller, OverviewTabCallbacks{[self] { if (self) self->selectTab(1); },
                                                               [self] { if (self) self->selectTab(2); }, provider});
      break;
    case 1: page = new ActivityTab(m_controller); break;
    case 2:
      page = new HostsTab(m_controller, [self] {
        if (self) openAiSubscription(self);
      });
      break;
    case 3: page = new ScheduleTab(m_controller); break;
    case 5: page = new ProviderTab(m_controller, provider); break;
    // Tab 4 arrives here. Any number without a case gets the tasks tab as well, so page is never
    // null.
    default: page = new TasksTab(m_controller); break;
  }
  m_tabPage = page;
  return page;
}

}  // namespace qov_agent
