#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/provisioning/domain/device_diagnostics.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"
#include "features/provisioning/presentation/widgets/provisioning_labels.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using ProvisioningLabels::plain;

QLabel* glyph(HalvixGlyph g, const QColor& color, QWidget* parent, int size = 20) {
  auto* label = new QLabel(parent);
  label->setPixmap(HalvixGlyphs::pixmap(g, size, color, parent->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

}  // namespace

void DeviceDiagnosticsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DeviceDiagnosticsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new DeviceDiagnosticsScreen(); });
}

DeviceDiagnosticsScreen::DeviceDiagnosticsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("device-diagnostics-screen"));
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  m_controller = new DeviceDiagnosticsController(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_body = new QWidget(this);
  m_body->setObjectName(QStringLiteral("device-diagnostics-body"));
  m_layout = new QVBoxLayout(m_body);
  m_layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_body, 1);
  connect(m_controller, &DeviceDiagnosticsController::changed, this, [this] { m_rebuilds->schedule(); });
  connect(m_controller, &DeviceDiagnosticsController::message, this,
          [](const QString& text) { MessageService::show(text); });
  rebuild();
}

DeviceDiagnosticsScreen::~DeviceDiagnosticsScreen() {
  if (m_controller) m_controller->disconnect(this);
}

void DeviceDiagnosticsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started) return;
  m_started = true;
  reload();
}

void DeviceDiagnosticsScreen::reload() {
  fireAndForget(m_controller->load(), QStringLiteral("diagnostics.load"));
}

void DeviceDiagnosticsScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  delete m_bar;
  HalvixIconButtonOptions refresh;
  refresh.icon = HalvixGlyphs::icon(HalvixGlyph::restart);
  refresh.tooltip = t.commonRefresh();
  refresh.onPressed = [this] {
    if (!m_controller->isLoading()) reload();
  };
  auto* refreshButton = new HalvixIconButton(refresh);
  refreshButton->setObjectName(QStringLiteral("device-diagnostics-refresh"));
  refreshButton->setEnabled(!m_controller->isLoading());
  m_refresh = refreshButton;
  auto* bar = new HalvixAppBar(t.extProvDeviceHealth(), nullptr, {refreshButton}, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
  m_bar = bar;

  while (QLayoutItem* item = m_layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* content = nullptr;
  if (m_controller->isLoading()) {
    content = new HalvixLoadingState(t.extDiagChecking());
    content->setObjectName(QStringLiteral("device-diagnostics-loading"));
  } else if (m_controller->hasFailed()) {
    auto* retry = new HalvixButton(t.extDiagRetry(), [this] { reload(); });
    retry->setObjectName(QStringLiteral("device-diagnostics-retry"));
    content = new HalvixEmptyState(t.extDiagFailedTitle(), t.extDiagFailedMessage(),
                                   HalvixGlyphs::icon(HalvixGlyph::info), retry);
    content->setObjectName(QStringLiteral("device-diagnostics-failed"));
  } else if (m_controller->groups().isEmpty()) {
    content = new HalvixEmptyState(t.extDiagAllClearTitle(), t.extDiagAllClearMessage(),
                                   HalvixGlyphs::icon(HalvixGlyph::check));
    content->setObjectName(QStringLiteral("device-diagnostics-all-clear"));
  } else {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("device-diagnostics-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 8, 16, 16);
    for (int g = 0; g < m_controller->groups().size(); ++g) column->addWidget(groupView(g));
    column->addStretch(1);
    scroll->setWidget(inner);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(c.bg.name()));
    content = scroll;
  }
  m_layout->addWidget(content);
}

QWidget* DeviceDiagnosticsScreen::groupView(int group) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DiagnosticsLocation loc = DiagnosticsLocation::fromJson(m_controller->groups()[group].fields);
  auto* box = new QWidget;
  box->setLayoutDirection(layoutDirection());
  box->setObjectName(QStringLiteral("diagnostics-group-%1").arg(group));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 8, 0, 8);
  auto* heading = new QHBoxLayout;
  heading->addWidget(glyph(HalvixGlyph::home, c.textMuted, box));
  auto* title = plain(loc.location.value_or(t.extDiagUnknownLocation()), this);
  title->setObjectName(QStringLiteral("diagnostics-group-title"));
  title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.text.name()));
  heading->addWidget(title, 1);
  auto* count = plain(t.extDiagOnlineCount(loc.online, loc.total), this);
  count->setObjectName(QStringLiteral("diagnostics-group-count"));
  count->setWordWrap(false);
  count->setStyleSheet(QStringLiteral("color: %1;").arg((loc.hasOffline ? c.warning : c.success).name()));
  heading->addWidget(count);
  column->addLayout(heading);
  for (int d = 0; d < m_controller->groups()[group].devices.size(); ++d) column->addWidget(deviceRow(group, d));
  auto* line = new QFrame(box);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.border.name()));
  column->addWidget(line);
  return box;
}

