// The "Use an AI provider" page's first paint once its answers are in: the
// page built and laid out with 20 hosts, the 5 own-key cards and 60
// on-device models (limit 150 ms); and the folding of 1000 host rows, which
// every 15 s refresh runs (limit 5 ms, so a refresh never costs a frame).

#include "core/runtime/service_owner.h"
#include "features/ai_host/services/model_inventory_service.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <memory>

namespace {

QList<AiHost> benchHosts(int count) {
  QList<AiHost> hosts;
  for (int h = 0; h < count; ++h) {
    AiHost host;
    host.deviceId = QStringLiteral("pc-%1").arg(h % (count / 2 + 1));
    host.name = h % 7 == 0 ? QStringLiteral("localhost") : QStringLiteral("Computer %1").arg(h);
    host.os = h % 10 == 9 ? QStringLiteral("hub") : QStringLiteral("linux");
    host.online = h % 3 != 0;
    AiHostBackend ollama;
    ollama.id = QStringLiteral("ollama");
    ollama.status = QStringLiteral("running");
    ollama.models = {QStringLiteral("llama3.2"), QStringLiteral("qwen2.5:7b"), QStringLiteral("phi3")};
    host.backends = {ollama};
    host.loadedModels = {QStringLiteral("phi3")};
    hosts << host;
  }
  return hosts;
}

QList<AiHost> benchPageHosts() {
  QList<AiHost> hosts;
  for (int h = 0; h < 20; ++h) {
    AiHost host;
    host.deviceId = QStringLiteral("pc-%1").arg(h);
    host.name = QStringLiteral("Computer %1").arg(h);
    host.os = h % 10 == 9 ? QStringLiteral("hub") : QStringLiteral("linux");
    host.online = h % 3 != 0;
    AiHostBackend ollama;
    ollama.id = QStringLiteral("ollama");
    ollama.models = {QStringLiteral("llama3.2"), QStringLiteral("qwen2.5:7b")};
    host.backends = {ollama};
    hosts << host;
  }
  return hosts;
}

QList<localai::ModelEntry> benchCatalogue() {
  QList<localai::ModelEntry> out;
  for (int i = 0; i < 60; ++i) {
    localai::ModelEntry m;
    m.id = QStringLiteral("model-%1").arg(i);
    m.name = QStringLiteral("On-device model %1").arg(i);
    m.tasks = {i % 4 == 0 ? ModelTask::tts : ModelTask::chat};
    m.sizeMb = 300 + 50 * i;
    m.url = QStringLiteral("https://models.test.invalid/model-%1.task").arg(i);
    out << m;
  }
  return out;
}

void BM_UseAiFirstPaint(benchmark::State& state) {
  const QList<AiHost> hosts = benchPageHosts();
  const QList<localai::ModelEntry> catalogue = benchCatalogue();
  AiProviderConfig config;
  config.provider = QStringLiteral("local");
  config.model = QStringLiteral("llama3.2");
  OnDeviceModelsStatus::Sources sources;
  sources.catalogue = [catalogue] { return catalogue; };
  sources.installedFilenames = []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; };
  sources.ram = [] { return std::make_pair(std::optional<qint64>(16384), std::optional<qint64>(8000)); };
  QImage image(480, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<UseAiProviderScreen>();
    page->setModelsSources(sources);
    page->resize(480, 900);
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    page->controller().applyLoaded(config, hosts, QStringLiteral("pc-0"));
    const qint64 built = t.nsecsElapsed();
    // Open the cards the user looks at first: the computers and the hub.
    page->findChild<UseAiProviderCard*>(QStringLiteral("use-ai-card-local"))->setExpanded(true);
    page->findChild<UseAiProviderCard*>(QStringLiteral("use-ai-card-hub"))->setExpanded(true);
    page->findChild<UseAiProviderCard*>(QStringLiteral("on-device-models-card"))->setExpanded(true);
    // The first screen: the managed AI and this computer's engines. The
    // cards opened below it make their bodies as they are scrolled to.
    if (!page->findChild<QWidget*>(QStringLiteral("use-ai-card-halvix")) ||
        !page->findChild<QWidget*>(QStringLiteral("use-ai-engine-codex-cli")) ||
        page->findChildren<UseAiByoCard*>().size() != 5) {
      state.SkipWithError("page not built");
      break;
    }
    const qint64 opened = t.nsecsElapsed();
    page->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const qint64 laid = t.nsecsElapsed();
    QPainter p(&image);
    page->render(&p);
    p.end();
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
      fprintf(stderr, "build %lld open %lld layout %lld paint %lld us\n", built / 1000, (opened - built) / 1000,
              (laid - opened) / 1000, (t.nsecsElapsed() - laid) / 1000);
    state.PauseTiming();
    page.reset();
    // What the program's event loop does between two opens: without it,
    // every event posted to a longer-lived object piles up, and each post
    // and each widget freed walks the whole pile.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UseAiFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DedupeHosts1000(benchmark::State& state) {
  const QList<AiHost> rows = benchHosts(1000);
  int kept = 0;
  for (auto _ : state) {
    const QList<AiHost> out = ModelInventoryService::dedupeHosts(rows, QStringLiteral("Computer 5"), QStringLiteral("pc-3"));
    kept = int(out.size());
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = kept;
}
BENCHMARK(BM_DedupeHosts1000)->Unit(benchmark::kMillisecond);

}  // namespace
