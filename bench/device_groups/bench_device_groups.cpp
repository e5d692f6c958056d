// The device health page at 1280 × 720 in the tidal design, offscreen: a
// report of 500 devices in 50 locations applied, laid out and painted. It
// should be on screen within the page's first paint.

#include "core/config/build_settings.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/service_owner.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <memory>

namespace {

// `devices` spread over `locations`, every fifth offline with issues and a
// recommendation, as a large site reports them.
QList<QJsonObject> report(int devices, int locations) {
  QList<QJsonObject> groups;
  const int perLocation = devices / locations;
  for (int l = 0; l < locations; ++l) {
    QJsonArray list;
    int offline = 0;
    for (int d = 0; d < perLocation; ++d) {
      const bool down = d % 5 == 0;
      offline += down;
      QJsonObject device{{"hwId", QStringLiteral("hw-%1-%2").arg(l).arg(d)},
                         {"deviceName", QStringLiteral("Device %1 of floor %2").arg(d + 1).arg(l + 1)},
                         {"deviceType", d % 2 ? "Extension" : "Temperature"},
                         {"online", !down},
                         {"severity", down ? "error" : (d % 3 == 0 ? "warning" : "ok")},
                         {"autoHealEnabled", d % 2 == 0}};
      if (down) {
        device.insert("issues", QJsonArray{"No heartbeat for 3 hours", "Weak signal"});
        device.insert("recommendation", "Move the router closer.");
      }
      list.append(device);
    }
    groups.append(QJsonObject{{"location", QStringLiteral("Floor %1").arg(l + 1)},
                              {"online", perLocation - offline},
                              {"offline", offline},
                              {"total", perLocation},
                              {"devices", list}});
  }
  return groups;
}

void BM_DiagnosticsApply(benchmark::State& state) {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  auto screen = std::make_unique<DeviceDiagnosticsScreen>();
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  // The page asks for its report when shown; signed out, the answer is a
  // failure that must land before the bench hands its own report over.
  QElapsedTimer waited;
  waited.start();
  while (screen->controller()->isLoading() && waited.elapsed() < 10000) QCoreApplication::processEvents();
  if (screen->controller()->isLoading()) {
    state.SkipWithError("the page's own load did not end");
    return;
  }
  const QList<QJsonObject> data = report(static_cast<int>(state.range(0)), 50);
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // From the all-clear view each time, so the list is made anew as on the page's first answer.
    state.PauseTiming();
    screen->controller()->apply({});
    QCoreApplication::processEvents();
    state.ResumeTiming();
    screen->controller()->apply(data);
    QCoreApplication::processEvents();  // the queued rebuild and its layout
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DiagnosticsApply)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  // Nothing leaves the machine: the page's own request goes to a closed port.
  BuildSettings::instance().setOverrides({{"apiBaseUrl", "https://127.0.0.1:9"}});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
