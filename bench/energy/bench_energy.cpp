// The energy page's work per network answer and per rebuild: a day of
// readings for 20 sockets at one a minute parsed, integrated and turned into
// the three views; and the views alone over integrated analytics.

#include "features/energy/data/energy_repository.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

QByteArray dayAnswer(int rows) {
  const QDateTime start = QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
  constexpr int sockets = 20;
  QJsonArray value;
  for (int i = 0; i < rows; ++i) {
    const int socket = i % sockets;
    const int minute = i / sockets;
    value.append(QJsonObject{{"dateTime", start.addSecs(minute * 60).toString(Qt::ISODateWithMs)},
                             {"power", (socket * 13 + minute * 7) % 240 * 0.75},
                             {"deviceId", QStringLiteral("strip-%1").arg(socket / 4)},
                             {"socketId", QStringLiteral("s%1").arg(socket % 4)}});
  }
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"value", value}}}}).toJson(QJsonDocument::Compact);
}

void buildViews(const EnergyAnalytics& a) {
  benchmark::DoNotOptimize(a.livePower());
  benchmark::DoNotOptimize(a.socketBars());
  benchmark::DoNotOptimize(a.donutByDevice());
}

void BM_EnergyLoad(benchmark::State& state) {
  const QByteArray body = dayAnswer(int(state.range(0)));
  for (auto _ : state) {
    const QJsonArray rows = QJsonDocument::fromJson(body).object().value("data").toObject().value("value").toArray();
    const EnergyAnalytics analytics(EnergyRepository::readingsFrom(rows));
    buildViews(analytics);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnergyLoad)->Arg(28800)->Unit(benchmark::kMillisecond);

void BM_EnergyViews(benchmark::State& state) {
  const QByteArray body = dayAnswer(28800);
  const QJsonArray rows = QJsonDocument::fromJson(body).object().value("data").toObject().value("value").toArray();
  const EnergyAnalytics analytics(EnergyRepository::readingsFrom(rows));
  buildViews(analytics);  // integrated once, as the first build does
  for (auto _ : state) buildViews(analytics);
}
BENCHMARK(BM_EnergyViews)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
