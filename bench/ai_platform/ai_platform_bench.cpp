// Reading a streamed AI answer: a 2,000-token answer in 1,400-byte pieces
// through the event reader, against the same event payloads through Qt's
// JSON reader alone; and the time to the first piece of text on a fresh TLS
// connection to the loopback backend.

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_platform/ai_chat_stream.h"
#include "core/services/ai_platform/ai_sse_reader.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/storage/preferences.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Answer {
  QList<QByteArray> pieces;    // the body as it arrives
  QList<QByteArray> payloads;  // the JSON of each event
};

const Answer& answer2000() {
  static const Answer a = [] {
    Answer out;
    QByteArray body;
    for (int i = 0; i < 2000; ++i) {
      const QByteArray json =
          QJsonDocument(QJsonObject{{"delta", QStringLiteral("word%1 ").arg(i)}}).toJson(QJsonDocument::Compact);
      out.payloads.append(json);
      body += "data: " + json + "\n\n";
    }
    body += "data: [DONE]\n\n";
    for (qsizetype at = 0; at < body.size(); at += 1400) out.pieces.append(body.mid(at, 1400));
    return out;
  }();
  return a;
}

void BM_SseParse2000(benchmark::State& state) {
  const Answer& a = answer2000();
  for (auto _ : state) {
    AiSseReader reader;
    qsizetype chunks = 0;
    for (const QByteArray& piece : a.pieces) chunks += reader.feed(piece).chunks.size();
    chunks += reader.finish().chunks.size();
    if (chunks != 2000) state.SkipWithError("wrong number of chunks");
    benchmark::DoNotOptimize(chunks);
  }
}
BENCHMARK(BM_SseParse2000)->Unit(benchmark::kMillisecond);

void BM_RawJsonParse2000(benchmark::State& state) {
  const Answer& a = answer2000();
  for (auto _ : state) {
    qsizetype objects = 0;
    for (const QByteArray& json : a.payloads) objects += QJsonDocument::fromJson(json).isObject() ? 1 : 0;
    benchmark::DoNotOptimize(objects);
  }
}
BENCHMARK(BM_RawJsonParse2000)->Unit(benchmark::kMillisecond);

// The loopback backend, set up once for the process.
struct StreamWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;

  StreamWorld() {
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    QList<FakePiece> pieces;
    for (int i = 0; i < 20; ++i) pieces.append(FakePiece{Millis(0), "data: {\"delta\":\"token\"}\n\n"});
    backend.on("POST", "/AiPlatform/chat/stream", FakeReply::stream(200, "text/event-stream", pieces));
  }
};

StreamWorld* g_world = nullptr;

void BM_StreamFirstChunk(benchmark::State& state) {
  if (!g_world) {
    state.SkipWithError("no loopback backend");
    return;
  }
  for (auto _ : state) {
    // No connection to reuse: each turn pays for its own TLS handshake.
    SharedNetwork::manager().clearConnectionCache();
    AiChatStream stream(QStringLiteral("Hello"), {});
    bool heard = false;
    QObject context;
    stream.listen(&context, {[&heard](const AiPlatformStreamChunk&) { heard = true; }, {}, {}});
    QElapsedTimer guard;
    guard.start();
    while (!heard && guard.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!heard) state.SkipWithError("no first chunk");
    stream.cancel();
  }
}
BENCHMARK(BM_StreamFirstChunk)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    // Made and taken down inside the application's life.
    StreamWorld world;
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    g_world = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
