// The main of most benchmark programs: the application (on the offscreen
// platform unless one is named), the features' ports and, unless the
// program makes its own, an app root that outlives every run. The build
// compiles it once for each of its three forms (bench/common/CMakeLists.txt).

#include "core/runtime/service_owner.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <optional>

int main(int argc, char** argv) {
#if HALVIX_BENCH_WIDGETS
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  FeaturePorts::provide();
  std::optional<AppRoot> root;
  if (HALVIX_BENCH_ROOT) root.emplace();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
