#pragma once

// The detector and sensor history page: one type of the detector table, one
// device or all, a range; a chart of one numeric reading with alarms marked,
// and the list of records with every reading.

#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/device_log_frame.h"
#include "features/devices/presentation/widgets/detector_log_chart.h"

#include <QObject>
#include <QVariant>

class AppLocalizations;

class DetectorLogsController final : public QObject {
  Q_OBJECT
public:
  // {"detector" or "deviceType": a type as loosely written, "deviceId": a device}.
  explicit DetectorLogsController(const QVariant& arguments = {}, QObject* parent = nullptr);

  static DeviceLogKind kindFor(const DetectorTypeMeta& type);
  // The readings of a record that can be charted: numbers, or texts that read as one.
  static std::optional<double> chartValue(const QJsonValue& raw);

  DeviceLogFrame* frame() const { return m_frame; }
  const DetectorTypeMeta& type() const { return *m_type; }

  int tab() const { return m_tab; }
  void setTab(int tab);
  const QString& chartKind() const { return m_chartKind; }
  void setChartKind(const QString& kind);
  bool alarmsOnly() const { return m_alarmsOnly; }
  void setAlarmsOnly(bool on);
  void setMetricIndex(int index);

  // The type's metrics that are not yes/no flags, in table order.
  QList<DetectorMetric> numericMetrics() const;
  // The chosen numeric metric's index, clamped; none when the type has none.
  std::optional<int> metricIndex() const;

  // The chart's samples of the chosen metric, ascending; built once per load and metric.
  std::shared_ptr<const QList<DetectorLogPoint>> samples() const;
  // The chart window: the dragged one, else the whole data.
  std::pair<double, double> window() const;
  void drag(qreal dx, qreal chartWidth);

  // The Logs tab's rows, filtered by the switch.
  QList<DeviceLogRow> logRows(const AppLocalizations& t) const;

  QCoro::Task<> start();
  QCoro::Task<> chooseType(QString id);

Q_SIGNALS:
  void changed();

private:
  const DetectorTypeMeta* m_type;
  DeviceLogFrame* m_frame;
  int m_tab = 0;
  QString m_chartKind = QStringLiteral("line");
  int m_metricIndex = 0;
  bool m_alarmsOnly = false;
  std::optional<qint64> m_windowStart;
  std::optional<qint64> m_windowEnd;
  int m_seenRevision = -1;
  mutable int m_samplesRevision = -1;
  mutable int m_samplesMetric = -1;
  mutable std::shared_ptr<const QList<DetectorLogPoint>> m_samples;
};
