// A 100 MiB model fetched from the loopback backend to disk with its pinned
// digest: the time, and how far the process's peak memory rose on the way
// (the file is written as it arrives, never held whole).

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/storage/preferences.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

constexpr qint64 kModelBytes = 100LL * 1024 * 1024;

struct DownloadWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  QString digest;

  DownloadWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    backend.on("GET", "/models/ggml-base.en.bin",
               FakeReply::generatedBody(FakeGenerated{kModelBytes, true, std::nullopt}));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0; at < kModelBytes; at += 1 << 20) hash.addData(FakeBackend::generatedBytes(at, 1 << 20));
    digest = QString::fromLatin1(hash.result().toHex());
  }
};

DownloadWorld* g_world = nullptr;

// Peak resident memory since the last reset, in MiB.
double peakRssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}
double rssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}
void resetPeakRss() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

void BM_VerifiedDownload(benchmark::State& state) {
  if (!g_world) {
    state.SkipWithError("no loopback backend");
    return;
  }
  const QString target = g_world->dir.filePath(QStringLiteral("ggml-base.en.bin"));
  double growth = 0;
  for (auto _ : state) {
    QFile::remove(target);
    const double before = rssMb();
    resetPeakRss();
    VerifiedDownloadRequest request;
    request.url = g_world->backend.url(QStringLiteral("/models/ggml-base.en.bin")).toString();
    request.targetPath = target;
    request.minBytes = kModelBytes;
    request.sha256 = g_world->digest;
    auto done = std::make_shared<std::optional<QString>>();
    auto run = [](VerifiedDownloadRequest r, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
      try {
        (void)co_await VerifiedDownload::fetch(std::move(r));
        *out = QString();
      } catch (const std::exception& e) {
        *out = QString::fromUtf8(e.what());
      }
    };
    QCoro::Task<> task = run(request, done);
    QElapsedTimer guard;
    guard.start();
    while (!done->has_value() && guard.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!done->has_value() || !(*done)->isEmpty()) {
      state.SkipWithError(done->has_value() ? (*done)->toUtf8().constData() : "the download did not end");
      return;
    }
    growth = std::max(growth, peakRssMb() - before);
  }
  state.counters["rssGrowthMb"] = growth;
  QFile::remove(target);
}
BENCHMARK(BM_VerifiedDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    DownloadWorld world;
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    g_world = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
