// Process start to first shown frame, with an empty profile each time: the
// program, and beside it a bare Qt 6 window as the yardstick.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void startToFirstFrame(benchmark::State& state, const QString& program) {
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
    p.start(program, {});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
      state.SkipWithError("the program did not reach its first frame");
      break;
    }
  }
}

void BM_StartToFirstFrame_Halvix(benchmark::State& state) {
  startToFirstFrame(state, QDir(QStringLiteral(HALVIX_BIN_DIR)).filePath("halvix"));
}

void BM_StartToFirstFrame_BareQtWindow(benchmark::State& state) {
  startToFirstFrame(state, QStringLiteral(HALVIX_BARE_WINDOW));
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StartToFirstFrame_Halvix)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
