#pragma once

// Alert rules of one temperature and humidity sensor. Its sockets come from
// the power-strip list, else the user's extension list, and a strip listed
// without sockets asks for its own.

#include "features/devices/presentation/controller/alert_rules_controller.h"

#include <QVariant>

class TemperatureActionsController : public AlertRulesController {
  Q_OBJECT
public:
  explicit TemperatureActionsController(AlertRulesPrompts prompts, QObject* parent = nullptr);

  // Starts the lists' load; the screen calls it when it is created.
  void start();
  // The route arguments, read once after the first frame: a map's
  // "temperatureId" selects that sensor.
  void open(const QVariant& arguments);

  QString storageKey() const override;

protected:
  RestCall loadCall() const override;
  RestCall saveCall() const override;
  QCoro::Task<QList<QJsonObject>> fetchDevices(QString userId) const override;
  QString deviceName(const QJsonObject& record, const QString& fallback) const override;
  QCoro::Task<QList<AlertRuleSocket>> fetchSockets(QString userId) const override;

private:
  bool m_started = false;
  bool m_opened = false;
};
