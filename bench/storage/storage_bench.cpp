// A preference write and the preferences' open beside 10,000 cached answers
// (against none), a cached answer read by its key, and a diagnostic append
// with 1,000 lines already buffered.

#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/offline_copy_store.h"
#include "core/shared/services/storage/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Times single storage operations against files prepared in a fresh temporary directory. Three of
// the benchmarks fill a profile through one helper, which closes its stores on return, and then
// open the same files themselves. Cached answers live in a second store whose path is derived from
// the preferences path, and the reader finds them because it builds keys with the function the
// writer used. The diagnostic benchmark works on process-wide instances instead, so it sets them
// up before the log service starts and closes the root at the end.
QString cachedAnswer(int i) {
  const QJsonObject answer{{"success", true},
                           {"message", "ok"},
                           {"data", QJsonObject{{"id", i}, {"name", QStringLiteral("Device %1").arg(i)}, {"notes", QString(900, u'n')}}},
                           {"usedAt", 1765000000000LL + i}};
  return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

QString cachedAnswerKey(int i) {
  return QStringLiteral("%1u1:resp:u1:https://api.test/devices?page=%2").arg(QLatin1String(AppDataCache::prefix)).arg(i);
}

// A profile of a long-time user: some settings, and `cached` answers kept.
void fillProfile(const QString& prefsPath, int cached) {
  // Both stores are locals, so they are destroyed on return, before the caller opens the same
  // paths.
  Preferences prefs(prefsPath);
  for (int i = 0; i < 50; ++i) prefs.setString(QStringLiteral("setting_%1").arg(i), QStringLiteral("value %1").arg(i));
  OfflineCopyStore copies(OfflineCopyStore::pathBeside(prefsPath));
  // The last argument repeats the usedAt inside the body: copy 3 carries 1765000000003 in both
  // places.
  for (int i = 0; i < cached; ++i) copies.write(cachedAnswerKey(i), cachedAnswer(i), 1765000000000LL + i);
}

void BM_PreferenceWrite(benchmark::State& state) {
  QTemporaryDir dir;
  const int cached = static_cast<int>(state.range(0));
  fillProfile(dir.filePath("preferences.db"), cached);
  Preferences prefs(dir.filePath("preferences.db"));
  qint64 n = 0;
  for (auto _ : state) {
    // Incrementing before the write gives 1, 2, 3 and so on, so no iteration stores the value that
    // is already there.
    if (!prefs.setInt(QStringLiteral("app_launch_count"), ++n)) state.SkipWithError("write failed");
  }
  state.counters["cachedAnswers"] = cached;
}
BENCHMARK(BM_PreferenceWrite)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PreferencesOpen(benchmark::State& state) {
  QTemporaryDir dir;
  const int cached = static_cast<int>(state.range(0));
  fillProfile(dir.filePath("preferences.db"), cached);
  for (auto _ : state) {
    // Construction and destruction both fall inside the loop, so the figure covers opening,
    // listing the keys and closing.
    Preferences prefs(dir.filePath("preferences.db"));
    // fillProfile writes 50 settings, and the cached answers go to the other store, so 50 is
    // expected with 10,000 answers as well.
    if (prefs.keys().size() != 50) state.SkipWithError("settings lost");
  }
  state.counters["cachedAnswers"] = cached;
}
BENCHMARK(BM_PreferencesOpen)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CachedAnswerReadByKey(benchmark::State& state) {
  QTemporaryDir dir;
  const int cached = static_cast<int>(state.range(0));
  fillProfile(dir.filePath("preferences.db"), cached);
  OfflineCopyStore copies(OfflineCopyStore::pathBeside(dir.filePath("preferences.db")));
  int i = 0;
  for (auto _ : state) {
    // The stride shares no factor with 10,000, so the reads jump about (7919, 5838, 3757) and
    // reach every key before one repeats. Parsing the text is part of the measured time. The
    // argument must be above zero, because it is the divisor.
    const auto text = copies.read(cachedAnswerKey((i += 7919) % cached));
    if (!text || !QJsonDocument::fromJson(text->toUtf8()).isObject()) state.SkipWithError("copy missing");
  }
  state.counters["cachedAnswers"] = cached;
}
BENCHMARK(BM_CachedAnswerReadByKey)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DiagnosticAppendAt1000Lines(benchmark::State& state) {
  QTemporaryDir dir;
  AppPaths::setRoot(dir.path());
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("preferences.db")));
  FakeSecureStore::install();
  BuildSettings::instance().setOverrides({{"crashReportEndpoint", ""}});
  ConnectivityController::instance().setValue(ConnMode::offline);
  QDir().mkpath(QDir(AppPaths::supportDir()).filePath("diagnostics"));
  {
    // The inner scope closes the file, which flushes it, before init reads the folder.
    QFile f(QDir(AppPaths::supportDir()).filePath("diagnostics/offline_logs.jsonl"));
    if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("no buffer file");
    for (int i = 0; i < 1000; ++i) {
      const QJsonObject r{{"source", "app"}, {"level", "error"}, {"tag", "bench"},
                          {"message", QStringLiteral("line %1 ").arg(i) + QString(1050, u'x')}};
      // Compact JSON has no line breaks of its own, so one record stays one line. At over 1,050
      // bytes a record, the buffer starts above 1 MB.
      f.write(QJsonDocument(r).toJson(QJsonDocument::Compact) + '\n');
    }
  }
  auto& diag = DiagnosticLogService::instance();
  (void)runTask(diag.init(), Millis(10000));
  if (diag.bufferedLines() != 1000) state.SkipWithError("buffer not counted");
  int n = 0;
  for (auto _ : state) {
    // Written synchronously, as an uncaught error is.
    diag.captureError(QStringLiteral("error %1 ").arg(++n) + QString(1000, u'e'), QStringLiteral("#0 main"));
  }
  state.counters["linesAtEnd"] = diag.bufferedLines();
  // Closed while the temporary directory still exists, since dir is destroyed after this line.
  AppRoot::current().close();
}
BENCHMARK(BM_DiagnosticAppendAt1000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
