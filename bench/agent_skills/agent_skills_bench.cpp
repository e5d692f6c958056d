// The calculator on the longest expression it accepts, and a large place
// outline read and thinned to its marker size.

#include "core/local_ai/use_cases/agent_skills/expression_parser.h"
#include "core/local_ai/use_cases/agent_skills/web_tools.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QtGlobal>

namespace {

void BM_Calc4096(benchmark::State& state) {
  // The start has 9 characters and each added group 10, which is the 10 in the loop's test. Spaces
  // fill the rest to the exact limit: for a limit of 4,096, 408 groups reach 4,089 and 7 spaces
  // follow.
  QString text = QStringLiteral("(1.5*2-3)");
  while (text.size() + 10 <= agentskills::kMaxExpressionLength) text += QStringLiteral("+(7%3*2.5)");
  while (text.size() < agentskills::kMaxExpressionLength) text += QStringLiteral(" ");
  for (auto _ : state) benchmark::DoNotOptimize(agentskills::evaluateExpression(text));
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Calc4096)->Unit(benchmark::kMicrosecond);

void BM_Outline10000(benchmark::State& state) {
  QStringList ring;
  // The points run along a diagonal in steps of 0.00001 degrees, longitude first: point 1 is
  // [-0.099990,51.500010]. Six decimals keep neighbours distinct.
  for (int i = 0; i < 10000; ++i) ring.append(QStringLiteral("[%1,%2]").arg(-0.1 + i * 1e-5, 0, 'f', 6).arg(51.5 + i * 1e-5, 0, 'f', 6));
  const QByteArray body = (QStringLiteral(R"([{"lat":"51.5","lon":"-0.1","display_name":"Park","boundingbox":["51.4","51.6","-0.2","0.0"],)"
                                          R"("geojson":{"type":"Polygon","coordinates":[[)") +
                           ring.join(u',') + QStringLiteral("]]}}]"))
                              .toUtf8();
  // Reading the answer and encoding the marker are timed together; building the text is not.
  for (auto _ : state) {
    const std::optional<agentskills::GeoResult> result = agentskills::parsePlaceSearchAnswer(body, QStringLiteral("Park"));
    benchmark::DoNotOptimize(agentskills::encodeMapMarker(*result, QStringLiteral("Park")));
  }
}
BENCHMARK(BM_Outline10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The geocoder's debug lines would be timed too.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Removes the benchmark library's own flags from the arguments before the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
