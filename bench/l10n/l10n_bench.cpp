// Loading a 5,000-key language pack from the cache, and reading texts.

#include "core/i18n/language_pack_service.h"
#include "core/i18n/pack_aware_localizations_delegate.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/app.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace {

// Measures what a language pack costs to load and what one text costs to read. bigPack makes the
// JSON text, which is either parsed directly or written to a cache directory and read back through
// loadNow. The getter benchmarks compare texts built into the program, plain and plural, with one
// that comes from a pack.
QString bigPack(int keys) {
  QJsonObject o;
  for (int i = 0; i < keys; ++i)
    o.insert(QStringLiteral("packKey%1").arg(i), QStringLiteral("Um texto de exemplo número %1 com {name} no meio").arg(i));
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// loadPack never suspends on a cache hit, so the task finishes synchronously.
std::shared_ptr<const LanguagePack> loadNow(LanguagePackService& service, const AppLocale& locale) {
  std::shared_ptr<const LanguagePack> out;
  auto run = [&]() -> QCoro::Task<> { out = co_await service.loadPack(locale); };
  auto task = run();
  return out;
}

void BM_LoadCachedPack5000(benchmark::State& state) {
  QTemporaryDir dir;
  LanguagePackService writer;
  writer.setCacheDir(dir.path());
  // Written once, by a service of its own, so the timed services find the file but share no memory
  // with the writer.
  writer.writeCachedPack("pt", bigPack(5000));
  for (auto _ : state) {
    LanguagePackService service;  // a cold process: nothing in memory
    service.setCacheDir(dir.path());
    auto pack = loadNow(service, AppLocale("pt"));
    // A null pack is caught before its size is read. The count proves that the whole pack came
    // back, so an early failure cannot pass for a fast load.
    if (!pack || pack->size() != 5000) state.SkipWithError("pack did not load");
    benchmark::DoNotOptimize(pack);
  }
}
BENCHMARK(BM_LoadCachedPack5000)->Unit(benchmark::kMillisecond);

void BM_ParsePack5000(benchmark::State& state) {
  const QString text = bigPack(5000);
  for (auto _ : state) benchmark::DoNotOptimize(LanguagePackService::parsePack(text));
}
BENCHMARK(BM_ParsePack5000)->Unit(benchmark::kMillisecond);

void BM_BuiltInGetter(benchmark::State& state) {
  AppLocalizationsDe de;
  for (auto _ : state) benchmark::DoNotOptimize(de.text(tx::navSettings));
}
BENCHMARK(BM_BuiltInGetter);

void BM_BuiltInPluralMethod(benchmark::State& state) {
  AppLocalizationsAr ar;
  qint64 n = 0;
  // Counts run from 0 to 199 and start over, which takes in all of Arabic's plural forms (zero,
  // one, two, few, many, other) instead of timing a single branch.
  for (auto _ : state) benchmark::DoNotOptimize(ar.text(tx::settingsDeviceCount, n++ % 200));
}
BENCHMARK(BM_BuiltInPluralMethod);

void BM_PackMethod(benchmark::State& state) {
  auto pack = std::make_shared<LanguagePack>();
  // The text has a placeholder, so the time includes filling in the argument, not just the lookup.
  pack->insert("appSplashStarting", "Iniciando {nome}…");
  PackAppLocalizations pt("pt", pack);
  for (auto _ : state) benchmark::DoNotOptimize(pt.text(tx::appSplashStarting, "Halvix"));
}
BENCHMARK(BM_PackMethod);

}  // namespace
