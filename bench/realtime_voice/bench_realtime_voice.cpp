// The realtime conversation's figures:
//  - BM_RealtimeConnect: a session from its start to an open events channel
//    against the fake provider on loopback: the backend's credential, the
//    SDP exchange over HTTPS, ICE, DTLS and SCTP between two media engines.
//    2,000 ms at most, as long as a phone call takes to connect.
//  - BM_RealtimeEvents1000: 1,000 provider events through a connected
//    session on a scripted peer: transcript pieces and lines, user lines and
//    function calls (arguments in pieces, each call answered at once).
//    20 ms at most, well under 1 % of the UI thread at the provider's rate.

#include "support/fake_backend.h"
#include "support/fake_realtime_provider.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "features/voice_ai/realtime/realtime_peer.h"
#include "features/voice_ai/realtime/realtime_session.h"

#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

FakeReply envelope(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The media side without media: an open channel that takes every event.
class BenchPeer final : public RealtimePeer {
public:
  void openMicrophone() override {}
  void openChannel(const QString&) override {}
  QCoro::Task<QString> createOffer() override {
    const QString offer = QStringLiteral("v=0\r\ns=offer\r\n");
    co_return offer;
  }
  QCoro::Task<> setAnswer(QString) override { co_return; }
  bool channelOpen() const override { return true; }
  bool send(const QString&) override {
    ++sent;
    return true;
  }
  void setMicrophoneEnabled(bool) override {}
  void closeChannel() override {}
  void stopMicrophone() override {}
  void closeConnection() override {}
  void server(const QString& text) { emit channelMessage(text); }
  int sent = 0;
};

// A signed-in user, the backend's credential, and the provider on loopback.
class World {
public:
  World() {
    provider = std::make_unique<FakeRealtimeProvider>();
    settings = std::make_unique<ScopedBackendSettings>(
        backend, QJsonObject{{"callCapture", "test"},
                             {"iceLocalAddresses", "127.0.0.1"},
                             {"realtimeApiHost", provider->host()},
                             {"realtimeStunServer", ""}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("me");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    (void)runTask(AuthStorage::save(save));
    backend.on("POST", RealtimeSession::credentialPath, envelope(QJsonObject{{"clientSecret", "ek_bench"}}));
  }

  QTemporaryDir dir;
  FakeBackend backend;
  std::unique_ptr<FakeRealtimeProvider> provider;
  std::unique_ptr<ScopedBackendSettings> settings;
};

std::unique_ptr<World>& theWorld() {
  static std::unique_ptr<World> w;
  return w;
}

// Made on first use inside the app root, and gone before it.
World& world() {
  if (!theWorld()) theWorld() = std::make_unique<World>();
  return *theWorld();
}

void BM_RealtimeConnect(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    auto session = std::make_unique<RealtimeSession>();
    Started<bool> connected = start(session->start());
    const bool open = QTest::qWaitFor([&] { return connected.done() && w.provider->channelOpen(); }, 10000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!open || !connected.value()) {
      state.SkipWithError("the channel did not open");
      break;
    }
    state.SetIterationTime(seconds);
    session->close();
    session.reset();
    QTest::qWait(50);
  }
}
BENCHMARK(BM_RealtimeConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_RealtimeEvents1000(benchmark::State& state) {
  World& w = world();
  // The scripted peer needs no media: the provider answers with a bare SDP.
  w.provider->enqueueSdpReply(FakeReply::raw(201, "v=0\r\ns=answer\r\n", "application/sdp"));
  BenchPeer* peer = nullptr;
  RealtimeSessionOptions options;
  options.peerFactory = [&peer](const RealtimePeerConfig&) {
    auto made = std::make_unique<BenchPeer>();
    peer = made.get();
    return made;
  };
  options.onToolCall = [](QString, QJsonObject) -> QCoro::Task<QString> {
    const QString out = QStringLiteral("{\"ok\":true}");
    co_return out;
  };
  RealtimeSession session(std::move(options));
  int lines = 0;
  QObject::connect(&session, &RealtimeSession::transcript, &session, [&lines](const RealtimeTranscript&) { ++lines; });
  if (!runTask(session.start()).value_or(false) || !peer) {
    state.SkipWithError("the session did not connect");
    return;
  }
  const auto text = [](const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); };
  peer->server(text(QJsonObject{{"type", "session.created"}, {"session", QJsonObject{{"type", "realtime"}}}}));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // 1,000 events: per group of ten, a reply in five pieces and its line, a
    // user line, and a function call in three events.
    QStringList events;
    for (int g = 0; g < 100; ++g) {
      const QString call = QStringLiteral("call-%1-%2").arg(round).arg(g);
      events << text({{"type", "response.created"}});
      for (int p = 0; p < 4; ++p)
        events << text({{"type", "response.output_audio_transcript.delta"}, {"delta", QStringLiteral("piece %1 ").arg(p)}});
      events << text({{"type", "response.output_audio_transcript.done"}, {"transcript", "piece 0 piece 1 piece 2 piece 3"}});
      events << text({{"type", "conversation.item.input_audio_transcription.completed"},
                      {"transcript", QStringLiteral("and what about the kitchen number %1").arg(g)}});
      events << text({{"type", "response.function_call_arguments.delta"}, {"call_id", call}, {"delta", "{\"room\":"}});
      events << text({{"type", "response.function_call_arguments.delta"}, {"call_id", call}, {"delta", "\"kitchen\"}"}});
      events << text({{"type", "response.function_call_arguments.done"}, {"call_id", call}, {"name", "lights"}});
    }
    ++round;
    state.ResumeTiming();
    for (const QString& event : events) peer->server(event);
    // The tools' answers, which run without waiting.
    QCoreApplication::processEvents();
  }
  state.counters["lines"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  session.close();
}
BENCHMARK(BM_RealtimeEvents1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  AppRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theWorld().reset();
  benchmark::Shutdown();
  return 0;
}
