/*
 * Builds the discovery page from its controller's state and starts the first scan when the page is
 * first shown. Whenever the controller reports a change, a rebuild is scheduled that throws away
 * the app bar and all body widgets and makes them again from the getters. Nothing shown is
 * therefore updated in place, and the user's input goes to the controller first and comes back
 * through that rebuild.
 */
#include "features/provisioning/presentation/screens/discover_devices_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/provisioning/presentation/controller/discover_devices_controller.h"
#include "features/provisioning/presentation/widgets/provisioning_labels.h"
#include "l10n/keys/core.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {

using ProvisioningLabels::plain;

}  // namespace

void DiscoverDevicesScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DiscoverDevicesScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new DiscoverDevicesScreen(); });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("discover-devices"), QStringLiteral("wifi_tethering"),
                                                     [](const AppLocalizations& t) { return t.text(tx::coreNavDiscoverDevices); },
                                                     QStringLiteral("/dashboard/discover")));
}

DiscoverDevicesScreen::DiscoverDevicesScreen(std::unique_ptr<BleScanner> scanner, std::function<void(QString)> push,
                                             QWidget* parent)
    : QWidget(parent), m_push(std::move(push)) {
  setObjectName(QStringLiteral("discover-devices-screen"));
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  // A caller's own push is kept as given. The default looks the navigator up at the time of the
  // press, since the page is not yet placed under one while it is being constructed.
  if (!m_push) {
    // m_push can be copied and outlive the page, so it holds the page weakly; with the page gone,
    // or no navigator found, the press does nothing.
    QPointer<DiscoverDevicesScreen> self(this);
    m_push = [self](QString route) {
      Navigator* nav = self ? Navigator::of(self) : nullptr;
      if (nav) nav->pushNamed(route);
    };
  }
  m_controller = new DiscoverDevicesController(std::move(scanner), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_body = new QWidget(this);
  m_body->setObjectName(QStringLiteral("discover-devices-body"));
  m_layout = new QVBoxLayout(m_body);
  m_layout->setContentsMargins(16, 12, 16, 16);
  layout->addWidget(m_body, 1);
  // The change may come from the switch or the rescan button, both of which rebuild() deletes, so
  // the rebuild is scheduled and not run inside their callbacks.
  connect(m_controller, &DiscoverDevicesController::changed, this, [this] { m_rebuilds->schedule(); });
  rebuild();
}

DiscoverDevicesScreen::~DiscoverDevicesScreen() {
  // The child controller is destroyed after this class's members; without its connections it can
  // no longer reach m_rebuilds on the way out.
  if (m_controller) m_controller->disconnect(this);
}

void DiscoverDevicesScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page may be shown many times, but start() belongs to the first show; later passes come
  // from the rescan button.
  if (m_started) return;
  m_started = true;
  fireAndForget(m_controller->start(), QStringLiteral("discover.start"));
}

void DiscoverDevicesScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  DiscoverDevicesController* ctl = m_controller;

  delete m_bar;
  HalvixIconButtonOptions health;
  health.icon = HalvixGlyphs::icon(HalvixGlyph::health);
  health.tooltip = t.text(tx::extProvDeviceHealth);
  health.onPressed = [this] { m_push(QStringLiteral("/dashboard/diagnostics")); };
  auto* healthButton = new HalvixIconButton(health);
  healthButton->setObjectName(QStringLiteral("discover-health"));
  QWidget* rescanButton = nullptr;
  // The spinner stands in the button's place during a pass. Both get the same object name, tool
  // tip and enabled state below, so code that finds the widget by name works in either state.
  if (ctl->isScanning()) {
    rescanButton = new HalvixSpinner(18);
  } else {
    HalvixIconButtonOptions rescan;
    rescan.icon = HalvixGlyphs::icon(HalvixGlyph::restart);
    rescan.tooltip = t.text(tx::extProvRescan);
    rescan.onPressed = [ctl] { fireAndForget(ctl->scan(), QStringLiteral("discover.rescan")); };
    rescanButton = new HalvixIconButton(rescan);
  }
  rescanButton->setObjectName(QStringLiteral("discover-rescan"));
  rescanButton->setEnabled(ctl->canRescan());
  rescanButton->setToolTip(t.text(tx::extProvRescan));
  auto* bar = new HalvixAppBar(t.text(tx::extProvAddDevice), nullptr, {healthButton, rescanButton}, this);
  // The body was added to this layout in the constructor, so index 0 puts the bar back above it.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
  m_bar = bar;

  // takeAt() hands over the layout item but not its widget, so both are deleted, the widget first
  // because it is reached through the item. The loop ends when takeAt(0) returns null on the
  // emptied layout.
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto* autoFixRow = new QWidget;
  autoFixRow->setObjectName(QStringLiteral("discover-auto-fix-row"));
  auto* row = new QHBoxLayout(autoFixRow);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  auto* title = plain(t.text(tx::extProvAutoFix), this);
  title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(c.text.name()));
  auto* sub = plain(t.text(tx::extProvAutoFixSub), this);
  sub->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
  texts->addWidget(title);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  // The switch is drawn from the controller's value, so when a write fails the rebuild that
  // follows shows the old position again.
  auto* autoFix = new HalvixSwitch(ctl->autoFixEnabled(), [ctl](bool on) { ctl->setAutoFix(on); });
  autoFix->setObjectName(QStringLiteral("discover-auto-fix"));
  autoFix->setAccessibleName(t.text(tx::extProvAutoFix));
  autoFix->setAccessibleDescription(t.text(tx::extProvAutoFixSub));
  row->addWidget(autoFix);
  m_layout->addWidget(autoFixRow);

  // Stands apart from the device list below: after a failed pass the error appears above the
  // devices of an earlier one.
  if (const std::optional<QString> text = ctl->errorText()) {
    auto* error = plain(*text, this);
    error->setObjectName(QStringLiteral("discover-error"));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(c.alert.name()));
    m_layout->addWidget(error);
  }

  if (!ctl->devices().isEmpty()) {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("discover-devices"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 0);
    for (const DiscoveredDevice& d : ctl->devices()) {
      // A device that sends no name is listed by its key, so its row is not blank.
      auto* name = plain(d.name.isEmpty() ? d.key : d.name, this);
      name->setObjectName(QStringLiteral("discover-device"));
      name->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
      column->addWidget(name);
    }
    // Takes up the spare height, so that a short list stays at the top and its names are not
    // spread over the page.
    column->addStretch(1);
    m_layout->addWidget(list, 1);
  } else {
    // An empty list has two meanings, a pass still running or one that found nothing, and the
    // scanning flag picks the text.
    auto* centred = plain(ctl->isScanning() ? t.text(tx::extProvScanning) : t.text(tx::extProvNoDevices), this, Qt::AlignHCenter);
    centred->setObjectName(QStringLiteral("discover-empty"));
    centred->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    m_layout->addWidget(centred, 1);
  }
}
