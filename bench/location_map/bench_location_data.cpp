// The location page's data over a long history: an answer of 100,000
// positions read from its JSON text, and one live position merged into
// 100,000 stored ones. Neither needs an application object, so this file
// shares its program (and its main) with the map's benchmarks.

#include "core/services/location/user_location_repository.h"
#include "features/location/presentation/controller/user_location_map_controller.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QJsonObject benchPosition(int i, const QDateTime& at) {
  return {{"id", QStringLiteral("loc-%1").arg(i)},
          {"userId", "u1"},
          {"latitude", 47.37 + 0.01 * std::sin(i / 500.0)},
          {"longitude", 8.54 + 0.01 * std::cos(i / 700.0)},
          {"accuracyMeters", 5 + i % 9},
          {"altitudeMeters", 410.5},
          {"speedMetersPerSecond", 1.2},
          {"batteryLevelPercent", 100 - i % 100},
          {"reportedAtUtc", at.toString(Qt::ISODateWithMs)},
          {"createdAtUtc", at.addSecs(1).toString(Qt::ISODateWithMs)},
          {"platform", "android"}};
}

// Positions every 30 s up to `end`, as the server answers a range: newest last.
QByteArray benchAnswer(int count, const QDateTime& end) {
  QJsonArray points;
  for (int i = 0; i < count; ++i) points.append(benchPosition(i, end.addSecs(qint64(i - count) * 30)));
  return QJsonDocument(QJsonObject{{"locations", points}, {"count", count}}).toJson(QJsonDocument::Compact);
}

void BM_HistoryParse(benchmark::State& state) {
  const QByteArray answer = benchAnswer(int(state.range(0)), QDateTime::currentDateTimeUtc());
  for (auto _ : state) {
    const QJsonObject data = QJsonDocument::fromJson(answer).object();
    UserLocationHistoryResult result = UserLocationRepository::parseHistory(data);
    benchmark::DoNotOptimize(result.points.data());
  }
}
BENCHMARK(BM_HistoryParse)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LiveMerge(benchmark::State& state) {
  const int count = int(state.range(0));
  UserLocationMapController controller;
  const QDateTime end = controller.rangeEnd().toUTC();
  const QDateTime first = end.addMSecs(-qint64(count) * 500 - 60000);
  UserLocationHistoryResult history;
  // Half a second apart, so the whole history lies in the controller's range.
  for (int i = 0; i < count; ++i)
    history.points.append(UserLocation::fromMap(benchPosition(i, first.addMSecs(qint64(i) * 500))));
  history.count = count;
  controller.applyHistory(std::move(history));
  const QDateTime live = first.addMSecs(qint64(count) * 500);
  int next = count;
  for (auto _ : state) {
    state.PauseTiming();
    const UserLocation point = UserLocation::fromMap(benchPosition(next++, live));
    state.ResumeTiming();
    controller.receive(point);
  }
  state.counters["points"] = double(controller.points().size());
}
BENCHMARK(BM_LiveMerge)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The slow form of a merge: a point that replaces one in the middle of the
// list and moves to its end.
void BM_LiveMergeReplacing(benchmark::State& state) {
  const int count = int(state.range(0));
  UserLocationMapController controller;
  const QDateTime end = controller.rangeEnd().toUTC();
  const QDateTime first = end.addMSecs(-qint64(count) * 500 - 60000);
  UserLocationHistoryResult history;
  for (int i = 0; i < count; ++i)
    history.points.append(UserLocation::fromMap(benchPosition(i, first.addMSecs(qint64(i) * 500))));
  controller.applyHistory(std::move(history));
  const QDateTime live = first.addMSecs(qint64(count) * 500);
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const UserLocation point = UserLocation::fromMap(benchPosition(count / 2 + (next++ % (count / 4)), live));
    state.ResumeTiming();
    controller.receive(point);
  }
}
BENCHMARK(BM_LiveMergeReplacing)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
