#include "features/devices/presentation/screens/ir_devices_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/ir_devices_controller.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qreal kIrTileRatio = 1.5;
constexpr int kIrTileSpacing = 8;
}  // namespace

void IRDevicesScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("IRDevicesScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new IRDevicesScreen; });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("ir-devices"), QStringLiteral("hub"),
                                                     [](const AppLocalizations& t) { return t.text(tx::devicesIrDevicesTitle); },
                                                     QStringLiteral("/dashboard/ir")));
}

IRDevicesScreen::IRDevicesScreen(QWidget* parent) : QWidget(parent), m_controller(new IRDevicesController(this)) {
  setObjectName(QStringLiteral("ir-devices-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  m_body = new QWidget;
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(16, 16, 16, 16);
  auto* refreshButton = DeviceScreenParts::glyphButton(HalvixControlGlyph::refresh, t.text(tx::devicesRefresh), [this] { refresh(); });
  refreshButton->setObjectName(QStringLiteral("ir-devices-refresh"));
  DashboardScaffoldOptions options;
  options.titleText = tx::devicesIrDevicesTitle;
  options.currentRoute = QStringLiteral("/dashboard/ir");
  options.body = m_body;
  options.actions = {refreshButton};
  options.onRefresh = [this] { refresh(); };
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);

  connect(m_controller, &IRDevicesController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] {
    // The column count follows the design.
    if (m_grid && m_grid->columns() != IRDevicesController::columnsFor(hv(this).s().gridColumnDelta)) render();
  });
  render();
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->load(), QStringLiteral("ir.devices.load")); });
}

void IRDevicesScreen::refresh() {
  // After a failure a refresh is the way back.
  if (m_controller->loading()) return;
  fireAndForget(m_controller->load(), QStringLiteral("ir.devices.refresh"));
}

void IRDevicesScreen::open(const QString& route, const QString& irId) {
  if (Navigator* nav = Navigator::of(this)) nav->pushNamed(route, irId.isNull() ? QVariantMap() : QVariantMap{{"irId", irId}});
}

QWidget* IRDevicesScreen::buildTile(const QVariantMap& remote) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString id = remote.value(QStringLiteral("id")).toString();
  QString name = remote.value(QStringLiteral("label")).toString();
  if (name.isEmpty()) name = t.text(tx::devicesIrDefaultLabel);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel;
  HalvixContext::onThemeChanged(icon, [icon] {
    icon->setPixmap(HalvixControlGlyphs::pixmap(HalvixControlGlyph::remote, 20, hv(icon).brandStart, icon->devicePixelRatioF()));
  });
  head->addWidget(icon);
  auto* title = DeviceScreenParts::label(name, [](const HalvixColors& c) { return c.text; }, 15, 600);
  title->setObjectName(QStringLiteral("ir-tile-title"));
  head->addWidget(title, 1);
  column->addLayout(head);
  auto* subtitle = DeviceScreenParts::label(IRDevicesController::subtitleOf(remote),
                                            [](const HalvixColors& c) { return c.textMuted; }, 12);
  subtitle->setObjectName(QStringLiteral("ir-tile-subtitle"));
  column->addWidget(subtitle);
  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  auto* schedule = new HalvixButton(t.text(tx::devicesIrSchedule), [this, id] { open(QStringLiteral("/dashboard/ir-actions"), id); },
                                    HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  schedule->setObjectName(QStringLiteral("ir-tile-schedule"));
  auto* openButton = new HalvixButton(t.text(tx::devicesIrOpen), [this, id] { open(QStringLiteral("/dashboard/ir-settings"), id); },
                                      HalvixButtonVariant::primary, HalvixButtonSize::sm);
  openButton->setObjectName(QStringLiteral("ir-tile-open"));
  // Every tile has both buttons: each says which remote it is for.
  schedule->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::devicesIrSchedule), name));
  openButton->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::devicesIrOpen), name));
  buttons->addWidget(schedule);
  buttons->addWidget(openButton);
  buttons->addStretch(1);
  column->addLayout(buttons);

  auto* tile = new HvSurface(content);
  tile->setObjectName(QStringLiteral("ir-tile-") + id);
  tile->setOnTap([this, id] { open(QStringLiteral("/dashboard/ir-settings"), id); });
  return tile;
}

void IRDevicesScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::devicesIrDevicesTitle));
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  m_grid = nullptr;
  auto* layout = static_cast<QVBoxLayout*>(m_body->layout());

  if (m_controller->loading()) {
    m_content = DeviceScreenParts::centered(new HalvixSpinner(28));
  } else if (m_controller->error()) {
    auto* text = DeviceScreenParts::label(*m_controller->error(), [](const HalvixColors& c) { return c.alert; });
    text->setObjectName(QStringLiteral("ir-devices-error"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    m_content = DeviceScreenParts::centered(text);
  } else if (m_controller->devices().isEmpty()) {
    auto* add = new HalvixButton(t.text(tx::devicesIrAddDevice), [this] { open(QStringLiteral("/dashboard/adddevice"), QString()); },
                                 HalvixButtonVariant::primary, HalvixButtonSize::md);
    add->setObjectName(QStringLiteral("ir-devices-add"));
    const QIcon icon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::remote, 40, hv(this).primary, devicePixelRatioF()));
    auto* empty = new HalvixEmptyState(t.text(tx::devicesIrNoDevicesTitle), t.text(tx::devicesIrNoDevicesMessage), icon, add);
    empty->setObjectName(QStringLiteral("ir-devices-empty"));
    m_content = empty;
  } else {
    m_grid = new DeviceTileGrid(IRDevicesController::columnsFor(hv(this).s().gridColumnDelta), kIrTileRatio, kIrTileSpacing);
    m_grid->setObjectName(QStringLiteral("ir-devices-grid"));
    for (const QVariantMap& remote : m_controller->devices()) m_grid->addTile(buildTile(remote));
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->addWidget(m_grid);
    holderColumn->addStretch(1);
    m_content = clearScrollArea(holder);
  }
  layout->addWidget(m_content, 1);
}
