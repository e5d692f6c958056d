#include "features/devices/presentation/screens/temperature_actions_screen.h"

#include "core/shared/navigation/app_routes.h"
#include "features/devices/presentation/controller/temperature_actions_controller.h"
#include "l10n/keys/devices.h"

#include <QTimer>

void TemperatureActionsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("TemperatureActionsScreen"),
                              [](const RouteTarget&, Route& route) -> QWidget* {
                                return new TemperatureActionsScreen(route.arguments());
                              });
}

TemperatureActionsScreen::TemperatureActionsScreen(QVariant arguments, QWidget* parent)
    : AlertRulesScreen(QStringLiteral("temperature-actions-screen"), parent) {
  m_controller = new TemperatureActionsController(prompts(), this);
  setUp(m_controller, QStringLiteral("/dashboard/temperature-actions"));
  m_controller->start();
  // The sensor from the arguments once the picker has been drawn.
  QTimer::singleShot(0, this, [this, arguments] { m_controller->open(arguments); });
}

QString TemperatureActionsScreen::title() const { return AppLocalizations::of(this).text(tx::devicesTempActionsTitle); }

QString TemperatureActionsScreen::pickerLabel() const { return AppLocalizations::of(this).text(tx::devicesTempDeviceLabel); }

QString TemperatureActionsScreen::emptyText() const { return AppLocalizations::of(this).text(tx::devicesRulesNoneTemp); }
