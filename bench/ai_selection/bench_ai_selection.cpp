// The model picker over 300 offered entries (one model each) of 30
// providers, the built-in five among them, one locked: the provider groups
// built on every open (limit 2 ms), one keystroke's refilter (16 ms, one
// frame) and the sheet built and laid out for its first paint (150 ms).

#include "core/runtime/service_owner.h"
#include "core/services/ai_platform/ai_provider_groups.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>

#include <memory>

namespace {

// Measures the picker in three stages that share one made-up offer: grouping alone, refiltering a
// sheet that stays alive, and building a new sheet up to its painted image. The offer is built
// outside the clock each time. The third benchmark groups again inside its clock, so its figure
// contains the cost that the first one measures alone.
AiSelectionAvailability selectionBenchAvailability() {
  QJsonArray managed, byo;
  const QStringList builtIns{"openai", "anthropic", "gemini", "grok", "deepseek"};
  for (int p = 0; p < 30; ++p) {
    const QString provider = p < 5 ? builtIns[p] : QStringLiteral("provider-%1").arg(p);
    // Ten entries a provider (one per account or plan), one model each.
    for (int m = 0; m < 10; ++m) {
      // Provider and entry numbers are both in the name, so no two models share an id: p = 7, m =
      // 3 gives provider-7:model-7-3.
      const QString name = QStringLiteral("model-%1-%2").arg(p).arg(m);
      const QJsonArray models{QJsonObject{{"id", provider + u':' + name}, {"name", name}}};
      // Entries 0, 3, 6 and 9 of each provider are byo and the other six managed, which makes 120
      // and 180 in all. Every provider therefore appears in both lists.
      const QJsonObject entry{{"source", m % 3 == 0 ? "byo" : "managed"}, {"providerId", provider},
                              {"providerName", QStringLiteral("Provider %1").arg(p)},
                              {"accountId", QStringLiteral("acc-%1").arg(m)}, {"models", models}};
      (m % 3 == 0 ? byo : managed).append(entry);
    }
  }
  // The locked provider also has ten entries above, so it is both offered and locked.
  const QJsonArray locked{QJsonObject{{"providerId", "grok"}, {"reason", "needs_upgrade"}}};
  return AiSelectionAvailability::fromJson(
      QJsonObject{{"managed", managed}, {"byo", byo}, {"local", QJsonArray{}}, {"locked", locked}});
}

// Builds a key from source, provider, model and account. Without an entry the source falls back to
// managed and the account stays empty: grok with an empty model gives pick|managed|grok||. The
// account sets apart entries that agree in the other parts.
QString selectionBenchKey(const std::optional<AiSelectionEntry>& entry, const QString& provider, const QString& model) {
  return QStringLiteral("pick|") + (entry ? entry->source : QStringLiteral("managed")) + u'|' + provider + u'|' + model +
         u'|' + (entry ? entry->accountId.value_or(QString()) : QString());
}

void BM_ProviderGroups300(benchmark::State& state) {
  const AiSelectionAvailability available = selectionBenchAvailability();
  // This id exists in the offer, as the byo entry of account acc-3.
  const QString selected = QStringLiteral("provider-7:model-7-3");
  for (auto _ : state) {
    const QList<AiProviderGroup> groups = buildAiProviderGroups(available, selected, true, selectionBenchKey);
    benchmark::DoNotOptimize(groups.size());
  }
}
BENCHMARK(BM_ProviderGroups300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PickerFilter300(benchmark::State& state) {
  const QList<AiProviderGroup> groups =
      buildAiProviderGroups(selectionBenchAvailability(), QString(), true, selectionBenchKey);
  AiModelPickerSheet sheet(groups, {}, [](QString) {});
  sheet.resize(460, 800);
  // The first layout is done here, so the first timed keystroke doesn't pay for it.
  sheet.layout()->activate();
  // Alternate two queries so every keystroke changes what shows.
  const QStringList queries{QStringLiteral("model-1"), QStringLiteral("model")};
  // The names of providers 1 and 10 to 19 contain model-1, 110 of the 300, while all of them
  // contain model.
  int i = 0;
  for (auto _ : state) {
    sheet.setQuery(queries[i++ % 2]);
    // Lays the sheet out at once; otherwise that work would wait for an event loop that doesn't
    // run here, and go unmeasured.
    sheet.layout()->activate();
    benchmark::DoNotOptimize(sheet.visibleGroupIds().size());
  }
}
BENCHMARK(BM_PickerFilter300)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PickerFirstPaint300(benchmark::State& state) {
  const AiSelectionAvailability available = selectionBenchAvailability();
  for (auto _ : state) {
    const QList<AiProviderGroup> groups =
        buildAiProviderGroups(available, QStringLiteral("provider-7:model-7-3"), true, selectionBenchKey);
    auto sheet = std::make_unique<AiModelPickerSheet>(groups, QList<AiModelChoice>(), [](QString) {});
    sheet->resize(460, 800);
    sheet->layout()->activate();
    // Grabbing renders the sheet into a pixmap without showing a window, which brings painting
    // into the measured time.
    benchmark::DoNotOptimize(sheet->grab().width());
    state.PauseTiming();
    sheet.reset();
    // No event loop runs between rounds, so objects waiting on deleteLater are freed here, off the
    // clock, instead of piling up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickerFirstPaint300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