QWidget* DeviceDiagnosticsScreen::deviceRow(int group, int device) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DiagnosticsDevice dev = DiagnosticsDevice::fromJson(m_controller->groups()[group].devices[device]);
  const QString key = QStringLiteral("%1:%2").arg(group).arg(device);
  const bool open = m_open.contains(key);

  auto* row = new QWidget;
  row->setLayoutDirection(layoutDirection());
  row->setObjectName(QStringLiteral("diagnostics-device-%1-%2").arg(group).arg(device));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 4, 0, 4);
  auto* header = new QHBoxLayout;
  HalvixGlyph icon = HalvixGlyph::check;
  QColor tone = c.success;
  if (dev.severity == DiagnosticsSeverity::error) {
    icon = HalvixGlyph::error;
    tone = c.alert;
  } else if (dev.severity == DiagnosticsSeverity::warning) {
    icon = HalvixGlyph::info;
    tone = c.warning;
  }
  auto* severity = glyph(icon, tone, row, 22);
  severity->setObjectName(QStringLiteral("diagnostics-device-severity"));
  severity->setProperty("severity", static_cast<int>(dev.severity));
  header->addWidget(severity);
  auto* texts = new QVBoxLayout;
  auto* name = plain(dev.name.value_or(t.extDiagDeviceFallback()), this);
  name->setObjectName(QStringLiteral("diagnostics-device-name"));
  name->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(c.text.name()));
  const QString type = dev.type.value_or(t.extDiagUnknownType());
  auto* sub = plain(dev.online ? t.extDiagOnlineType(type) : t.extDiagOfflineType(type), this);
  sub->setObjectName(QStringLiteral("diagnostics-device-subtitle"));
  sub->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
  texts->addWidget(name);
  texts->addWidget(sub);
  header->addLayout(texts, 1);
  HalvixIconButtonOptions toggle;
  toggle.icon = HalvixGlyphs::icon(HalvixGlyph::dropDown);
  toggle.tooltip = dev.name.value_or(t.extDiagDeviceFallback());
  toggle.size = 32;
  toggle.onPressed = [this, key] {
    if (!m_open.remove(key)) m_open.insert(key);
    m_rebuilds->schedule();
  };
  auto* expand = new HalvixIconButton(toggle);
  expand->setObjectName(QStringLiteral("diagnostics-device-expand"));
  header->addWidget(expand);
  column->addLayout(header);

  if (open) {
    auto* details = new QWidget(row);
    details->setObjectName(QStringLiteral("diagnostics-device-details"));
    auto* lines = new QVBoxLayout(details);
    lines->setContentsMargins(32, 4, 0, 4);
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
    auto* healTitle = plain(t.extDiagAutoHealTitle(), this);
    healTitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    auto* healSub = plain(t.extDiagAutoHealSub(), this);
    healSub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
    healTexts->addWidget(healTitle);
    healTexts->addWidget(healSub);
    healRow->addLayout(healTexts, 1);
    QPointer<DeviceDiagnosticsController> ctl(m_controller);
    auto* heal = new HalvixSwitch(dev.autoHealEnabled, [ctl, group, device](bool on) {
      if (ctl) fireAndForget(ctl->toggleAutoHeal(group, device, on), QStringLiteral("diagnostics.auto_heal"));
    });
    heal->setObjectName(QStringLiteral("diagnostics-device-auto-heal"));
    healRow->addWidget(heal);
    lines->addLayout(healRow);
    column->addWidget(details);
  }
  return row;
}
