/*
 * Turns the frame's raw log records into readings, two series sorted by time and the rows of the
 * list. The frame does the loading; its changed signal leads to a rebuild only when the record
 * revision differs from the last one seen. The series are shared, immutable lists, so a chart can
 * hold them while a later load swaps in new ones. The viewport is set by a load and moved by
 * drag(), and window() falls back to the ends of the data while it is unset.
 */
#include "features/devices/presentation/controller/temperature_logs_controller.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/number_text.h"
#include "features/devices/data/device_log_records.h"
#include "features/devices/data/device_logs_api.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/devices.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The camel-case key wins whenever it is there, even as null: {"temperatureC": null,
// "TemperatureC": 21} gives nothing. So does the quoted "21", since only finite JSON numbers
// count.
std::optional<double> jsonNumber(const QJsonObject& record, QLatin1String camel, QLatin1String pascal) {
  QJsonValue v = record.value(camel);
  if (v.isUndefined()) v = record.value(pascal);
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}

}  // namespace

TemperatureReading TemperatureReading::from(const QJsonObject& record) {
  TemperatureReading r;
  r.id = DeviceLogRecords::text(record, {u"id", u"Id"});
  r.temperature = jsonNumber(record, QLatin1String("temperatureC"), QLatin1String("TemperatureC"));
  r.humidity = jsonNumber(record, QLatin1String("humidityPercent"), QLatin1String("HumidityPercent"));
  r.created = DeviceLogRecords::created(record);
  return r;
}

// Both series start as empty lists, not null pointers, because base() and hasChartData()
// dereference them without a check.
TemperatureLogsController::TemperatureLogsController(const QVariant& arguments, QObject* parent)
    : QObject(parent),
      m_arguments(arguments),
      m_frame(new DeviceLogFrame(kind(), this)),
      m_temps(std::make_shared<const QList<TimeSeriesPoint>>()),
      m_hums(std::make_shared<const QList<TimeSeriesPoint>>()) {
  // A change without a new revision is only passed on. Rebuilding then would throw away the
  // viewport the user has dragged to.
  connect(m_frame, &DeviceLogFrame::changed, this, [this] {
    if (m_frame->recordsRevision() != m_seenRevision) adoptRecords();
    Q_EMIT changed();
  });
  connect(m_frame, &DeviceLogFrame::loadFailed, this, [this] {
    m_failed = true;
    Q_EMIT changed();
    Q_EMIT loadFailed();
  });
  // A failed sensor list sets the flag but does not emit loadFailed, which is kept for failed
  // readings.
  connect(m_frame, &DeviceLogFrame::devicesFailed, this, [this] {
    m_failed = true;
    Q_EMIT changed();
  });
}

DeviceLogKind TemperatureLogsController::kind() {
  DeviceLogKind kind;
  kind.key = QStringLiteral("temperature");
  kind.path = QStringLiteral("/Temperature/logs");
  kind.idKey = QStringLiteral("temperatureId");
  kind.nameKeys = {QStringLiteral("temperatureName"), QStringLiteral("TemperatureName")};
  kind.fetchDevices = [](QString userId) { return DeviceLogsApi::temperatures(std::move(userId)); };
  kind.deviceListLimit = kSensorListLimit;
  return kind;
}

