// A catalogue load over 300 cached Hub entries and 300 user models (half of
// them overlapping the cache by url, a third offered on other platforms
// only): read, merged and filtered, within 30 ms. And the model picker's
// first paint over 300 models of a task: sorted, laid out and painted at
// 1280 x 720, within 150 ms.

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/hf_collection_discovery.h"
#include "features/local_ai/data/model_catalog_repo.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

localai::ModelEntry benchEntry(int i, const QString& prefix) {
  localai::ModelEntry e;
  e.id = prefix + QString::number(i);
  e.name = QStringLiteral("gemma-3-%1b-it").arg(i);
  e.publisher = QStringLiteral("litert-community");
  e.description = QStringLiteral("A model of the benchmark, number %1.").arg(i);
  e.tasks = {ModelTask::chat, ModelTask::promptLab};
  e.url = QStringLiteral("https://huggingface.co/litert-community/m%1/resolve/main/m.task").arg(i);
  e.sizeMb = 500 + i;
  e.platforms = i % 3 == 0 ? QStringList{QStringLiteral("android")}
                           : QStringList{QStringLiteral("linux"), QStringLiteral("macos"), QStringLiteral("windows")};
  e.licenseName = QStringLiteral("See model page");
  e.source = localai::CatalogSource::remote;
  return e;
}

void BM_CatalogLoad300(benchmark::State& state) {
  OrderedJson cache = OrderedJson::array();
  for (int i = 0; i < 300; ++i) cache.push_back(benchEntry(i, QStringLiteral("hf-")).toJson());
  Preferences::instance().setString(localai::HfCollectionDiscovery::cacheKey,
                                    QString::fromUtf8(OrderedJsonIo::toBytes(cache)));
  Preferences::instance().setInt(localai::HfCollectionDiscovery::cacheTimeKey, Clock::instance().nowMsSinceEpoch());
  localai::ModelCatalogConfig config;
  config.platform = QStringLiteral("linux");
  for (int i = 0; i < 300; ++i) config.userModels.append(benchEntry(i * 2, QStringLiteral("user-")).toJson());
  qsizetype count = 0;
  for (auto _ : state) {
    QEventLoop events;
    bool done = false;
    fireAndForget([](localai::ModelCatalogConfig config, qsizetype* count, bool* done, QEventLoop* events) -> QCoro::Task<> {
      const localai::ModelCatalogRepo repo(config);
      const QList<localai::ModelEntry> entries = co_await repo.load();
      *count = entries.size();
      *done = true;
      events->quit();
    }(config, &count, &done, &events), QStringLiteral("bench"));
    if (!done) events.exec();
  }
  state.counters["entries"] = double(count);
}
BENCHMARK(BM_CatalogLoad300)->Unit(benchmark::kMillisecond);

void BM_PickerFirstPaint300(benchmark::State& state) {
  static const char* const publishers[] = {"google", "litert-community", "Qwen", "meta", "DeepSeek", "halvix"};
  OrderedJson models = OrderedJson::array();
  for (int i = 0; i < 300; ++i) {
    localai::ModelEntry e = benchEntry(i, QStringLiteral("pick-"));
    e.publisher = QString::fromLatin1(publishers[i % 6]);
    e.name = QStringLiteral("Model %1 %2b").arg(i % 4 + 1).arg(i % 9 + 1);
    e.platforms = {QStringLiteral("linux")};
    e.gated = i % 5 == 0;
    e.licenseUrl = QStringLiteral("https://licence.example/m%1").arg(i);
    models.push_back(e.toJson());
  }
  Preferences::instance().setString(QStringLiteral("local_ai_user_models_v1"),
                                    QString::fromUtf8(OrderedJsonIo::toBytes(models)));
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  qsizetype rows = 0;
  // The sheet made, shown and painted to its first frame.
  const auto firstFrame = [&] {
    auto sheet = std::make_unique<localai::ModelPickerSheet>(ModelTask::chat, QList<ModelTask>(), QStringLiteral("chat"),
                                                             std::nullopt, nullptr, 0);
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->resize(1280, 720);
    sheet->show();
    // The first frame: what is laid out by then is painted; rows further
    // down the list follow on later turns of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&target);
    sheet->render(&painter);
    painter.end();
    rows = sheet->shownIds().size();
    return sheet;
  };
  // The program has its fonts loaded and its first pages drawn long before the picker opens.
  firstFrame().reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (auto _ : state) {
    std::unique_ptr<localai::ModelPickerSheet> sheet = firstFrame();
    state.PauseTiming();
    sheet.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PickerFirstPaint300)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    QTemporaryDir dir;
    auto root = std::make_unique<AppRoot>();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
