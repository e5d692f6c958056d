// Parsing a 100 KB answer envelope, against Qt's JSON reader on the same bytes.

#include "core/shared/services/api/api_response.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Adds devices until the compact text reaches `bytes`, and returns the first body that does. The
// result is at least that long and usually a little over; the loop has no other way out.
QByteArray envelopeOfAbout(qsizetype bytes) {
  QJsonArray devices;
  QByteArray body;
  for (int i = 0;; ++i) {
    devices.append(QJsonObject{{"id", QStringLiteral("device-%1").arg(i)},
                               {"name", QStringLiteral("Living room socket %1").arg(i)},
                               {"isActive", true},
                               {"isAlive", i % 3 != 0},
                               {"localIp", QStringLiteral("192.168.1.%1").arg(i % 250)},
                               {"sockets", QJsonArray{QJsonObject{{"id", i * 2}, {"state", false}},
                                                      QJsonObject{{"id", i * 2 + 1}, {"state", true}}}}});
    // The length is known only after writing the whole document, so it is checked at 1, 17, 33
    // devices and so on, not after each one.
    if (i % 16 == 0) {
      body = QJsonDocument(QJsonObject{{"success", true}, {"message", "ok"}, {"data", devices}})
                 .toJson(QJsonDocument::Compact);
      if (body.size() >= bytes) return body;
    }
  }
}

const QByteArray& payload() {
  // Built on the first call and kept, so both benchmarks parse identical bytes and neither loop
  // pays for making them.
  static const QByteArray body = envelopeOfAbout(100 * 1024);
  return body;
}

void BM_ApiEnvelopeParse(benchmark::State& state) {
  const QByteArray& body = payload();
  for (auto _ : state) {
    ApiResponse r = ApiResponse::fromHttp(200, body, "application/json; charset=utf-8");
    benchmark::DoNotOptimize(r);
  }
  // Widened to 64 bits before multiplying, this total lets the library report bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_ApiEnvelopeParse);

void BM_QJsonDocumentFromJson(benchmark::State& state) {
  const QByteArray& body = payload();
  for (auto _ : state) {
    QJsonDocument doc = QJsonDocument::fromJson(body);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_QJsonDocumentFromJson);

}  // namespace

BENCHMARK_MAIN();