// m_readings keeps the order of the frame's records, while the chart gets separate lists sorted by
// ascending time.
void TemperatureLogsController::adoptRecords() {
  m_seenRevision = m_frame->recordsRevision();
  m_readings.clear();
  m_readings.reserve(m_frame->records().size());
  for (const QJsonObject& record : m_frame->records()) m_readings.append(TemperatureReading::from(record));
  QList<TimeSeriesPoint> temps;
  QList<TimeSeriesPoint> hums;
  for (const TemperatureReading& r : m_readings) {
    // An undated reading stays in m_readings for the list but has no place on the time axis. A
    // dated one may feed just one series when the other value is missing.
    if (!r.created) continue;
    const double t = double(r.created->epochMs());
    if (r.temperature) temps.append({t, *r.temperature});
    if (r.humidity) hums.append({t, *r.humidity});
  }
  const auto ascending = [](const TimeSeriesPoint& a, const TimeSeriesPoint& b) { return a.time < b.time; };
  // Later code takes first() and last() as the ends of the data, so both series must be sorted.
  // The stable sort keeps readings of equal time in record order.
  std::stable_sort(temps.begin(), temps.end(), ascending);
  std::stable_sort(hums.begin(), hums.end(), ascending);
  // The chart opens on the chosen range: its temperature readings from the
  // earliest to the latest.
  if (temps.isEmpty()) {
    // With humidity alone the viewport stays unset, and window() then spans the humidity series.
    m_viewportStart.reset();
    m_viewportEnd.reset();
  } else {
    const QDateTime from = m_frame->from();
    const qint64 earliest = qint64(temps.first().time);
    m_viewportEnd = qint64(temps.last().time);
    // The start is held between the earliest and the latest reading, so m_viewportEnd must be set
    // first. With data from 100 to 900, a range from 300 starts at 300, one from 50 at 100 and one
    // from 1000 at 900.
    m_viewportStart = from.isValid() ? std::max(earliest, std::min(from.toMSecsSinceEpoch(), *m_viewportEnd)) : earliest;
  }
  m_temps = std::make_shared<const QList<TimeSeriesPoint>>(std::move(temps));
  m_hums = std::make_shared<const QList<TimeSeriesPoint>>(std::move(hums));
}

// The end of the range and the preselected sensor are handed to the frame before init() is
// awaited, so that the first load works with them. The failure flag is cleared first, as a retry
// also comes through here.
QCoro::Task<> TemperatureLogsController::start() {
  m_failed = false;
  m_frame->setTo(Clock::instance().nowUtc().toLocalTime());
  // The named sensor counts when it is listed and active; "all" otherwise.
  QString preselect;
  if (m_arguments.typeId() == QMetaType::QVariantMap) {
    const QVariant id = m_arguments.toMap().value(QStringLiteral("deviceId"));
    if (id.isValid() && !id.isNull()) preselect = id.toString();
  }
  m_frame->preselect(preselect.isEmpty() ? QStringLiteral("all") : preselect);
  co_await m_frame->init();
}

QCoro::Task<> TemperatureLogsController::reload() {
  // While the frame is busy the flag stays, so a failure already shown is not wiped by a repeated
  // call.
  if (!m_frame->busy()) m_failed = false;
  co_await m_frame->reload();
}

void TemperatureLogsController::setTab(int tab) {
  m_tab = tab == 1 ? 1 : 0;
  Q_EMIT changed();
}

void TemperatureLogsController::setChartType(const QString& type) {
  m_chartType = type;
  Q_EMIT changed();
}

void TemperatureLogsController::setMetric(const QString& metric) {
  m_metric = metric;
  Q_EMIT changed();
}

// Listeners hear of the switch before the load is awaited, so the list can change over at once.
QCoro::Task<> TemperatureLogsController::setGapsOnly(bool on) {
  m_gapsOnly = on;
  Q_EMIT changed();
  co_await reload();
}

// The reference points into the current shared list. adoptRecords() replaces that list, so do not
// keep the reference across a load.
const QList<TimeSeriesPoint>& TemperatureLogsController::base() const { return m_temps->isEmpty() ? *m_hums : *m_temps; }

bool TemperatureLogsController::hasChartData() const {
  if (m_metric == QLatin1String("temp")) return !m_temps->isEmpty();
  if (m_metric == QLatin1String("humid")) return !m_hums->isEmpty();
  return !m_temps->isEmpty() || !m_hums->isEmpty();
}

// Each end falls back by itself to the base series. Without a viewport and without data the window
// is 0 to 0.
std::pair<double, double> TemperatureLogsController::window() const {
  const QList<TimeSeriesPoint>& series = base();
  const double dataStart = series.isEmpty() ? 0 : series.first().time;
  const double dataEnd = series.isEmpty() ? 0 : series.last().time;
  return {m_viewportStart ? double(*m_viewportStart) : dataStart, m_viewportEnd ? double(*m_viewportEnd) : dataEnd};
}

