// A chatty camera AI runner: 10,000 lines of output arriving in 64 kB
// pieces, cut into lines, masked and kept in the 500-line log, as the
// runner service does on the UI thread. It has to stay far below a frame's
// worth of time per piece so the screens never stall.

#include "core/services/cameras/runner_output.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

QStringList chattyPieces() {
  // What a detector loop prints: a line per analysed frame with its time,
  // and now and then a debug line that names a credential.
  QString output;
  for (int i = 0; i < 10000; ++i) {
    if (i % 50 == 0) {
      output += QStringLiteral("debug: reconnecting with token=abc%1 to the stream\n").arg(i);
      continue;
    }
    output += QStringLiteral("05:%1:%2 camera cam-%3: frame %4 analysed, 2 objects, score 0.87\r\n")
                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(i % 60, 2, 10, QLatin1Char('0'))
                  .arg(i % 8)
                  .arg(i);
  }
  QStringList pieces;
  constexpr qsizetype kPiece = 64 * 1024;
  for (qsizetype at = 0; at < output.size(); at += kPiece) pieces << output.mid(at, kPiece);
  return pieces;
}

void BM_RunnerLogChatty(benchmark::State& state) {
  const QStringList pieces = chattyPieces();
  const QStringList secrets{QStringLiteral("sub-4f1c9e27d0b8"), QStringLiteral("access-7a2b5c9d")};
  for (auto _ : state) {
    RunnerLineSplitter splitter;
    QStringList log;
    for (const QString& piece : pieces) {
      QStringList lines = splitter.feed(piece);
      for (QString& line : lines) line = maskRunnerLine(line, secrets);
      log = RunnerLog::appended(log, lines);
    }
    benchmark::DoNotOptimize(log);
  }
  state.counters["lines"] = 10000;
}

}  // namespace

BENCHMARK(BM_RunnerLogChatty)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
