#include "features/devices/presentation/screens/ir_logs_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "features/devices/presentation/controller/ir_logs_controller.h"
#include "features/devices/presentation/widgets/device_log_busy_bar.h"
#include "features/devices/presentation/widgets/device_log_list.h"
#include "features/devices/presentation/widgets/device_screen_parts.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

void IRLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("IRLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new IRLogsScreen(route.arguments());
  });
}

IRLogsScreen::IRLogsScreen(QVariant arguments, QWidget* parent)
    : QWidget(parent), m_controller(new IrLogsController(this)) {
  setObjectName(QStringLiteral("ir-logs-screen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget;
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(16, 12, 16, 0);
  m_column->setSpacing(10);
  outer->addWidget(body, 1);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_column->addLayout(row);
  m_busy = new DeviceLogBusyBar;
  m_column->addWidget(m_busy);
  m_error = DeviceScreenParts::label({}, [](const HalvixColors& c) { return c.alert; }, 13);
  m_error->setObjectName(QStringLiteral("ir-logs-error"));
  m_error->setWordWrap(true);
  m_column->addWidget(m_error);
  m_list = new DeviceLogList(false);
  m_list->setObjectName(QStringLiteral("ir-logs-list"));
  m_column->addWidget(m_list, 1);

  buildTexts();
  connect(m_controller, &IrLogsController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    buildTexts();
    render();
  });
  render();
  // The remote is read after the first frame, then the first load runs.
  QTimer::singleShot(0, this, [this, arguments = std::move(arguments)] {
    if (arguments.typeId() == QMetaType::QVariantMap)
      m_controller->setInfraredId(arguments.toMap().value(QStringLiteral("irId")).toString());
    load();
  });
}

void IRLogsScreen::load() {
  if (m_controller->loading()) return;
  fireAndForget(m_controller->load(), QStringLiteral("devices.ir_logs.load"));
}

void IRLogsScreen::buildTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  delete m_bar;
  m_bar = new HalvixAppBar(t.text(tx::devicesIrLogsTitle), nullptr, {}, this);
  m_bar->setObjectName(QStringLiteral("ir-logs-bar"));
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_bar);

  auto* row = static_cast<QHBoxLayout*>(m_column->itemAt(0)->layout());
  delete m_from;
  delete m_to;
  delete m_refresh;
  IrLogsController* controller = m_controller;
  const auto field = [row, controller](const QString& label, const QString& text, const char* name,
                                       void (IrLogsController::*store)(const QString&)) {
    HalvixTextFieldOptions options;
    options.label = label;
    auto* f = new HalvixTextField(options);
    f->setObjectName(QLatin1String(name));
    f->setText(text);
    QPointer<IrLogsController> guard(controller);
    f->setOnChanged([guard, store](const QString& typed) {
      if (guard) (guard.data()->*store)(typed);
    });
    row->addWidget(f, 1);
    return f;
  };
  m_from = field(t.text(tx::devicesIrLogsFrom), m_controller->fromText(), "ir-logs-from", &IrLogsController::setFromText);
  m_to = field(t.text(tx::devicesIrLogsTo), m_controller->toText(), "ir-logs-to", &IrLogsController::setToText);
  m_refresh = new HalvixButton(t.text(tx::devicesRefresh), [this] { load(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::sm);
  m_refresh->setObjectName(QStringLiteral("ir-logs-refresh"));
  row->addWidget(m_refresh, 0, Qt::AlignBottom);
}

void IRLogsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_refresh->setEnabled(!m_controller->loading());
  m_busy->setVisible(m_controller->loading());
  m_error->setVisible(m_controller->failed());
  m_error->setText(t.text(tx::devicesLogsLoadFailed));
  QList<DeviceLogRow> rows;
  rows.reserve(m_controller->rows().size());
  for (const DeviceLogRecords::IrLogRow& r : m_controller->rows()) {
    DeviceLogRow row;
    row.lines = {r.summary};
    row.subtitle = r.dateTime;
    rows.append(std::move(row));
  }
  m_list->setRows(std::move(rows));
}

void IRLogsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
