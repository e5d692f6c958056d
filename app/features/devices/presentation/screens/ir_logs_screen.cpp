#include "features/devices/presentation/screens/ir_logs_screen.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/ir_logs_controller.h"
#include "l10n/keys/devices.h"

#include <QVBoxLayout>

void IRLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("IRLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new IRLogsScreen(route.arguments());
  });
}

IRLogsScreen::IRLogsScreen(const QVariant& arguments, QWidget* parent)
    : DeviceLogPage(QStringLiteral("/dashboard/ir-logs"), parent), m_controller(new IrLogsController(arguments, this)) {
  setObjectName(QStringLiteral("ir-logs-screen"));
  m_list = new DeviceLogList(false);
  m_list->setObjectName(QStringLiteral("ir-logs-list"));
  m_list->setAccessibleName(AppLocalizations::of(this).text(tx::devicesIrLogsTitle));
  contentColumn()->addWidget(m_list, 1);
  setOnRefresh([this] {
    if (m_list->isVisible()) fireAndForget(m_controller->frame()->reload(), QStringLiteral("devices.ir_logs.pull"));
  });
  connect(m_controller, &IrLogsController::changed, this, [this] { render(); });
  begin(m_controller->frame(), [this] { return m_controller->start(); });
}

QString IRLogsScreen::title(const AppLocalizations& t) const { return t.text(tx::devicesIrLogsTitle); }

void IRLogsScreen::renderContent(const AppLocalizations& t) {
  showRows(m_list, QString::number(m_controller->frame()->recordsRevision()), [this] { return m_controller->rows(); },
           t.text(tx::devicesLogsNoLogs));
}
