#pragma once

// The temperature and humidity history: a chart that opens on the latest
// day of the data and is dragged sideways, and the list of readings with a
// row for every silence longer than ten minutes. Failures are shown, with a
// way to try again.

#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/device_log_frame.h"
#include "features/devices/presentation/widgets/time_series_chart.h"

#include <QObject>
#include <QVariant>

class AppLocalizations;

struct TemperatureReading {
  QString id;
  std::optional<double> temperature;  // JSON numbers only
  std::optional<double> humidity;
  std::optional<LogTime> created;

  static TemperatureReading from(const QJsonObject& record);
};

class TemperatureLogsController final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kGapMs = 600'000;
  static constexpr Millis kSensorListLimit{12'000};

  // {"deviceId": a sensor}, read again at every start.
  explicit TemperatureLogsController(const QVariant& arguments = {}, QObject* parent = nullptr);

  static DeviceLogKind kind();
  // The Logs tab over readings newest first: a gap row above a reading that
  // follows a silence of more than ten minutes (both dated), and the reading.
  static QList<DeviceLogRow> logRows(const AppLocalizations& t, const QList<TemperatureReading>& readings,
                                     bool gapsOnly);
  // The same rows as a plan of entries, each made when shown: reading i is
  // entry 2i, the gap row above it 2i + 1.
  static QList<qsizetype> logPlan(const QList<TemperatureReading>& readings, bool gapsOnly);
  static DeviceLogRow logRow(const AppLocalizations& t, const QList<TemperatureReading>& readings, qsizetype entry);

  DeviceLogFrame* frame() const { return m_frame; }
  const QList<TemperatureReading>& readings() const { return m_readings; }
  bool failed() const { return m_failed; }
  int tab() const { return m_tab; }
  void setTab(int tab);
  const QString& chartType() const { return m_chartType; }
  void setChartType(const QString& type);
  const QString& metric() const { return m_metric; }  // "temp", "humid" or "both"
  void setMetric(const QString& metric);
  bool gapsOnly() const { return m_gapsOnly; }
  // Sets the switch, then loads again.
  QCoro::Task<> setGapsOnly(bool on);

  // Built once per load.
  std::shared_ptr<const QList<TimeSeriesPoint>> temperatureSeries() const { return m_temps; }
  std::shared_ptr<const QList<TimeSeriesPoint>> humiditySeries() const { return m_hums; }
  // Whether the chosen metric has anything to draw.
  bool hasChartData() const;
  std::pair<double, double> window() const;
  TimeSeriesInput chartInput() const;
  void drag(qreal dx, qreal chartWidth);
  std::optional<qint64> viewportStart() const { return m_viewportStart; }
  std::optional<qint64> viewportEnd() const { return m_viewportEnd; }

  // Start-up (also Retry): the end of the range becomes now, the sensor list
  // (12 s at most), then the readings.
  QCoro::Task<> start();
  QCoro::Task<> reload();

Q_SIGNALS:
  void changed();
  // A load failed: the page says so in a snack bar as well.
  void loadFailed();

private:
  void adoptRecords();
  // The base series: temperature when there is any, else humidity.
  const QList<TimeSeriesPoint>& base() const;

  QVariant m_arguments;
  DeviceLogFrame* m_frame;
  QList<TemperatureReading> m_readings;
  std::shared_ptr<const QList<TimeSeriesPoint>> m_temps;
  std::shared_ptr<const QList<TimeSeriesPoint>> m_hums;
  int m_seenRevision = -1;
  bool m_failed = false;
  int m_tab = 0;
  QString m_chartType = QStringLiteral("line");
  QString m_metric = QStringLiteral("temp");
  bool m_gapsOnly = false;
  std::optional<qint64> m_viewportStart;
  std::optional<qint64> m_viewportEnd;
};