// A series that is not chosen is passed as one shared empty list, so the input holds no null
// pointer for it. The window does not depend on the metric.
TimeSeriesInput TemperatureLogsController::chartInput() const {
  static const auto none = std::make_shared<const QList<TimeSeriesPoint>>();
  TimeSeriesInput input;
  const bool both = m_metric == QLatin1String("both");
  input.temperature = both || m_metric == QLatin1String("temp") ? m_temps : none;
  input.humidity = both || m_metric == QLatin1String("humid") ? m_hums : none;
  std::tie(input.windowStart, input.windowEnd) = window();
  input.chartType = m_chartType;
  return input;
}

// The move starts from the window now shown, and the ends of the base series are passed as its
// limits. Without data there is nothing to move.
void TemperatureLogsController::drag(qreal dx, qreal chartWidth) {
  const QList<TimeSeriesPoint>& series = base();
  if (series.isEmpty()) return;
  const auto [start, end] = window();
  const DeviceLogWindow moved =
      DeviceLogWindow::dragged(start, end, series.first().time, series.last().time, dx, chartWidth);
  m_viewportStart = moved.start;
  m_viewportEnd = moved.end;
  Q_EMIT changed();
}

// Readings must come newest first, as the gap is the time of reading i minus that of i + 1.
// Readings at 12:30, 12:05 and 12:00 give the plan 1, 0, 2, 4, and with gapsOnly just 1. A silence
// of exactly ten minutes is no gap.
QList<qsizetype> TemperatureLogsController::logPlan(const QList<TemperatureReading>& readings, bool gapsOnly) {
  QList<qsizetype> plan;
  plan.reserve(readings.size());
  for (qsizetype i = 0; i < readings.size(); ++i) {
    const TemperatureReading& r = readings[i];
    // An undated reading has no place in time: no gap is told beside it.
    if (i + 1 < readings.size() && r.created && readings[i + 1].created &&
        r.created->epochMs() - readings[i + 1].created->epochMs() > kGapMs)
      plan.append(2 * i + 1);
    if (!gapsOnly) plan.append(2 * i);
  }
  return plan;
}

// An odd entry must come from logPlan() over the same readings: the next reading and both dates
// are used here without a check. Entry 5 is the gap between reading 2 and the older reading 3.
DeviceLogRow TemperatureLogsController::logRow(const AppLocalizations& t, const QList<TemperatureReading>& readings,
                                               qsizetype entry) {
  const qsizetype i = entry / 2;
  const TemperatureReading& r = readings.at(i);
  DeviceLogRow row;
  if (entry % 2 == 1) {
    const TemperatureReading& older = readings.at(i + 1);
    // Whole minutes, cut off and not rounded: 12 min 59 s is told as 12.
    row.lines = {t.text(tx::devicesTempLogsGap, (r.created->epochMs() - older.created->epochMs()) / 60'000)};
    row.subtitle = t.text(tx::devicesTempLogsGapBetween, LogTimeText::full(older.created->at), LogTimeText::full(r.created->at));
    row.ground = QColor(255, 0, 0, 10);
    return row;
  }
  // A missing temperature shows as a dash and the humidity still follows it, as in "—, 45%". A
  // missing humidity adds nothing.
  QString title =
      r.temperature ? NumberText::decimal(t.localeName(), *r.temperature, 1) + QStringLiteral(" °C") : QStringLiteral("—");
  if (r.humidity) title += QStringLiteral(", ") + NumberText::decimal(t.localeName(), *r.humidity, 0) + QLatin1Char('%');
  row.lines = {title};
  row.subtitle = r.created ? LogTimeText::full(r.created->at) : QString();
  return row;
}

QList<DeviceLogRow> TemperatureLogsController::logRows(const AppLocalizations& t,
                                                       const QList<TemperatureReading>& readings, bool gapsOnly) {
  QList<DeviceLogRow> rows;
  for (qsizetype entry : logPlan(readings, gapsOnly)) rows.append(logRow(t, readings, entry));
  return rows;
}
