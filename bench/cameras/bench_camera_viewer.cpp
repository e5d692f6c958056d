// The single-camera viewer and the capture page: the viewer opened on a
// camera whose cloud address is a local RTSP server, to its first painted
// frame (limit 1000 ms); a new 1280 x 720 frame scaled and painted into a
// 1920 x 1080 body (limit 16 ms, one frame); and Capture pressed on a
// 1280 x 720 stream shown at 960 x 540, to the PNG handed back (limit 100 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "platform/gstreamer_init.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "support/rtsp_test_server.h"

#include "bench_wait.h"

namespace {

// Signed in, with the camera's cloud address on the loopback backend.
struct ViewerBenchWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit ViewerBenchWorld(const QString& streamUrl) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{{"callCapture", "test"}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    backend.on("GET", "/cameras/cam-1/stream-url",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"url", streamUrl}}}}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};

// The cloud route only: WebRTC's renderer is left out.
class BenchNoRenderer final : public CameraViewerRenderer {
public:
  QCoro::Task<> initialize() override {
    // The unreachable co_return after this makes the function a coroutine, so the exception is
    // kept in the task and thrown when it is awaited, not at the call itself.
    throw std::runtime_error("left out");
    co_return;
  }
  VideoRenderer* source() const override { return nullptr; }
  void setSource(VideoRenderer*) override {}
  QImage frame() const override { return {}; }
  void dispose() override {}
};

// Accepts whatever address it is given and shows just what push hands it, so no network or
// decoding enters the timing.
class BenchFramePlayer final : public CameraStreamPlayer {
public:
  bool initialize(const QUrl&, const QMap<QString, QString>&, QString*) override { return true; }
  bool initializeMjpeg(QNetworkReply*, QString*) override { return false; }
  void setLooping(bool) override {}
  void setVolume(double) override {}
  bool play(QString*) override { return true; }
  void release() override {}
  QImage frame() const override { return m_frame; }
  void push(const QImage& frame) {
    // Stored before the signal goes out, since a slot run by the emit may call frame() at once.
    // Copying a QImage shares its pixels, so a push costs next to nothing.
    m_frame = frame;
    emit frameArrived();
  }

private:
  QImage m_frame;
};

CameraViewerPorts benchViewerPorts(std::function<std::unique_ptr<CameraStreamPlayer>()> player = {}) {
  CameraViewerPorts p;
  p.makeRenderer = [] { return std::make_unique<BenchNoRenderer>(); };
  // With no factory given, makePlayer keeps what CameraViewerPorts sets; BM_ViewerFirstFrame uses
  // it that way, while BM_ViewerFrame puts in BenchFramePlayer.
  if (player) p.makePlayer = std::move(player);
  p.ensureConnected = [] {};
  p.mode = [] { return ConnMode::online; };
  return p;
}

