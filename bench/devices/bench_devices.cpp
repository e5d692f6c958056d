// The device list at 1280 × 720 in the tidal design, painted offscreen:
// one frame of strips with four sockets each, scrolled to the middle, for
// 20 and for 200 strips (only the visible rows should cost), and a 200-strip
// answer parsed, applied and laid out.

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/service_owner.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "features/devices/presentation/screens/devices_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>

#include <memory>

namespace {

// Measures the device list from JSON answer to painted frame, without a window on screen. answer
// makes the body, parse unpacks its records, and the controller of the screen from makeScreen
// takes them through applyRecords. The frame benchmark does all of that beforehand and times only
// the painting; the apply benchmark times parsing, applying and layout, and paints nothing itself.
// Each benchmark keeps one screen for all its passes.
QByteArray answer(int strips) {
  QJsonArray list;
  for (int i = 0; i < strips; ++i) {
    QJsonArray sockets;
    // Sockets alternate within a strip, and the pattern flips on the next: strip 0 has them off,
    // on, off, on, strip 1 the other way round.
    for (int s = 1; s <= 4; ++s)
      sockets.append(QJsonObject{{"id", QString::number(s)}, {"name", QStringLiteral("Socket %1").arg(s)},
                                 {"status", (i + s) % 2 == 0}, {"icon", "icon_default_lamp"}});
    // Three cases take turns: strip 0 is not alive, strip 1 is alive with a local address, strip 2
    // is alive without one. The last part of the address stays between 2 and 251.
    list.append(QJsonObject{{"deviceId", QStringLiteral("strip-%1").arg(i)},
                            {"deviceName", QStringLiteral("Power strip %1").arg(i + 1)},
                            {"isAlive", i % 3 != 0},
                            {"localIP", i % 3 == 1 ? QStringLiteral("192.168.1.%1").arg(i % 250 + 2) : QString()},
                            {"sockets", sockets}});
  }
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", list}}}})
      .toJson(QJsonDocument::Compact);
}

QList<QJsonObject> parse(const QByteArray& body) {
  QList<QJsonObject> records;
  // A missing key or a body that is not JSON gives an empty list here, not an error.
  const QJsonArray list = QJsonDocument::fromJson(body).object().value("data").toObject().value("extensions").toArray();
  records.reserve(list.size());
  for (const QJsonValue& v : list) records.append(v.toObject());
  return records;
}

std::unique_ptr<DevicesScreen> makeScreen() {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  auto screen = std::make_unique<DevicesScreen>(nullptr, false);
  // Must be set before show(), which then polishes and lays out the widget without opening a
  // visible window.
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  QCoreApplication::processEvents();
  return screen;
}

void BM_DeviceListFrame(benchmark::State& state) {
  auto screen = makeScreen();
  screen->controller().applyRecords(parse(answer(static_cast<int>(state.range(0)))));
  // Lets posted layout work run before the scroll bar's range is read; the middle of an outdated
  // range would be the wrong place.
  QCoreApplication::processEvents();
  QScrollBar* bar = screen->listView()->verticalScrollBar();
  bar->setValue((bar->minimum() + bar->maximum()) / 2);
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  screen->render(&target);  // warm the caches once
  for (auto _ : state) {
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DeviceListFrame)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DeviceListApply(benchmark::State& state) {
  auto screen = makeScreen();
  const QByteArray body = answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    screen->controller().applyRecords(parse(body));
    // Lays the items out at once. Left to the event loop, which does not run in here, a delayed
    // layout would escape the timing.
    screen->listView()->doItemsLayout();
    benchmark::DoNotOptimize(screen->listView()->verticalScrollBar()->maximum());
  }
}
BENCHMARK(BM_DeviceListApply)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
