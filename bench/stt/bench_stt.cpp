// A 100 MiB model fetched from the loopback backend to disk with its pinned
// digest: the time, and how far the process's peak memory rose on the way
// (the file is written as it arrives, never held whole). And the wake word
// said by espeak-ng, played to the real recogniser at the pace of speech:
// the time from the end of the audio to the listener's wake.

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/wake/app_wake_word_listener.h"
#include "core/voice_assist/wake/wake_word_mute.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "features/voice_ai/wake/wake_speech_stt.h"
#include "voice_ai/speech_support.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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

// The length of a PCM WAV file's sound, in milliseconds (0 when unreadable).
double wavMs(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray head = file.read(44);
  if (head.size() < 44 || !head.startsWith("RIFF")) return 0;
  const quint32 byteRate = qFromLittleEndian<quint32>(head.constData() + 28);
  const qint64 dataBytes = file.size() - 44;
  return byteRate ? 1000.0 * double(dataBytes) / double(byteRate) : 0;
}

void BM_WakeFromPhrase(benchmark::State& state) {
  if (!SpeechSupport::hasGstElement(QStringLiteral("pocketsphinx")) || !SpeechSupport::hasEspeakProgram()) {
    state.SkipWithError("pocketsphinx or espeak-ng is not installed");
    return;
  }
  QTemporaryDir voices;
  const QString wav = voices.filePath(QStringLiteral("wake.wav"));
  if (!SpeechSupport::speakToWav(QStringLiteral("hey kove"), wav)) {
    state.SkipWithError("espeak-ng could not speak");
    return;
  }
  const double audioMs = wavMs(wav);
  // At the pace of speech, as a microphone gives it.
  const QString source = SpeechSupport::wavSource(wav) + QStringLiteral(" ! identity sync=true");
  (void)WakeWordMute::setMuted(false);
  double worst = 0;
  double latest = -1e9;
  double heardAt = 0;
  for (auto _ : state) {
    auto stt = std::make_unique<VoiceSttService>([source](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
      if (kind == SttEngineKind::system) return createSystemSttEngine(source);
      return createUnavailableSttEngine(kind);
    });
    stt->setPreferredLocale(QStringLiteral("en-US"));
    AppWakeWordListener listener(createWakeSpeech(std::move(stt)));
    bool woke = false;
    QElapsedTimer sinceAudio;
    QObject::connect(&listener, &AppWakeWordListener::wakes, &listener, [&] {
      woke = true;
    });
    bool started = false;
    auto begin = [](AppWakeWordListener* l, bool* done, QElapsedTimer* t) -> QCoro::Task<> {
      // From before the recogniser starts: its start-up counts as waiting too,
      // so the figure is an upper bound.
      t->start();
      co_await l->start();
      *done = true;
    };
    QCoro::Task<> starting = begin(&listener, &started, &sinceAudio);
    if (!QTest::qWaitFor([&] { return started; }, 10000)) {
      state.SkipWithError("the listener did not start");
      return;
    }
    if (!QTest::qWaitFor([&] { return woke; }, 10000)) {
      state.SkipWithError("the wake word was not heard");
      return;
    }
    // Negative when the name is heard before the clip's trailing silence ends.
    const double sinceStartMs = double(sinceAudio.nsecsElapsed()) / 1e6;
    heardAt = std::max(heardAt, sinceStartMs);
    const double signedMs = sinceStartMs - audioMs;
    const double afterEnd = std::max(0.0, signedMs);
    worst = std::max(worst, afterEnd);
    latest = std::max(latest, signedMs);
    state.SetIterationTime(afterEnd / 1000.0);
  }
  state.counters["audioMs"] = audioMs;
  state.counters["worstMs"] = worst;
  state.counters["latestVsEndMs"] = latest;
  // Against the pace of speech: above the spoken name's length when the
  // clip is played as a microphone would give it.
  state.counters["latestFromStartMs"] = heardAt;
}
BENCHMARK(BM_WakeFromPhrase)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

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
