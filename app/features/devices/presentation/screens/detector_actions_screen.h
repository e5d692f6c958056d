#pragma once

// The alert rules of one detector or sensor, of any kind the type picker
// offers. Opened with route arguments that may name the kind and the device.

#include "features/devices/presentation/screens/alert_rules_screen.h"

#include <QVariant>

class DetectorActionsController;

class DetectorActionsScreen : public AlertRulesScreen {
  Q_OBJECT
public:
  static void registerRoute();
  explicit DetectorActionsScreen(QVariant arguments, QWidget* parent = nullptr);

  DetectorActionsController* controller() const { return m_controller; }

protected:
  QString title() const override;
  QWidget* topSection() override;
  QString pickerLabel() const override;
  QString emptyText() const override;
  AlertRuleCardInputs cardInputs() const override;

private:
  DetectorActionsController* m_controller;
};
