/*
 * Shows the voice hubs' interactions on the shared log page. The controller holds the records and
 * the errors-only flag; its changed signal calls render(), and the overrides here supply the
 * title, the filter switch and the rows. The flag goes into both controlsState() and the row key,
 * so a change of filter changes each of them.
 */
#include "features/devices/presentation/screens/voice_hub_logs_screen.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/voice_hub_logs_controller.h"
#include "l10n/keys/devices.h"

#include <QVBoxLayout>

void VoiceHubLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceHubLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new VoiceHubLogsScreen(route.arguments());
  });
}

// The controller is a child of the screen and is deleted with it. It is made in the initializer
// list, because the handlers and begin() below use it.
VoiceHubLogsScreen::VoiceHubLogsScreen(const QVariant& arguments, QWidget* parent)
    : DeviceLogPage(QStringLiteral("/dashboard/voicehub-logs"), parent),
      m_controller(new VoiceHubLogsController(arguments, this)) {
  setObjectName(QStringLiteral("voicehub-logs-screen"));
  m_list = new DeviceLogList(true, false);
  m_list->setObjectName(QStringLiteral("voicehub-logs-list"));
  contentColumn()->addWidget(m_list, 1);
  // Pulling the cards down loads again; an empty page offers Apply instead.
  setOnRefresh([this] {
    if (m_list->isVisible()) fireAndForget(m_controller->frame()->reload(), QStringLiteral("devices.voicehub_logs.pull"));
  });
  connect(m_controller, &VoiceHubLogsController::changed, this, [this] { render(); });
  // Comes last: the list, the refresh handler and the connection have to be in place before
  // loading begins, or an early change would find nothing to draw into.
  begin(m_controller->frame(), [this] { return m_controller->start(); });
}

QString VoiceHubLogsScreen::title(const AppLocalizations& t) const { return t.text(tx::devicesVoiceHubLogsTitle); }

// Differs exactly when the switch made in trailingControls() would show another position.
QString VoiceHubLogsScreen::controlsState() const {
  return m_controller->errorsOnly() ? QStringLiteral("1") : QStringLiteral("0");
}

void VoiceHubLogsScreen::trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) {
  auto* errors = new HalvixSwitch(m_controller->errorsOnly(), [this](bool on) { m_controller->setErrorsOnly(on); },
                                  t.text(tx::devicesVoiceHubLogsErrorsOnly));
  errors->setObjectName(QStringLiteral("voicehub-logs-errors-only"));
  widgets << errors;
}

void VoiceHubLogsScreen::renderContent(const AppLocalizations& t) {
  const bool filtered = m_controller->errorsOnly();
  // The key names what the rows depend on: revision 3 with the filter on gives "3|1", and turning
  // the filter off gives "3|0". The empty text also depends on the filter, telling no failed
  // interactions from no interactions.
  showRows(m_list, QStringLiteral("%1|%2").arg(m_controller->frame()->recordsRevision()).arg(filtered),
           [this, &t] { return m_controller->rows(t); }, filtered ? t.text(tx::devicesVoiceHubLogsNoErrored) : t.text(tx::devicesVoiceHubLogsNoConversations));
}
