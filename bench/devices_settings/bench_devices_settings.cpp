// The configuration page offscreen at 1280 × 720: a whole load from answers
// held in memory (every family parsed from its JSON, merged, de-duplicated)
// with its 300 rows built and laid out, to be read against a first paint's
// 200 ms; and one ping pass's outcomes for 300 devices applied to the
// results and the rows, against a 16 ms frame.

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/service_owner.h"
#include "features/settings/presentation/controller/configuration_controller.h"
#include "features/settings/presentation/screens/configuration_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QScrollArea>

#include <memory>

namespace {

// One family's answer as the backend would send it: `count` records.
QByteArray familyAnswer(const QString& key, const QString& prefix, int count, int offset) {
  QJsonArray list;
  for (int i = 0; i < count; ++i)
    list.append(QJsonObject{{"id", QStringLiteral("%1-%2").arg(prefix).arg(offset + i)},
                            {"deviceId", QStringLiteral("%1-%2").arg(prefix).arg(offset + i)},
                            {"deviceName", QStringLiteral("Device %1").arg(offset + i)},
                            {"isActive", i % 3 != 0},
                            {"localIP", QStringLiteral("192.168.1.%1").arg((offset + i) % 250 + 2)}});
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{key, list}}}}).toJson(QJsonDocument::Compact);
}

// A kind's answer: four devices of its own and one hub that is listed already.
QByteArray kindAnswer(SensorKind kind, int index) {
  QJsonArray list = QJsonDocument::fromJson(familyAnswer("x", SensorKindX::controller(kind), 4, 0))
                        .object().value("data").toObject().value("x").toArray();
  list.append(QJsonObject{{"id", QStringLiteral("hub-%1").arg(index % 20)}, {"isActive", true}});
  return QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{SensorKindX::listKey(kind), list}}}})
      .toJson(QJsonDocument::Compact);
}

QList<QJsonObject> parsed(const QByteArray& answer, const QString& key) {
  QList<QJsonObject> out;
  const QJsonObject data = QJsonDocument::fromJson(answer).object().value("data").toObject();
  for (const QJsonValue& v : data.value(key).toArray()) out.append(v.toObject());
  return out;
}

// 300 rows: 40 active strips of 60, 20 hubs, 80 detectors and covers, 100
// devices of the kinds (each kind repeating a hub, which the merge drops),
// 20 voice hubs and 40 cameras.
struct Answers {
  QByteArray strips = familyAnswer("extensions", "strip", 60, 0);
  QByteArray hubs = familyAnswer("hubs", "hub", 20, 0);
  QList<QByteArray> detectors;
  QList<QByteArray> kinds;
  QByteArray voiceHubs = familyAnswer("voiceHubs", "vh", 20, 0);
  QByteArray cameras = familyAnswer("cameras", "cam", 40, 0);
  Answers() {
    for (const auto& f : ConfigurationDevices::detectorFamilies())
      detectors.append(familyAnswer(f.listKey, f.restType, 10, 0));
    int i = 0;
    for (SensorKind k : ConfigurationDevices::sensorKinds()) kinds.append(kindAnswer(k, i++));
  }
};

ConfigFamilies familiesFrom(const Answers& a) {
  ConfigFamilies f;
  f.strips = parsed(a.strips, "extensions");
  f.hubs = parsed(a.hubs, "hubs");
  int i = 0;
  for (const auto& family : ConfigurationDevices::detectorFamilies())
    f.detectors.append(parsed(a.detectors[i++], family.listKey));
  i = 0;
  for (SensorKind k : ConfigurationDevices::sensorKinds()) f.kinds.append(parsed(a.kinds[i++], SensorKindX::listKey(k)));
  f.voiceHubs = parsed(a.voiceHubs, "voiceHubs");
  f.cameras = parsed(a.cameras, "cameras");
  return f;
}

void useTidalLook() {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  HalvixMotion::setReduced(true);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::dark);
}

std::unique_ptr<ConfigurationScreen> makeScreen(const Answers& answers) {
  ConfigurationPorts ports;
  ports.online = [] { return true; };
  ports.fetch = [&answers](QString) -> QCoro::Task<ConfigFamilies> { co_return familiesFrom(answers); };
  auto screen = std::make_unique<ConfigurationScreen>(std::move(ports), false);
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  return screen;
}

// The load through to the first paint of the page's visible part.
void loadAndLayOut(ConfigurationScreen& screen) {
  static QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QCoro::Task<> load = screen.controller()->load();
  while (screen.controller()->isLoading()) QCoreApplication::processEvents();
  auto* list = screen.findChild<QScrollArea*>("configuration-list");
  if (list && list->widget() && list->widget()->layout()) list->widget()->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  screen.render(&target);
}

void BM_ConfigurationLoad(benchmark::State& state) {
  useTidalLook();
  const Answers answers;
  auto screen = makeScreen(answers);
  loadAndLayOut(*screen);
  state.counters["rows"] = double(screen->controller()->devices().size());
  for (auto _ : state) {
    loadAndLayOut(*screen);
    benchmark::DoNotOptimize(screen->controller()->devices().size());
  }
}
BENCHMARK(BM_ConfigurationLoad)->Unit(benchmark::kMillisecond);

void BM_PingPassBookkeeping(benchmark::State& state) {
  useTidalLook();
  const Answers answers;
  auto screen = makeScreen(answers);
  loadAndLayOut(*screen);
  QList<std::pair<QString, bool>> outcomes;
  for (const ConfigDevice& d : screen->controller()->devices()) outcomes.append({d.id, d.isActive});
  state.counters["devices"] = double(outcomes.size());
  bool flip = false;
  for (auto _ : state) {
    // Every other pass turns each outcome round, so the marks change each time.
    for (auto& o : outcomes) o.second = !o.second;
    flip = !flip;
    QHash<QString, bool> results = screen->controller()->pingResults();
    ConfigurationController::applyPingResults(results, outcomes);
    screen->applyPingResults(results);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(results.size());
  }
  benchmark::DoNotOptimize(flip);
}
BENCHMARK(BM_PingPassBookkeeping)->Unit(benchmark::kMillisecond);

}  // namespace
