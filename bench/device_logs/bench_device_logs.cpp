// The log pages over a month of one sensor (about 130,000 readings): the
// answer parsed, read and sorted newest first; the first screen of the list;
// and a repaint of each chart with every sample in its window.

#include "core/runtime/service_owner.h"
#include "core/shared/services/api/api_response.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/data/device_log_records.h"
#include "features/devices/presentation/controller/temperature_logs_controller.h"
#include "features/devices/presentation/widgets/detector_log_chart.h"
#include "features/devices/presentation/widgets/time_series_chart.h"
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <random>

namespace {

// Times the path from a sensor's JSON answer to pixels, in stages. monthAnswer builds a shuffled
// answer and parsed turns it into readings, newest first; that step is timed alone, then serves as
// untimed preparation for the list. The chart benchmarks skip JSON, build their points directly
// and paint them into an image. Input is made before each timing loop and has to stay there, or
// its cost would join the result. Sample times count from this one UTC instant in steps of 20
// seconds, so the data does not depend on the machine's time zone.
const QDateTime kStart(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);

// Readings every 20 s, shuffled as a backend may send them, with a few gaps.
QByteArray monthAnswer(int count) {
  // The fixed seed repeats the same order on every run with the same standard library, so timings
  // can be compared.
  std::mt19937 random(7);
  QJsonArray value;
  for (int i = 0; i < count; ++i) {
    // Leaves out the first 40 of every 5,000 readings. For a count of 130,000 that is 26 runs and
    // 1,040 readings, so 128,960 remain; between readings 4,999 and 5,040 lie 820 seconds.
    if (i % 5000 < 40) continue;
    value.append(QJsonObject{{"id", QString::number(i)},
                             {"createdDate", kStart.addSecs(20 * i).toString(Qt::ISODateWithMs)},
                             {"temperatureC", 18 + (i % 600) / 100.0},
                             {"humidityPercent", 40 + (i % 300) / 10.0},
                             {"temperatureId", "t1"}});
  }
  // std::shuffle swaps elements through real references, while QJsonArray hands out proxy objects,
  // so the values go into a QList first.
  QList<QJsonValue> shuffled(value.begin(), value.end());
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  QJsonArray out;
  for (const QJsonValue& v : shuffled) out.append(v);
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"value", out}}}}).toJson(QJsonDocument::Compact);
}

QList<TemperatureReading> parsed(const QByteArray& body) {
  const ApiResponse response = ApiResponse::fromHttp(200, body, "application/json");
  QList<QJsonObject> records = DeviceLogRecords::rangeList(response);
  // Sorting has to come before the conversion below, which keeps the order of the records.
  DeviceLogRecords::sortNewestFirst(records, [](const QJsonObject& r) { return DeviceLogRecords::created(r); });
  QList<TemperatureReading> readings;
  readings.reserve(records.size());
  for (const QJsonObject& r : records) readings.append(TemperatureReading::from(r));
  return readings;
}

void BM_LogParseSort(benchmark::State& state) {
  const QByteArray body = monthAnswer(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parsed(body));
}
BENCHMARK(BM_LogParseSort)->Arg(130000)->Unit(benchmark::kMillisecond);

// The rows of the Logs tab built and the list's first screen laid out and painted.
void BM_LogListFirstScreen(benchmark::State& state) {
  const QList<TemperatureReading> readings = parsed(monthAnswer(int(state.range(0))));
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  DeviceLogList list(false);
  list.resize(900, 600);
  QImage frame(900, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto plan = std::make_shared<const QList<qsizetype>>(TemperatureLogsController::logPlan(readings, false));
    list.rowsModel()->setSource(int(plan->size()),
                                [&](int i) { return TemperatureLogsController::logRow(t, readings, plan->at(i)); });
    list.render(&frame);
  }
}
BENCHMARK(BM_LogListFirstScreen)->Arg(130000)->Unit(benchmark::kMillisecond);

TimeSeriesInput seriesOf(int count) {
  QList<TimeSeriesPoint> temps;
  QList<TimeSeriesPoint> hums;
  for (int i = 0; i < count; ++i) {
    const double t = double(kStart.toMSecsSinceEpoch()) + 20'000.0 * i;
    temps.append({t, 18 + (i % 600) / 100.0});
    hums.append({t, 40 + (i % 300) / 10.0});
  }
  TimeSeriesInput input;
  // The window is read before the lists are moved from below. It runs from the first sample to the
  // last, so count must be at least 1; 130,000 samples span 129,999 × 20 s, about 30 days.
  input.windowStart = temps.first().time;
  input.windowEnd = temps.last().time;
  input.temperature = std::make_shared<const QList<TimeSeriesPoint>>(std::move(temps));
  input.humidity = std::make_shared<const QList<TimeSeriesPoint>>(std::move(hums));
  return input;
}

// One frame while dragging: both series over the whole window.
void BM_TimeSeriesRepaint(benchmark::State& state) {
  const TimeSeriesInput input = seriesOf(int(state.range(0)));
  QImage frame(900, 280, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Wipes the frame of the pass before, or the new one would be drawn over it; the fill is part
    // of the measured time.
    frame.fill(Qt::white);
    QPainter p(&frame);
    TimeSeriesChart::paint(p, frame.size(), input);
  }
}
BENCHMARK(BM_TimeSeriesRepaint)->Arg(20000)->Arg(130000)->Unit(benchmark::kMillisecond);

// A frame of a drag itself: the window a little further on every time.
void BM_TimeSeriesDragFrame(benchmark::State& state) {
  TimeSeriesInput input = seriesOf(int(state.range(0)));
  QImage frame(900, 280, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Both ends move back by 60,000 ms, so the width stays the same; after the first pass the
    // three newest samples lie outside. The shift adds up over the run, since input lives outside
    // the loop.
    input.windowStart -= 60'000;
    input.windowEnd -= 60'000;
    frame.fill(Qt::white);
    QPainter p(&frame);
    TimeSeriesChart::paint(p, frame.size(), input);
  }
}
BENCHMARK(BM_TimeSeriesDragFrame)->Arg(130000)->Unit(benchmark::kMillisecond);

void BM_DetectorChartRepaint(benchmark::State& state) {
  QList<DetectorLogPoint> points;
  // The value climbs from 0 to 96 and starts over, and the flag is set on each 50th sample: 400 of
  // 20,000.
  for (int i = 0; i < state.range(0); ++i)
    points.append({double(kStart.toMSecsSinceEpoch()) + 20'000.0 * i, double(i % 97), i % 50 == 0});
  DetectorChartInput input;
  input.windowStart = points.first().time;
  input.windowEnd = points.last().time;
  input.samples = std::make_shared<const QList<DetectorLogPoint>>(std::move(points));
  input.normal = QColor(0x0F, 0x76, 0x6E);
  input.alarm = QColor(0xDC, 0x26, 0x26);
  QImage frame(900, 280, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::white);
    QPainter p(&frame);
    DetectorLogChart::paint(p, frame.size(), input);
  }
}
BENCHMARK(BM_DetectorChartRepaint)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
