#pragma once

// The alert rules of one temperature and humidity sensor. Its route
// argument "temperatureId" is read after the first frame.

#include "features/devices/presentation/screens/alert_rules_screen.h"

#include <QVariant>

class TemperatureActionsController;

class TemperatureActionsScreen : public AlertRulesScreen {
  Q_OBJECT
public:
  static void registerRoute();
  explicit TemperatureActionsScreen(QVariant arguments, QWidget* parent = nullptr);

  TemperatureActionsController* controller() const { return m_controller; }

protected:
  QString title() const override;
  QString pickerLabel() const override;
  QString emptyText() const override;

private:
  TemperatureActionsController* m_controller;
};
