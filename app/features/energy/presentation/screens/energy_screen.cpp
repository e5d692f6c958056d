/*
 * Shows one of three pages in a stack: a spinner, a scrolling list of cards, or an empty state.
 * The controller's changed() signal leads to rebuild(), which picks the page from the controller's
 * state and builds its content anew, as do theme and language changes. A load starts in the
 * constructor when the screen owns its controller, from the scaffold's refresh, or from a downward
 * drag that eventFilter() sees on the list.
 */
#include "features/energy/presentation/screens/energy_screen.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/energy/presentation/controller/energy_controller.h"
#include "features/energy/presentation/widgets/energy_donut_gauge.h"
#include "features/energy/presentation/widgets/energy_live_power_list.h"
#include "features/energy/presentation/widgets/energy_socket_bars.h"
#include "l10n/keys/ext.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kRoute = QStringLiteral("/dashboard/energy");
const QString kReports = QStringLiteral("/dashboard/reports");
// A drag of the list this far down from its top reloads it.
constexpr int pullDistance = 72;

HalvixCard* card(const QString& title, const QString& subtitle, QWidget* content) {
  auto* c = new HalvixCard(content);
  c->setTitle(title);
  c->setSubtitle(subtitle);
  return c;
}
}  // namespace

void EnergyScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("EnergyScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new EnergyScreen; });
}

EnergyScreen::EnergyScreen(EnergyController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("energy-screen"));
  if (!m_controller) {
    m_controller = new EnergyController({}, this);
    m_ownsController = true;
  }
  // The first page added to a QStackedWidget becomes the current one, so the spinner shows until
  // the first rebuild().
  m_body = new QStackedWidget;
  m_spinner = new QWidget;
  auto* spinColumn = new QVBoxLayout(m_spinner);
  spinColumn->addStretch(1);
  spinColumn->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignCenter);
  spinColumn->addStretch(1);
  m_body->addWidget(m_spinner);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("energy-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  // A scroll area gets its mouse events on the viewport, so the filter for the pull sits there,
  // not on m_list.
  m_list->viewport()->installEventFilter(this);
  m_body->addWidget(m_list);

  DashboardScaffoldOptions options;
  options.titleText = tx::extEnergyTitle;
  options.currentRoute = kRoute;
  options.body = m_body;
  // The scaffold is handed this callback, so it holds a QPointer and does nothing once the screen
  // is gone.
  QPointer<EnergyScreen> self(this);
  options.onRefresh = [self] {
    if (self) self->pullToRefresh();
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before the load below: load() emits changed() before its first await, and its result
  // must find these handlers in place.
  connect(m_controller, &EnergyController::changed, this, [this] { rebuild(); });
  connect(m_controller, &EnergyController::loadFailed, this,
          [this] { MessageService::showError(AppLocalizations::of(this).text(tx::extEnergyLoadFailed)); });
  // The page's widgets take their texts and some colours when built, so a theme or language change
  // needs new ones.
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  if (m_ownsController) fireAndForget(m_controller->load(), QStringLiteral("energy.load"));
}

// The owned controller is a child and goes with the screen.
EnergyScreen::~EnergyScreen() = default;

QString EnergyScreen::shownState() const {
  if (m_body->currentWidget() == m_spinner) return QStringLiteral("loading");
  return m_body->currentWidget() == m_list ? QStringLiteral("data") : QStringLiteral("empty");
}

void EnergyScreen::pullToRefresh() {
  if (m_controller) fireAndForget(m_controller->load(), QStringLiteral("energy.load"));
}

// Loading is tested first, so a reload hides the cards behind the spinner. After a failed reload
// hasData() still answers for the previous analytics, and the cards come back. Analytics without
// readings, or none at all, lead to the empty state.
void EnergyScreen::rebuild() {
  // m_controller is a QPointer: a controller passed in by the caller can be deleted first, and a
  // theme change would still call this.
  if (!m_controller || !m_list) return;
  if (m_controller->isLoading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  if (m_controller->hasData()) {
    // The old cards go with the widget they sat in.
    KeptScroll::setWidget(m_list, buildCards());
    // QScrollArea turns autoFillBackground on for the widget it is given, so it has to be switched
    // off after the widget is set.
    m_list->widget()->setAutoFillBackground(false);
    m_body->setCurrentWidget(m_list);
    return;
  }
  // removeWidget() takes the page out of the stack without deleting it, hence the deleteLater().
  if (m_empty) {
    m_body->removeWidget(m_empty);
    m_empty->deleteLater();
  }
  m_empty = buildEmpty();
  m_body->addWidget(m_empty);
  m_body->setCurrentWidget(m_empty);
}

QWidget* EnergyScreen::buildCards() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const EnergyAnalyticsPtr analytics = m_controller->analytics();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("energy-cards"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(16);
  column->addWidget(card(t.text(tx::extEnergyWholeHomeTitle), t.text(tx::extEnergyWholeHomeSubtitle),
                         new EnergyDonutGauge(analytics->donutByDevice())));
  column->addWidget(card(t.text(tx::extEnergyUsageBySocketTitle), t.text(tx::extEnergyUsageBySocketSubtitle),
                         new EnergySocketBars(analytics->socketBars())));
  column->addWidget(card(t.text(tx::extEnergyLivePowerTitle), t.text(tx::extEnergyLivePowerSubtitle),
                         new EnergyLivePowerList(analytics->livePower())));
  auto* logs = new HalvixButton(t.text(tx::extEnergyDetailedLogs), [this] { openReports(); }, HalvixButtonVariant::ghost,
                                HalvixButtonSize::md);
  logs->setObjectName(QStringLiteral("energy-detailed-logs"));
  column->addWidget(logs, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return content;
}

QWidget* EnergyScreen::buildEmpty() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* action = new HalvixButton(t.text(tx::extEnergyViewDeviceLogs), [this] { openReports(); }, HalvixButtonVariant::primary,
                                  HalvixButtonSize::md);
  action->setObjectName(QStringLiteral("energy-view-logs"));
  auto* empty = new HalvixEmptyState(t.text(tx::extEnergyNoDataTitle), t.text(tx::extEnergyNoDataMessage),
                                     NavGlyphs::icon(QStringLiteral("bolt_outlined"), 48, hv(this).textMuted), action);
  empty->setObjectName(QStringLiteral("energy-empty"));
  return empty;
}

// The navigator around this widget comes first, then AppNavigator::key(); with neither, the tap
// does nothing.
void EnergyScreen::openReports() {
  if (Navigator* nav = Navigator::of(this))
    nav->pushNamed(kReports);
  else if (AppNavigator* key = AppNavigator::key())
    key->pushNamed(kReports);
}

// A pull is a press with the list at its very top and a release at least pullDistance lower: from
// y 100, a release at 172 reloads and one at 171 does not. m_pullFrom holds the press position, or
// -1 when no pull is under way. The events are only watched and still reach the viewport.
bool EnergyScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      m_pullFrom = m_list->verticalScrollBar()->value() == 0 ? int(e->position().y()) : -1;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pullFrom >= 0) {
      auto* e = static_cast<QMouseEvent*>(event);
      const bool pulled = int(e->position().y()) - m_pullFrom >= pullDistance;
      m_pullFrom = -1;
      // The load waits for the event loop because it swaps the page at once, which should not
      // happen while the list is still handling this release. With the screen as context, the
      // timer is dropped if the screen goes first.
      if (pulled) QTimer::singleShot(0, this, [this] { pullToRefresh(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}
