// The home screen at 1280 × 720 in the tidal design, painted offscreen: the
// top of the page (greeting to charts); a frame inside a grid of 20, 200 and
// 2,000 tiles, and the 2,000-tile frame against the 20-tile one in the same
// run (the grid costs what the screen shows, so the ratio stays near 1); a
// device list of 2,000 tiles applied and laid out; a frame of a scroll
// through them; and the cost of 100 mixed
// device messages on a 200-device home, the screen's update after them
// included. Compare with BM_GlassGridSteadyFrame of bench_design_system; run
// it on one core (taskset -c N) and read the wall column.

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/service_owner.h"
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <memory>

namespace {

struct Home {
  std::unique_ptr<DashboardScreenState> state;
  std::unique_ptr<DashboardScreen> screen;
  QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};
};

// `tiles` socket tiles on strips of four, with a few temperature sensors;
// `round` turns sockets on and off, so two rounds differ in every tile.
DashboardCacheEntry homeEntry(int tiles, int round = 0) {
  DashboardCacheEntry entry;
  for (int d = 0; d * 4 < tiles; ++d) {
    ExtensionModel strip;
    strip.deviceId = QStringLiteral("strip-%1").arg(d);
    strip.deviceName = QStringLiteral("Power strip %1").arg(d + 1);
    strip.isAlive = d % 5 != 0;
    for (int s = 0; s < 4 && d * 4 + s < tiles; ++s) {
      SocketModel socket;
      socket.socketId = QString::number(s + 1);
      socket.name = QStringLiteral("Socket %1").arg(s + 1);
      socket.status = (d + s + round) % 2 == 0;
      socket.icon = QStringLiteral("lamp-table");
      strip.sockets.append(socket);
    }
    entry.extensions.append(strip);
  }
  for (int t = 0; t < 4; ++t) entry.temps.insert(QStringLiteral("temp-%1").arg(t), TempReading{20.0 + t, 45.0, {}, true});
  entry.userName = QStringLiteral("Ada Lovelace");
  return entry;
}

std::unique_ptr<Home> makeHome(int tiles) {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::dark);
  auto home = std::make_unique<Home>();
  home->state = std::make_unique<DashboardScreenState>();
  home->state->applyCached(homeEntry(tiles));
  home->screen = std::make_unique<DashboardScreen>(home->state.get());
  home->screen->setAttribute(Qt::WA_DontShowOnScreen);
  home->screen->resize(1280, 720);
  home->screen->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  home->screen->render(&home->target);
  return home;
}

void renderFrames(benchmark::State& state, Home& home) {
  for (auto _ : state) {
    home.screen->render(&home.target);
    benchmark::DoNotOptimize(home.target.constBits());
  }
}

void BM_DashboardTopFrame(benchmark::State& state) {
  auto home = makeHome(200);
  renderFrames(state, *home);
}
BENCHMARK(BM_DashboardTopFrame)->Unit(benchmark::kMillisecond);

void scrollToMiddle(Home& home) {
  auto* list = home.screen->findChild<QScrollArea*>(QStringLiteral("dashboard-list"));
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  QCoreApplication::processEvents();
}

void BM_DashboardGridFrame(benchmark::State& state) {
  auto home = makeHome(static_cast<int>(state.range(0)));
  scrollToMiddle(*home);
  renderFrames(state, *home);
}
BENCHMARK(BM_DashboardGridFrame)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Frames of the two grids in turn: each one's mean and their ratio.
void BM_DashboardGridFrameRatio(benchmark::State& state) {
  auto small = makeHome(20);
  auto large = makeHome(2000);
  scrollToMiddle(*small);
  scrollToMiddle(*large);
  using Clock = std::chrono::steady_clock;
  Clock::duration smallTime{}, largeTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    small->screen->render(&small->target);
    const auto t1 = Clock::now();
    large->screen->render(&large->target);
    const auto t2 = Clock::now();
    smallTime += t1 - t0;
    largeTime += t2 - t1;
    benchmark::DoNotOptimize(small->target.constBits());
    benchmark::DoNotOptimize(large->target.constBits());
  }
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
  };
  state.counters["ms_20"] = ms(smallTime);
  state.counters["ms_2000"] = ms(largeTime);
  state.counters["ratio"] = ms(largeTime) / ms(smallTime);
}
BENCHMARK(BM_DashboardGridFrameRatio)->Unit(benchmark::kMillisecond);

// A frame of a scroll through the 2,000-tile grid: the list moved by a
// wheel step (back and forth) and the screen painted, glass backdrops taken
// again where the tiles moved.
void BM_DashboardScrollFrame(benchmark::State& state) {
  auto home = makeHome(2000);
  scrollToMiddle(*home);
  QScrollBar* bar = home->screen->findChild<QScrollArea*>(QStringLiteral("dashboard-list"))->verticalScrollBar();
  const int middle = bar->value();
  int step = 0;
  for (auto _ : state) {
    bar->setValue(middle + (step++ % 2 == 0 ? 40 : 0));
    home->screen->render(&home->target);
    benchmark::DoNotOptimize(home->target.constBits());
  }
}
BENCHMARK(BM_DashboardScrollFrame)->Unit(benchmark::kMillisecond);

// A device list answer of `tiles` sockets applied to the shown home, up to
// the screen laid out again; every socket has turned since the last one.
void BM_DashboardApply(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  auto home = makeHome(tiles);
  const DashboardCacheEntry rounds[2] = {homeEntry(tiles, 1), homeEntry(tiles, 0)};
  int round = 0;
  for (auto _ : state) {
    home->state->applyCached(rounds[round++ % 2]);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_DashboardApply)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DashboardMessages(benchmark::State& state) {
  auto home = makeHome(200);
  const MqttDeviceHandlers h = home->state->handlers();
  const int count = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const QString strip = QStringLiteral("strip-%1").arg((i * 7 + round) % 50);
      switch (i % 4) {
        case 0:
          h.onSocket(strip, QString::number(i % 4 + 1), (i + round) % 2 == 0);
          break;
        case 1:
          h.onAlive(strip, (i + round) % 3 != 0);
          break;
        case 2:
          h.onTemperature(QStringLiteral("temp-%1").arg(i % 4), 20.0 + (i % 10) / 10.0, std::nullopt);
          break;
        default:
          h.onTemperatureAlive(QStringLiteral("temp-%1").arg(i % 4), true);
          break;
      }
    }
    QCoreApplication::processEvents();  // the screen's one update after the burst
    ++round;
  }
}
BENCHMARK(BM_DashboardMessages)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
