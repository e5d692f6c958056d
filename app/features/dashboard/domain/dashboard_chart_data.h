#pragma once

// What the dashboard's chart card shows beside the day's energy (which the
// energy page's own sums give): the temperature and humidity lines, at most
// 48 points each.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace DashboardChartData {

inline constexpr int hourBuckets = 24;
inline constexpr int maxLinePoints = 48;

struct TempPoint {
  QDateTime createdDate;
  std::optional<double> temperatureC;
  std::optional<double> humidityPercent;
};

struct TempSeries {
  QList<double> temps;
  QList<double> hums;
};

// The rows of a temperature-log answer's data: the first non-null of
// "value", "data", "logs", "Logs", when it is a list.
QJsonArray temperatureRows(const QJsonValue& data);
// Dated rows in time order, downsampled; an unreadable value is absent, the
// rest of its row stays.
TempSeries temperatureSeries(const QJsonArray& rows);
// More than 48 points become exactly 48: point i is the one at ⌊i × n / 48⌋.
template <typename T>
QList<T> downsample(const QList<T>& points) {
  const qsizetype n = points.size();
  if (n <= maxLinePoints) return points;
  QList<T> out;
  out.reserve(maxLinePoints);
  for (qsizetype i = 0; i < maxLinePoints; ++i) out.append(points[i * n / maxLinePoints]);
  return out;
}

}  // namespace DashboardChartData
