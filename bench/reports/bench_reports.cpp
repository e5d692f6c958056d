// The reports page over a busy stretch: 50,000 socket events filtered to a
// range and a strip with their silent stretches found; 100,000 energy
// readings laid out and painted as the line chart at 1280 x 280, and a
// frame of that chart as the page repaints it; and the
// switch to the Logs tab over 50,000 events, up to its first screen painted.

#include "core/runtime/service_owner.h"
#include "features/reports/domain/report_data.h"
#include "features/reports/presentation/controller/reports_controller.h"
#include "features/reports/presentation/screens/reports_screen.h"
#include "features/reports/presentation/widgets/report_chart_views.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);

// An event every 50 s on one of six sockets of two strips, with a silence now and then.
QList<SocketEvent> benchEvents(int count) {
  QList<SocketEvent> events;
  events.reserve(count);
  qint64 t = 0;
  for (int i = 0; i < count; ++i) {
    t += (i % 4000 == 0) ? 3600 : 50;
    events.append(SocketEvent::fromMap(QJsonObject{{"createdDate", kStart.addSecs(t).toString(Qt::ISODateWithMs)},
                                                   {"status", i % 2 == 0},
                                                   {"deviceId", i % 3 == 0 ? "s2" : "s1"},
                                                   {"socketId", QString::number(i % 3 + 1)}}));
  }
  // Newest first, as the server sends them.
  std::reverse(events.begin(), events.end());
  return events;
}

QList<EnergyLog> benchReadings(int count) {
  QList<EnergyLog> readings;
  readings.reserve(count);
  for (int i = 0; i < count; ++i) {
    EnergyLog e;
    e.deviceId = QStringLiteral("s1");
    e.socketId = QString::number(i % 3 + 1);
    e.usage = 20 + 15 * std::sin(i / 900.0) + (i % 7) * 0.1;
    e.timeMs = kStart.toMSecsSinceEpoch() + qint64(i) * 30000;
    readings.append(e);
  }
  return readings;
}

void BM_FilterAndGaps(benchmark::State& state) {
  const QList<SocketEvent> events = benchEvents(int(state.range(0)));
  const QList<EnergyLog> energy = benchReadings(20000);
  const qint64 from = kStart.toMSecsSinceEpoch();
  const qint64 to = kStart.addDays(60).toMSecsSinceEpoch();
  for (auto _ : state) {
    const QList<const SocketEvent*> filtered = ReportData::filterSocketLogs(events, from, to, QStringLiteral("s1:"));
    benchmark::DoNotOptimize(ReportData::gapsUsingUsage(filtered, energy, from, to, QStringLiteral("s1:")));
  }
}
BENCHMARK(BM_FilterAndGaps)->Arg(50000)->Unit(benchmark::kMillisecond);

// A frame of the chart as the page shows it: what it laid out is drawn.
void BM_SeriesChartPaint(benchmark::State& state) {
  UsageSeriesChart chart;
  chart.resize(1280, 280);
  chart.setReadings(std::make_shared<const QList<EnergyLog>>(benchReadings(int(state.range(0)))), true);
  QImage frame(1280, 280, QImage::Format_ARGB32_Premultiplied);
  chart.render(&frame);
  for (auto _ : state) {
    chart.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_SeriesChartPaint)->Arg(100000)->Unit(benchmark::kMillisecond);

// The chart laid out anew, as for new readings or a new size, and painted.
void BM_SeriesChartLayoutAndPaint(benchmark::State& state) {
  const QList<EnergyLog> readings = benchReadings(int(state.range(0)));
  const ReportCharts::TextStyle style = ReportCharts::TextStyle::standard();
  QImage frame(1280, 280, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    frame.fill(Qt::white);
    QPainter p(&frame);
    ReportCharts::paint(p, ReportCharts::series(readings, true, QSizeF(frame.size()), style), style.font);
  }
}
BENCHMARK(BM_SeriesChartLayoutAndPaint)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LogsTabSwitch(benchmark::State& state) {
  ReportsController controller;
  ReportLists lists;
  lists.socketLogs = benchEvents(int(state.range(0)));
  lists.energyLogs = benchReadings(2000);
  controller.setRange(kStart.toLocalTime(), kStart.addDays(60).toLocalTime());
  controller.applyLoaded(std::move(lists));
  ReportsScreen screen(&controller);
  screen.resize(1280, 900);
  QImage frame(1280, 900, QImage::Format_ARGB32_Premultiplied);
  screen.render(&frame);
  for (auto _ : state) {
    controller.setTab(1);
    screen.render(&frame);
    state.PauseTiming();
    controller.setTab(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LogsTabSwitch)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
