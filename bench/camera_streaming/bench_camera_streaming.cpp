// Camera streaming: from startStream to the first decoded frame at the
// viewer's renderer, with the host in this process and the camera hub over
// TLS on loopback (limit 2 s, the half-second wait before the offer
// included), and a 200 kB data-URL frame from the device hub's event to the
// camera's frame notifier (limit 2 ms, so frames never cost the UI a paint).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/camera_streaming/services/camera_webrtc_manager.h"
#include "platform/webrtc/video_renderer.h"
#include "support/fake_backend.h"
#include "support/fake_camera_stream_hub.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../cameras/bench_wait.h"

namespace {

// About 200 kB of JPEG-like bytes as the hub sends them.
QString dataUrlFrame(int bytes, quint32 seed) {
  QByteArray image(bytes, Qt::Uninitialized);
  QRandomGenerator random(seed);
  for (char& b : image) b = static_cast<char>(random.generate() & 0xff);
  // Base64 turns each 3 bytes into 4 characters, so the 204800 bytes used below become 273068
  // characters, plus 23 for the prefix.
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.toBase64());
}

void BM_CameraFrameDecode(benchmark::State& state) {
  AppRoot root;
  CameraFrameService& frames = CameraFrameService::instance();
  HubConnectionOptions options;
  options.url = QUrl(QStringLiteral("https://127.0.0.1:1/SignalRConnectionHub"));
  // This benchmark never starts the connection: it emits eventReceived on the object itself, so
  // what is timed is the way from event to notifier, without any network.
  HubConnection hub(options);
  QObject context;
  SignalRService::Callbacks callbacks;
  callbacks.onCameraFrame = [&frames](const QString& cameraId, const QString& data, const QString&, const QString&) {
    frames.handleFrame(cameraId, data);
  };
  SignalRService::bindEvents(hub, &context, callbacks);
  // Two different frames in turn, so every event changes the notifier.
  const QJsonArray events[2] = {
      QJsonArray{QJsonObject{{"cameraId", "cam-1"}, {"frameData", dataUrlFrame(200 * 1024, 1)}, {"format", "jpeg"}}},
      QJsonArray{QJsonObject{{"cameraId", "cam-1"}, {"frameData", dataUrlFrame(200 * 1024, 2)}, {"format", "jpeg"}}},
  };
  FrameNotifier* notifier = frames.notifierFor(QStringLiteral("cam-1"));
  qint64 changes = 0;
  QObject::connect(notifier, &ChangeNotifier::changed, &context, [&changes] { ++changes; });
  int i = 0;
  for (auto _ : state) {
    // i++ & 1 picks events 0, 1, 0, 1 and so on. The value is read right after the emit, with no
    // turn of the event loop between.
    Q_EMIT hub.eventReceived(QStringLiteral("updateCameraFrame"), events[i++ & 1]);
    benchmark::DoNotOptimize(notifier->value().size());
  }
  // The loop above never turns the event loop, so the counts agree only if the events change the
  // notifier inside the emit, once each. Queued delivery would leave changes at 0 here.
  if (changes != static_cast<qint64>(state.iterations())) state.SkipWithError("a frame did not reach the notifier");
}
BENCHMARK(BM_CameraFrameDecode)->Unit(benchmark::kMillisecond);

// The signed-in account, its computer hosting the test webcams, and the
// camera hub and registry on the TLS backend.
struct StreamingWorld {
  // Members are destroyed from the last to the first: streams goes before the backend it was built
  // on, and dir, which holds the app's files, goes last.
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  std::unique_ptr<FakeCameraStreamHub> streams;
  bool ready = false;
  QString failure;

  StreamingWorld() {
    settings = std::make_unique<ScopedBackendSettings>(
        backend, QJsonObject{{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    // The hub's events go out as the real backend sends them.
    backend.sendWritesAtOnce();
    streams = std::make_unique<FakeCameraStreamHub>(backend);
    // Ties the token to the user: both must equal the values saved in the session below, and "u1"
    // the user passed to initialize.
    streams->setUserForToken(QStringLiteral("access-1"), QStringLiteral("u1"));
    streams->serveRegistry();
    // With no STUN or TURN server listed, the two peers have only their own addresses to try, so
    // no outside server takes part in the timing.
    backend.on("GET", "/Call/ice-config",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray{}}}}}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) return;
    try {
      // If the task throws, the assignment is not reached and ready stays false, with the reason
      // in failure. When initialize simply returns false, failure stays empty, as it does when the
      // save above fails.
      ready = runTask(LocalCameraHostService::instance().initialize("pc-1", "Desk", "u1"), Millis(20000)) &&
              LocalCameraHostService::instance().isInitialized();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
  }
};

void BM_CameraFirstFrame(benchmark::State& state) {
  StreamingWorld world;
  if (!world.ready) {
    const std::string why = ("the host did not start: " + world.failure).toStdString();
    state.SkipWithError(why.c_str());
    return;
  }
  const QString red = world.streams->cameraIdOf("pc-1", "red");
  for (auto _ : state) {
    CameraTiles::CameraWebRTCManager viewer;
    bool framed = false;
    QMetaObject::Connection frames;
    QObject::connect(&viewer, &ChangeNotifier::changed, &viewer, [&] {
      // changed can fire many times, and the renderer may not exist at first. An empty Connection
      // tests false, so the frame signal is hooked up once, at the first change that finds a
      // renderer.
      if (VideoRenderer* r = viewer.remoteStream(); r && !frames)
        frames = QObject::connect(r, &VideoRenderer::frame, r, [&framed] { framed = true; });
    });
    QElapsedTimer took;
    took.start();
    fireAndForget(viewer.startStream(red), QStringLiteral("bench.viewer"));
    if (!BenchWait::until([&] { return framed; }, 20000)) {
      state.SkipWithError("no frame came");
      return;
    }
    state.SetIterationTime(static_cast<double>(took.nsecsElapsed()) / 1e9);
    // framed was declared after viewer and so dies first; a frame still coming while the viewer is
    // torn down must not write to it.
    QObject::disconnect(frames);
    fireAndForget(viewer.stopStream(), QStringLiteral("bench.viewer"));
    // The host has to let go of the camera before the next iteration, or that one would meet a
    // stream still being hosted. This wait falls after SetIterationTime and is not counted.
    if (!BenchWait::until([] { return !LocalCameraHostService::instance().isHosting(); }, 10000)) {
      state.SkipWithError("the host kept the stream");
      return;
    }
  }
}
BENCHMARK(BM_CameraFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
