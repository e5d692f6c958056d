/*
 * Turns a temperature-log answer into the two lines of the chart card. One step finds the list of
 * rows in the answer; the next dates, sorts and thins them and splits them into temperatures and
 * humidities.
 */
#include "features/dashboard/domain/dashboard_chart_data.h"

#include "core/shared/utils/json_read.h"
#include "features/energy/data/energy_usage_rows.h"

#include <QJsonObject>

#include <algorithm>

namespace DashboardChartData {

QJsonArray temperatureRows(const QJsonValue& data) {
  if (!data.isObject()) return {};
  const QJsonObject obj = data.toObject();
  for (const char* key : {"value", "data", "logs", "Logs"}) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) continue;
    // The first key with a value decides: a "value" holding an object gives no rows, even if
    // "logs" has a list.
    return v.isArray() ? v.toArray() : QJsonArray{};
  }
  return {};
}

TempSeries temperatureSeries(const QJsonArray& rows) {
  QList<TempPoint> points;
  for (const QJsonValue& v : rows) {
    if (!v.isObject()) continue;
    const QJsonObject row = v.toObject();
    const auto created = EnergyUsageRows::time(JsonRead::field(row, u"createdDate"));
    if (!created) continue;
    points.append({*created, EnergyUsageRows::number(JsonRead::field(row, u"temperatureC")),
                   EnergyUsageRows::number(JsonRead::field(row, u"humidityPercent"))});
  }
  // Sorting comes before downsample, which picks by position: of 96 points it takes 0, 2, 4 and so
  // on.
  std::stable_sort(points.begin(), points.end(),
                   [](const TempPoint& a, const TempPoint& b) { return a.createdDate < b.createdDate; });
  TempSeries series;
  for (const TempPoint& p : downsample(points)) {
    // Absent readings are skipped per line, so the two lists can differ in length and an index
    // need not mean the same moment in both.
    if (p.temperatureC) series.temps.append(*p.temperatureC);
    if (p.humidityPercent) series.hums.append(*p.humidityPercent);
  }
  return series;
}

}  // namespace DashboardChartData
