#pragma once

// Alert rules of one detector or sensor of any kind of the detector table:
// the type picker's row, the route arguments that name a type and a device,
// and the kind's REST paths and names.

#include "features/devices/presentation/controller/alert_rules_controller.h"

#include "core/shared/models/device_kinds/detector_type.h"

#include <QVariant>

class DetectorActionsController : public AlertRulesController {
  Q_OBJECT
public:
  explicit DetectorActionsController(AlertRulesPrompts prompts, QObject* parent = nullptr);

  // Reads the route arguments once: the type from "detector", else
  // "deviceType" (the default type for anything unknown), the device from
  // "deviceId", else the type's id parameter. Starts the lists' load and,
  // with a device, its rules.
  void open(const QVariant& arguments);
  // By the row's id; an unknown id or the current type changes nothing.
  void setType(const QString& id);

  const DetectorTypeMeta& type() const { return *m_type; }
  const QList<DetectorMetricOption>& metricOptions() const { return m_type->ruleOptions; }
  QString storageKey() const override;
  bool isBoolMetric(const QString& metric) const override;

protected:
  RestCall loadCall() const override;
  RestCall saveCall() const override;
  QCoro::Task<QList<QJsonObject>> fetchDevices(QString userId) const override;
  QString deviceName(const QJsonObject& record, const QString& fallback) const override;

private:
  const DetectorTypeMeta* m_type;
  bool m_didInit = false;
};
