/*
 * Registers and builds the history page for covers on top of DeviceLogPage. The controller takes
 * the route arguments and holds the filter state, and its changed signal leads to render(). The
 * overrides only read that state or, through the switch, write to it, so the screen keeps no copy
 * of the filter.
 */
#include "features/devices/presentation/screens/cover_logs_screen.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/cover_logs_controller.h"
#include "l10n/keys/devices.h"

#include <QVBoxLayout>

void CoverLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("CoverLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new CoverLogsScreen(route.arguments());
  });
}

CoverLogsScreen::CoverLogsScreen(const QVariant& arguments, QWidget* parent)
    : DeviceLogPage(QStringLiteral("/dashboard/cover-logs"), parent),
      m_controller(new CoverLogsController(arguments, this)) {
  setObjectName(QStringLiteral("cover-logs-screen"));
  m_list = new DeviceLogList(false);
  m_list->setObjectName(QStringLiteral("cover-logs-list"));
  contentColumn()->addWidget(m_list, 1);
  // Connected before begin() receives the start call, so a change signalled during loading already
  // reaches render(). The list must exist by then too, since renderContent() uses it unchecked.
  connect(m_controller, &CoverLogsController::changed, this, [this] { render(); });
  begin(m_controller->frame(), [this] { return m_controller->start(); });
}

QString CoverLogsScreen::title(const AppLocalizations& t) const {
  return t.text(tx::devicesLogsTitleFor, CoverKindX::label(m_controller->coverKind(), t));
}

QString CoverLogsScreen::controlsState() const { return m_controller->movesOnly() ? QStringLiteral("1") : QStringLiteral("0"); }

void CoverLogsScreen::trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) {
  auto* moves = new HalvixSwitch(m_controller->movesOnly(), [this](bool on) { m_controller->setMovesOnly(on); },
                                 t.text(tx::devicesCoverLogsMovesOnly));
  moves->setObjectName(QStringLiteral("cover-logs-moves-only"));
  widgets << moves;
}

void CoverLogsScreen::renderContent(const AppLocalizations& t) {
  const bool filtered = m_controller->movesOnly();
  // The key joins the records revision and the filter: at revision 7 it goes from 7|0 to 7|1 when
  // the switch is turned on. The row builder holds t by reference, so it must not be kept after
  // this call.
  showRows(m_list, QStringLiteral("%1|%2").arg(m_controller->frame()->recordsRevision()).arg(filtered),
           [this, &t] { return m_controller->rows(t); }, filtered ? t.text(tx::devicesCoverLogsNoMovements) : t.text(tx::devicesLogsNoLogs));
}
