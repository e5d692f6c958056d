/*
 * Shows the health report and turns the controller's state into one of four bodies: loading,
 * failed, all clear or the list. The first show event starts the load; from then on the
 * controller's changed() schedules a rebuild, which reads the state afresh and makes a new app
 * bar. The list view calls back into the screen for two things, to flip a row open or shut and to
 * build the details widget under an open row. Open rows are remembered here and not in the view,
 * so they outlive it.
 */
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "core/widgets/pages/wheel_pull.h"
#include "features/provisioning/domain/device_diagnostics.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"
#include "features/provisioning/presentation/widgets/diagnostics_report_model.h"
#include "features/provisioning/presentation/widgets/diagnostics_report_view.h"
#include "features/provisioning/presentation/widgets/provisioning_labels.h"
#include "l10n/keys/common.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

using ProvisioningLabels::plain;

}  // namespace

void DeviceDiagnosticsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DeviceDiagnosticsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new DeviceDiagnosticsScreen(); });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("device-health"), QStringLiteral("sync_problem"),
                                                     [](const AppLocalizations& t) { return t.text(tx::extProvDeviceHealth); },
                                                     QStringLiteral("/dashboard/diagnostics")));
}

DeviceDiagnosticsScreen::DeviceDiagnosticsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("device-diagnostics-screen"));
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  m_controller = new DeviceDiagnosticsController(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_body = new HalvixPageState(QStringLiteral("device-diagnostics"), nullptr, this);
  m_body->setObjectName(QStringLiteral("device-diagnostics-body"));
  layout->addWidget(m_body, 1);
  // The report pulled down at its top, or F5 over it, loads it again.
  new WheelPull(m_body, [this] { pullToRefresh(); });
  auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
  refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refreshKey, &QShortcut::activated, this, [this] { pullToRefresh(); });
  // Scheduled rather than run on the spot, because rebuild() deletes the app bar, and the press
  // that led to the change may come from a button in that bar.
  connect(m_controller, &DeviceDiagnosticsController::changed, this, [this] { m_rebuilds->schedule(); });
  connect(m_controller, &DeviceDiagnosticsController::message, this,
          [](const QString& text) { MessageService::show(text); });
  // Gives the page a body before any load has begun: the controller starts out with its loading
  // flag set, so this first run shows the loading view and a disabled refresh button.
  rebuild();
}

DeviceDiagnosticsScreen::~DeviceDiagnosticsScreen() {
  // The controller is a child and is deleted by the QWidget destructor, after this class's own
  // members are gone. Cutting the connections here keeps a late signal from running a lambda on a
  // half-destroyed screen.
  if (m_controller) m_controller->disconnect(this);
}

void DeviceDiagnosticsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the page is hidden and shown, so the flag limits the automatic
  // load to the first one.
  if (m_started) return;
  m_started = true;
  reload();
}

void DeviceDiagnosticsScreen::reload() {
  fireAndForget(m_controller->load(), QStringLiteral("diagnostics.load"));
}

void DeviceDiagnosticsScreen::pullToRefresh() {
  // m_list is null in the loading, failed and all-clear views. The loading test covers the moment
  // when a load has begun but the scheduled rebuild has not yet taken the list away.
  if (m_list && !m_controller->isLoading()) reload();
}

void DeviceDiagnosticsScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Null on the first run, which delete accepts. Later the old bar leaves the layout as it is
  // destroyed, so the new one can go in at index 0, above the body.
  delete m_bar;
  HalvixIconButtonOptions refresh;
  refresh.icon = HalvixGlyphs::icon(HalvixGlyph::restart);
  refresh.tooltip = t.text(tx::commonRefresh);
  refresh.onPressed = [this] {
    if (!m_controller->isLoading()) reload();
  };
  auto* refreshButton = new HalvixIconButton(refresh);
  refreshButton->setObjectName(QStringLiteral("device-diagnostics-refresh"));
  refreshButton->setEnabled(!m_controller->isLoading());
  m_refresh = refreshButton;
  auto* bar = new HalvixAppBar(t.text(tx::extProvDeviceHealth), nullptr, {refreshButton}, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
  m_bar = bar;

  // True for exactly the case that ends in the last branch below, so the two must change together.
  const bool list = !m_controller->isLoading() && !m_controller->hasFailed() && !m_controller->groups().isEmpty();
  const QString background = QStringLiteral("QListView { background: %1; border: none; }").arg(c.bg.name());
  if (list && m_list) {
    // In place: an opened row or a moved switch keeps the list where the user scrolled it.
    m_list->setStyleSheet(background);
    // The model reset inside drops the old details widgets, and detailsView() is asked for new
    // ones with the current issues and switch state.
    m_list->setReport(m_controller->groups(), m_open, t);
    return;
  }
  if (!list && m_list) {
    // The report goes with its view: only a shown report is pulled again.
    m_body->setContent(nullptr);
    // Cleared by hand so that pullToRefresh() and the next rebuild see no list, whenever the old
    // view is really destroyed.
    m_list = nullptr;
  }
  if (m_controller->isLoading()) {
    m_body->setLoadingCaption(t.text(tx::extDiagChecking));
    m_body->showLoading();
  } else if (m_controller->hasFailed()) {
    HalvixPageState::Failure failure;
    failure.title = t.text(tx::extDiagFailedTitle);
    failure.message = t.text(tx::extDiagFailedMessage);
    failure.icon = HalvixGlyphs::icon(HalvixGlyph::health);
    failure.retryLabel = t.text(tx::extDiagRetry);
    failure.retry = [this] { reload(); };
    failure.name = QStringLiteral("device-diagnostics-failed");
    m_body->showError(failure);
  } else if (m_controller->groups().isEmpty()) {
    auto* clear = new HalvixEmptyState(t.text(tx::extDiagAllClearTitle), t.text(tx::extDiagAllClearMessage),
                                       HalvixGlyphs::icon(HalvixGlyph::checkCircle));
    clear->setObjectName(QStringLiteral("device-diagnostics-all-clear"));
    m_body->showEmpty(clear);
  } else {
    DiagnosticsReportView::Actions actions;
    actions.toggle = [this](int group, int device) {
      const QString key = DiagnosticsReportModel::openKey(group, device);
      // remove() tells whether the key was there, so one line flips the row: for group 0, device 2
      // the first click finds no "0:2" and inserts it, the second takes it out.
      if (!m_open.remove(key)) m_open.insert(key);
      m_rebuilds->schedule();
    };
    // Called from within setReport(), while the groups handed to the view are still the
    // controller's own, so the row's indexes fit the lists that detailsView() reads.
    actions.details = [this](int group, int device) { return detailsView(group, device); };
    auto* view = new DiagnosticsReportView(std::move(actions));
    view->setObjectName(QStringLiteral("device-diagnostics-list"));
    view->setAccessibleName(t.text(tx::extProvDeviceHealth));
    view->setStyleSheet(background);
    view->setReport(m_controller->groups(), m_open, t);
    m_list = view;
    m_body->setContent(view);
    m_body->showContent();
  }
}

QWidget* DeviceDiagnosticsScreen::detailsView(int group, int device) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Indexes that no longer fit the controller's lists give null; the view then sets no widget and
  // the details row gets height 0.
  if (group < 0 || group >= m_controller->groups().size() || device < 0 ||
      device >= m_controller->groups()[group].devices.size())
    return nullptr;
  const DiagnosticsDevice dev = DiagnosticsDevice::fromJson(m_controller->groups()[group].devices[device]);
  // Made without a parent: setIndexWidget() in the view takes it over and ties its life to the
  // row.
  auto* details = new QWidget;
  details->setObjectName(QStringLiteral("diagnostics-device-details"));
  details->setAttribute(Qt::WA_TranslucentBackground);
  auto* lines = new QVBoxLayout(details);
  // Under the device's name, past its severity icon, on the page's reading side.
  const int leading = 48;
  const int trailing = 16;
  // Contents margins are physical left and right and are not mirrored by Qt, so the swap for
  // right-to-left pages is done by hand.
  if (isRightToLeft())
    lines->setContentsMargins(trailing, 4, leading, 8);
  else
    lines->setContentsMargins(leading, 4, trailing, 8);
  for (const QString& issue : dev.issues) {
    auto* bullet = plain(QStringLiteral("• ") + issue, this);
    bullet->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    lines->addWidget(bullet);
  }
  auto* advice = plain(dev.recommendation, this);
  advice->setObjectName(QStringLiteral("diagnostics-device-recommendation"));
  advice->setStyleSheet(QStringLiteral("font-style: italic; color: %1;").arg(c.textMuted.name()));
  lines->addWidget(advice);
  auto* healRow = new QHBoxLayout;
  auto* healTexts = new QVBoxLayout;
  auto* healTitle = plain(t.text(tx::extDiagAutoHealTitle), this);
  healTitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  auto* healSub = plain(t.text(tx::extDiagAutoHealSub), this);
  healSub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
  healTexts->addWidget(healTitle);
  healTexts->addWidget(healSub);
  healRow->addLayout(healTexts, 1);
  // The switch's callback holds the controller weakly and does not use the screen, so a late flip
  // after the controller is gone does nothing.
  QPointer<DeviceDiagnosticsController> ctl(m_controller);
  auto* heal = new HalvixSwitch(dev.autoHealEnabled, [ctl, group, device](bool on) {
    if (ctl) fireAndForget(ctl->toggleAutoHeal(group, device, on), QStringLiteral("diagnostics.auto_heal"));
  });
  heal->setObjectName(QStringLiteral("diagnostics-device-auto-heal"));
  healRow->addWidget(heal);
  lines->addLayout(healRow);
  return details;
}
