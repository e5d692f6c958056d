// The AI Settings page's first paint, which the user waits for behind the
// spinner: the first load's answers applied and the page laid out for a
// local engine with 40 computers, the chosen one with 200 models (limit
// 100 ms).

#include "core/runtime/service_owner.h"
#include "features/ai_provider/presentation/controller/ai_provider_screen_state.h"
#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include <memory>

namespace {

AiProviderFirstPhase settingsBenchPhase() {
  AiProviderFirstPhase phase;
  AiProviderInfo managed = AiProviderScreenState::managedEntry();
  AiProviderInfo openai;
  openai.id = QStringLiteral("openai");
  openai.displayName = QStringLiteral("OpenAI");
  openai.suggestedModels = {QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o")};
  AiProviderInfo local;
  local.id = QStringLiteral("local");
  local.displayName = QStringLiteral("My computer");
  local.requiresApiKey = false;
  phase.catalog = {managed, openai, local};
  phase.config.provider = QStringLiteral("local");
  phase.config.hostDeviceId = QStringLiteral("pc-0");
  phase.config.backend = QStringLiteral("ollama");
  for (int h = 0; h < 40; ++h) {
    AiHost host;
    host.deviceId = QStringLiteral("pc-%1").arg(h);
    host.name = QStringLiteral("Computer %1").arg(h);
    host.os = h % 10 == 9 ? QStringLiteral("hub") : QStringLiteral("linux");
    AiHostBackend ollama;
    ollama.id = QStringLiteral("ollama");
    ollama.status = QStringLiteral("running");
    // The chosen computer holds the 200 models, each a row of its model list.
    if (h == 0)
      for (int m = 0; m < 200; ++m) ollama.models << QStringLiteral("model-%1:8b").arg(m);
    host.backends = {ollama};
    phase.hosts << host;
  }
  return phase;
}

void BM_ApplyLoad(benchmark::State& state) {
  const AiProviderFirstPhase phase = settingsBenchPhase();
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<AiProviderScreen>(nullptr, false);
    state.ResumeTiming();
    page->resize(420, 900);
    page->state().applyFirstPhase(phase);
    page->rebuildNow();
    QWidget* body = page->findChild<QWidget*>(QStringLiteral("ai-provider-body"));
    if (!body || !page->findChild<QWidget*>(QStringLiteral("ai-provider-host-pc-39"))) {
      state.SkipWithError("page not built");
      break;
    }
    body->layout()->activate();
    body->adjustSize();
    benchmark::DoNotOptimize(body->height());
    // Taking the page down is not part of its first paint.
    state.PauseTiming();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
