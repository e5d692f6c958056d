// Process start to first shown frame, with an empty profile each time: the
// program, and beside it a bare Qt 6 window as the yardstick. The run ends
// with the ratio of the two medians; pin it to one core (taskset -c 2) for a
// figure that does not depend on the machine's other work.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Wall time of every start, per program, for the ratio at the end.
std::map<QString, std::vector<qint64>>& startTimes() {
  static std::map<QString, std::vector<qint64>> times;
  return times;
}

double medianMs(std::vector<qint64> ns) {
  if (ns.empty()) return 0;
  std::sort(ns.begin(), ns.end());
  const size_t n = ns.size();
  return (n % 2 ? double(ns[n / 2]) : (ns[n / 2 - 1] + ns[n / 2]) / 2.0) / 1e6;
}

void startToFirstFrame(benchmark::State& state, const QString& name, const QString& program) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HALVIX_EXIT_AFTER_FIRST_FRAME", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    state.ResumeTiming();
    QElapsedTimer took;
    took.start();
    p.start(program, {});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
      state.SkipWithError("the program did not reach its first frame");
      break;
    }
    startTimes()[name].push_back(took.nsecsElapsed());
  }
}

void BM_StartToFirstFrame_Halvix(benchmark::State& state) {
  startToFirstFrame(state, QStringLiteral("halvix"), QDir(QStringLiteral(HALVIX_BIN_DIR)).filePath("halvix"));
}

void BM_StartToFirstFrame_BareQtWindow(benchmark::State& state) {
  startToFirstFrame(state, QStringLiteral("bare"), QStringLiteral(HALVIX_BARE_WINDOW));
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StartToFirstFrame_Halvix)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double bare = medianMs(startTimes()[QStringLiteral("bare")]);
  const double halvix = medianMs(startTimes()[QStringLiteral("halvix")]);
  if (bare > 0 && halvix > 0)
    std::printf("first frame, medians: halvix %.1f ms, bare Qt window %.1f ms, ratio %.2fx\n", halvix, bare, halvix / bare);
  return 0;
}
