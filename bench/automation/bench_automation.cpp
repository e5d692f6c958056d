// The socket schedule page at 1280 × 720 in the tidal design, offscreen: a
// 140-slot answer read, flattened and laid out on the simple tab (it should
// show in the frame after its answer), and one slot's box toggled on the
// advanced tab with seven cards of 20 slots, laid out and painted again
// (half a frame).

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/service_owner.h"
#include "features/devices/presentation/controller/device_actions_controller.h"
#include "features/devices/presentation/screens/device_actions_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <memory>

namespace {

// `perDay` slots on each of the seven days, at times that differ by day so
// that every slot is a row of its own.
QByteArray answer(int perDay) {
  QJsonObject week;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int d = 0; d < 7; ++d) {
    QJsonArray list;
    for (int i = 0; i < perDay; ++i)
      list.append(QJsonObject{{"id", QStringLiteral("[#%1]").arg(d * 100 + i, 5, 16, QLatin1Char('0'))},
                               {"time", QStringLiteral("%1:%2").arg(i, 2, 10, QLatin1Char('0')).arg(d * 5, 2, 10, QLatin1Char('0'))},
                               {"action", i % 2 ? "off" : "on"},
                               {"enabled", (i + d) % 3 != 0}});
    week.insert(days[d], list);
  }
  return QJsonDocument(QJsonObject{{"success", true},
                                   {"data", QJsonObject{{"schedule", week}, {"enabled", true}}}})
      .toJson(QJsonDocument::Compact);
}

std::unique_ptr<DeviceActionsScreen> makeScreen() {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  // No ids: nothing is loaded, the bench hands the answer over itself.
  auto screen = std::make_unique<DeviceActionsScreen>(QVariantMap{{"socketName", "Lamp"}, {"socketIcon", "icon_default_lamp"}});
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  QCoreApplication::processEvents();
  return screen;
}

QJsonObject dataOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object().value("data").toObject(); }

void BM_SchedulePlanApply(benchmark::State& state) {
  auto screen = makeScreen();
  const QByteArray body = answer(static_cast<int>(state.range(0)) / 7);
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    screen->controller()->applyBackend(dataOf(body), false);
    QCoreApplication::processEvents();  // the queued layout of the new plan
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_SchedulePlanApply)->Arg(140)->Unit(benchmark::kMillisecond);

void BM_ScheduleToggleRepaint(benchmark::State& state) {
  auto screen = makeScreen();
  screen->setTab(DeviceActionsScreen::Tab::advanced);
  screen->controller()->applyBackend(dataOf(answer(20)), false);
  QCoreApplication::processEvents();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  screen->render(&target);
  const quint64 row = screen->controller()->day("Wed").at(3).row;
  bool on = false;
  for (auto _ : state) {
    OrderedJson change = OrderedJson::object();
    change["enabled"] = on;
    on = !on;
    screen->controller()->updateSlot("Wed", row, change);
    QCoreApplication::processEvents();
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_ScheduleToggleRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