void BM_ViewerFirstFrame(benchmark::State& state) {
  if (!GstreamerInit::ready()) {
    state.SkipWithError("no GStreamer");
    return;
  }
  // is-live paces the test picture at 30 frames a second as a camera would, and pay0 is the name
  // GStreamer's RTSP server looks for to find the first stream.
  RtspTestServer server(
      "( videotestsrc is-live=true ! video/x-raw,format=I420,width=1280,height=720,framerate=30/1 ! "
      "jpegenc ! rtpjpegpay name=pay0 pt=26 )");
  ViewerBenchWorld world(QStringLiteral("rtsp://127.0.0.1:%1/cam").arg(server.port()));
  if (!world.ready) {
    state.SkipWithError("not signed in");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer took;
    took.start();
    auto page = std::make_unique<CameraViewerPage>(QVariantMap{{"cameraId", "cam-1"}}, benchViewerPorts());
    page->resize(1280, 800);
    page->show();
    // The player is null until the page has opened one, and its frame is null until the first
    // picture is there, so both are tested, in this order.
    if (!BenchWait::until([&] { return page->state().player() && !page->state().player()->frame().isNull(); },
                          10000)) {
      state.SkipWithError("no frame came");
      return;
    }
    QImage target(page->body()->size(), QImage::Format_ARGB32_Premultiplied);
    page->body()->render(&target);
    state.SetIterationTime(static_cast<double>(took.nsecsElapsed()) / 1e9);
    page.reset();
    // Turns the event loop off the clock so that deletions and other events left by the closed
    // page are dealt with before the next one opens.
    QTest::qWait(50);
  }
}
BENCHMARK(BM_ViewerFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ViewerFrame(benchmark::State& state) {
  // Nothing plays from this address: BenchFramePlayer::initialize ignores the URL it gets.
  ViewerBenchWorld world(QStringLiteral("rtsp://127.0.0.1:9/cam"));
  if (!world.ready) {
    state.SkipWithError("not signed in");
    return;
  }
  // A borrowed pointer: the factory sets it and gives the player itself away in a unique_ptr. It
  // is null until the page calls the factory, hence the wait below before the first push.
  BenchFramePlayer* player = nullptr;
  CameraViewerPage page(QVariantMap{{"cameraId", "cam-1"}}, benchViewerPorts([&player] {
                          auto p = std::make_unique<BenchFramePlayer>();
                          player = p.get();
                          return std::unique_ptr<CameraStreamPlayer>(std::move(p));
                        }));
  page.show();
  if (!QTest::qWaitFor([&] { return page.state().player() != nullptr; }, 10000)) {
    state.SkipWithError("the player did not open");
    return;
  }
  CameraViewerBody* body = page.body();
  body->resize(1920, 1080);
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QList<QImage> frames;
  for (int i = 0; i < 8; ++i) {
    QImage f(1280, 720, QImage::Format_RGB32);
    // Hues run 0, 40, up to 280, within the 0 to 359 QColor takes. Neighbouring frames differ, so
    // a picture scaled for one cannot serve the next.
    f.fill(QColor::fromHsv(i * 40, 180, 200));
    frames << f;
  }
  int i = 0;
  for (auto _ : state) {
    player->push(frames.at(i++ % frames.size()));
    QPainter painter(&target);
    body->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMillisecond);

void BM_CaptureStill(benchmark::State& state) {
  if (!GstreamerInit::ready()) {
    state.SkipWithError("no GStreamer");
    return;
  }
  AppRoot root;
  // Both ports below hold a share of the provider, so it lives as long as any copy of them.
  auto provider = std::make_shared<TestCaptureProvider>(QList<TestWebcam>{{"cam-a", "Desk", 0xff3070c0u}});
  CameraCapturePorts ports;
  ports.listCameras = [provider] { return provider->cameras(); };
  ports.openCamera = [provider](QString id) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
    // Reached without suspending, so the closure that holds provider is still there. An await
    // placed before this line would need provider copied into the coroutine first.
    co_return provider->openCamera(id, CameraCaptureScreen::streamSize, CameraCaptureScreen::streamFps);
  };
  for (auto _ : state) {
    // Opening the screen and its camera is kept off the clock; only capture() is meant to be
    // timed.
    state.PauseTiming();
    auto screen = std::make_unique<CameraCaptureScreen>(ports);
    // The body's margins leave a 960-wide area: a 960 x 540 preview.
    screen->resize(992, 900);
    screen->show();
    if (!QTest::qWaitFor([&] { return screen->streamReady(); }, 10000)) {
      state.SkipWithError("the camera did not open");
      return;
    }
    QTest::qWait(100);
    std::optional<QByteArray> bytes;
    QObject::connect(screen.get(), &CameraCaptureScreen::finished, [&bytes](std::optional<QByteArray> b) { bytes = b; });
    state.ResumeTiming();
    screen->capture();
    state.PauseTiming();
    // The event loop is not turned here between capture() and this test, so finished has to be
    // emitted inside the call. If it came later, bytes would still be empty and the benchmark
    // would stop with an error.
    if (!bytes || bytes->isEmpty()) {
      state.SkipWithError("no still");
      return;
    }
    state.counters["width"] = screen->preview()->width();
    state.counters["height"] = screen->preview()->height();
    screen.reset();
    // The next pass, or the end of the loop, pauses the timer again and needs it running.
    state.ResumeTiming();
  }
}
// Each pass also spends at least 100 ms off the clock, so a count the library chose from the timed
// work alone could take long; ten keeps the run bounded.
BENCHMARK(BM_CaptureStill)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
