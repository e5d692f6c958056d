#include "features/devices/presentation/controller/detector_logs_controller.h"

#include "core/services/devices/device_kind_repository.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_log_records.h"
#include "l10n/keys/devices.h"

#include <QPointer>

#include <algorithm>

DetectorLogsController::DetectorLogsController(const QVariant& arguments, QObject* parent) : QObject(parent) {
  const QVariantMap args = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
  QVariant typeArg = args.value(QStringLiteral("detector"));
  if (!typeArg.isValid() || typeArg.isNull()) typeArg = args.value(QStringLiteral("deviceType"));
  const DetectorTypeMeta* type = typeArg.isValid() ? detectorTypeFromArg(typeArg) : nullptr;
  m_type = type ? type : &defaultDetectorType();
  m_frame = new DeviceLogFrame(kindFor(*m_type), this);
  const QString deviceId = args.value(QStringLiteral("deviceId")).toString();
  if (!deviceId.isEmpty()) m_frame->preselect(deviceId);
  connect(m_frame, &DeviceLogFrame::changed, this, [this] {
    // Every load shows the whole data again.
    if (m_frame->recordsRevision() != m_seenRevision) {
      m_seenRevision = m_frame->recordsRevision();
      m_windowStart.reset();
      m_windowEnd.reset();
    }
    Q_EMIT changed();
  });
}

DeviceLogKind DetectorLogsController::kindFor(const DetectorTypeMeta& type) {
  DeviceLogKind kind;
  kind.key = QStringLiteral("detector:") + type.id;
  kind.path = QLatin1Char('/') + type.controller + QStringLiteral("/logs");
  kind.idKey = type.idParam;
  kind.nameKeys = {type.nameKey, QStringLiteral("deviceName"), QStringLiteral("DeviceName")};
  kind.fetchDevices = [type](QString userId) { return DeviceKindRepository::byUser(type, std::move(userId)); };
  return kind;
}

std::optional<double> DetectorLogsController::chartValue(const QJsonValue& raw) {
  if (raw.isDouble()) return std::isfinite(raw.toDouble()) ? std::optional<double>(raw.toDouble()) : std::nullopt;
  const std::optional<QString> text = JsonRead::optString(raw);
  if (!text) return std::nullopt;
  bool ok = false;
  const double v = text->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QCoro::Task<> DetectorLogsController::start() { co_await m_frame->init(); }

QCoro::Task<> DetectorLogsController::chooseType(QString id) {
  const DetectorTypeMeta* type = detectorTypeById(id);
  if (!type || type == m_type) co_return;
  m_type = type;
  co_await m_frame->setKind(kindFor(*type));
}

void DetectorLogsController::setTab(int tab) {
  m_tab = tab == 1 ? 1 : 0;
  Q_EMIT changed();
}

void DetectorLogsController::setChartKind(const QString& kind) {
  m_chartKind = kind;
  Q_EMIT changed();
}

void DetectorLogsController::setAlarmsOnly(bool on) {
  m_alarmsOnly = on;
  Q_EMIT changed();
}

void DetectorLogsController::setMetricIndex(int index) {
  m_metricIndex = index;
  Q_EMIT changed();
}

QList<DetectorMetric> DetectorLogsController::numericMetrics() const {
  QList<DetectorMetric> out;
  for (const DetectorMetric& m : m_type->metrics)
    if (!m.isBool) out.append(m);
  return out;
}

std::optional<int> DetectorLogsController::metricIndex() const {
  const int count = int(numericMetrics().size());
  if (count == 0) return std::nullopt;
  return std::clamp(m_metricIndex, 0, count - 1);
}

std::shared_ptr<const QList<DetectorLogPoint>> DetectorLogsController::samples() const {
  const std::optional<int> index = metricIndex();
  if (!index) return std::make_shared<const QList<DetectorLogPoint>>();
  if (m_samples && m_samplesRevision == m_frame->recordsRevision() && m_samplesMetric == *index) return m_samples;
  const DetectorMetric metric = numericMetrics().at(*index);
  QList<DetectorLogPoint> points;
  points.reserve(m_frame->records().size());
  for (const QJsonObject& record : m_frame->records()) {
    const std::optional<LogTime> at = DeviceLogRecords::created(record);
    if (!at) continue;
    const std::optional<QJsonValue> raw = metric.raw(record);
    if (!raw) continue;
    const std::optional<double> value = chartValue(*raw);
    if (!value) continue;
    points.append({double(at->epochMs()), *value, readAlarm(record)});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const DetectorLogPoint& a, const DetectorLogPoint& b) { return a.time < b.time; });
  m_samples = std::make_shared<const QList<DetectorLogPoint>>(std::move(points));
  m_samplesRevision = m_frame->recordsRevision();
  m_samplesMetric = *index;
  return m_samples;
}

std::pair<double, double> DetectorLogsController::window() const {
  const auto points = samples();
  if (points->isEmpty()) return {0, 0};
  return {m_windowStart ? double(*m_windowStart) : points->first().time,
          m_windowEnd ? double(*m_windowEnd) : points->last().time};
}

void DetectorLogsController::drag(qreal dx, qreal chartWidth) {
  const auto points = samples();
  if (points->isEmpty()) return;
  const auto [start, end] = window();
  const DeviceLogWindow moved =
      DeviceLogWindow::dragged(start, end, points->first().time, points->last().time, dx, chartWidth);
  m_windowStart = moved.start;
  m_windowEnd = moved.end;
  Q_EMIT changed();
}

QList<DeviceLogRow> DetectorLogsController::logRows(const AppLocalizations& t) const {
  QList<DeviceLogRow> rows;
  rows.reserve(m_frame->records().size());
  for (const QJsonObject& record : m_frame->records()) {
    const bool alarm = readAlarm(record);
    if (m_alarmsOnly && !alarm) continue;
    DeviceLogRow row;
    row.pill = alarm ? t.text(tx::devicesDetectorAlarmUpper) : t.text(tx::devicesDetectorNormal);
    row.tone = alarm ? DeviceLogTone::danger : DeviceLogTone::success;
    QStringList details;
    for (const DetectorMetric& metric : m_type->metrics) {
      const std::optional<QString> value = detectorMetricValue(t, metric, record);
      if (value) details << detectorMetricLabel(t, metric) + QStringLiteral(": ") + *value;
    }
    row.lines = {details.isEmpty() ? QStringLiteral("—") : details.join(QStringLiteral("  ·  "))};
    const std::optional<LogTime> at = DeviceLogRecords::created(record);
    row.subtitle = at ? LogTimeText::full(at->at) : QString();
    rows.append(std::move(row));
  }
  return rows;
}
