// The cameras screen: twelve webcam tiles, each with a new 640 x 480 frame
// and two face boxes, laid out and painted at 1920 x 1080 (limit 16 ms, one
// frame); the screen built from a cached list of 40 cameras to its first
// painted grid (limit 200 ms); one face recognition pass over three
// 640 x 480 webcams with a recogniser that answers at once, as time spent
// on the UI thread (limit 5 ms, so video stays smooth); and the AI Config
// tab of 20 cameras and 30 labels with cached face pictures to its first
// paint (limit 200 ms). A detector page: a 4 KiB chunk of a runner's output
// appended to a panel holding 1 MiB and repainted (limit 16 ms), and the
// page with 20 cameras, 30 labels and 10 people loaded to its first paint
// (limit 200 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/shared_network.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/cameras/presentation/controller/ai_config_previews.h"
#include "features/cameras/presentation/controller/cameras_screen_state.h"
#include "features/cameras/presentation/controller/face_recognition_loop.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/widgets/ai_config_view.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "features/cameras/presentation/screens/ai_model_detail_screen.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "bench_wait.h"
#include "../common/window_paint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// Times `open` once an iteration after one open off the clock: by the time a
// user opens the page the program has done what comes first (its fonts, its
// connections). `open` gives the seconds the page took, or less than 0 when it
// did not show.
void timeOpensAfterOne(benchmark::State& state, const std::function<double()>& open, const char* failure) {
  bool warm = false;
  for (auto _ : state) {
    if (!warm) warm = open() >= 0;
    const double seconds = open();
    if (seconds < 0) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// CPU time of the calling thread: the UI thread's share of work that also
// waits for workers.
double benchThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QImage benchFrame(int i) {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
  return image;
}

void BM_LiveGridRepaint(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  AppRoot root;
  QWidget grid;
  auto* layout = new QGridLayout(&grid);
  layout->setSpacing(8);
  QList<LocalCameraViewer*> viewers;
  for (int i = 0; i < tiles; ++i) {
    CameraItem c = CameraItem::local(QStringLiteral("v%1").arg(i), QStringLiteral("Webcam %1").arg(i), i,
                                     QStringLiteral("Webcam %1").arg(i));
    auto* v = new LocalCameraViewer(c, nullptr, std::nullopt, true);
    viewers << v;
    layout->addWidget(v, i / 4, i % 4);
  }
  grid.resize(1920, 1080);
  grid.show();
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // A frame-carrying feed stands in through showFrame; the viewer then paints the video.
  TestCaptureProvider provider;
  std::vector<std::unique_ptr<LocalCameraFeed>> feeds;
  for (int i = 0; i < tiles; ++i) {
    feeds.push_back(std::make_unique<LocalCameraFeed>(provider.openCamera("red", QSize(64, 48), 5)));
    QString error;
    (void)feeds.back()->start(&error);
    viewers[i]->setFeed(feeds.back().get());
  }
  const QList<FaceDetectionResult> faces = [] {
    FaceDetectionResult a;
    a.x1 = 0.1, a.y1 = 0.2, a.x2 = 0.3, a.y2 = 0.5, a.label = QStringLiteral("Ada"), a.confidence = 0.9, a.isMatch = true;
    FaceDetectionResult b = a;
    b.x1 = 0.6, b.x2 = 0.8, b.isMatch = false, b.label.reset();
    return QList<FaceDetectionResult>{a, b};
  }();
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < tiles; ++i) {
      viewers[i]->showFrame(benchFrame(n + i));
      viewers[i]->setFaces(faces, true);
    }
    ++n;
    layout->invalidate();
    layout->activate();
    QPainter painter(&target);
    grid.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  for (auto& f : feeds) f->release();
}
BENCHMARK(BM_LiveGridRepaint)->Arg(12)->Unit(benchmark::kMillisecond);

// Whether no request of the account is still under way.
bool requestsAnswered() {
  for (const QNetworkReply* reply : SharedNetwork::manager().findChildren<QNetworkReply*>())
    if (reply->isRunning()) return false;
  return true;
}

// `done` holds, and still holds a moment later: an answer may start the
// next requests a few turns after it lands (the AI settings follow the
// camera list).
template <typename Done>
bool untilSettled(Done done) {
  if (!BenchWait::until(done, 10000)) return false;
  QTest::qWait(50);
  return BenchWait::until(done, 10000);
}

// The signed-in account with its last camera list in the cache; the
// backend's own answer never comes, so only the cache is painted.
struct CachedCamerasWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit CachedCamerasWorld(int count) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{{"callCapture", "test"}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    backend.on("GET", "/cameras", FakeReply::never());
    backend.on("GET", "/cameras/*", FakeReply::never());
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) return;
    QJsonArray items;
    for (int i = 0; i < count; ++i)
      items.append(CamerasScreenState::cameraToMap(
          CameraItem::fromMap(QJsonObject{{"cameraId", QStringLiteral("cam-%1").arg(i)},
                                          {"name", QStringLiteral("Camera %1").arg(i)},
                                          {"cameraType", "ip"}})));
    ready = runTask(AppDataCache::instance().writeJson(CamerasScreenState::cacheKey("u1"), {{"items", items}}))
                .value_or(false);
  }
};

void BM_CamerasFirstPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CachedCamerasWorld world(count);
  if (!world.ready) {
    state.SkipWithError("the cache was not written");
    return;
  }
  // The backend's list and the tiles' stream addresses come once the cached
  // page is painted, so only the cache shows inside the clock. Answered
  // then, the connections they came on stay open for the next open, as the
  // program's do: requests cut by the page's closing would cost the next
  // open new TLS handshakes.
  QJsonArray listed;
  for (int i = 0; i < count; ++i)
    listed.append(QJsonObject{{"cameraId", QStringLiteral("cam-%1").arg(i)},
                              {"name", QStringLiteral("Camera %1").arg(i)},
                              {"cameraType", "ip"}});
  const FakeReply answer = FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cameras", listed}}}});
  auto gate = std::make_shared<Completer<bool>>();
  const auto heldUntilPainted = [gate](FakeReply reply) {
    return [gate, reply](const RecordedRequest&) {
      return FakeReply::deferred([held = *gate, reply]() -> QCoro::Task<FakeReply> {
        (void)co_await held.future();
        co_return reply;
      });
    };
  };
  world.backend.on("GET", "/cameras", heldUntilPainted(answer));
  world.backend.on("GET", "/cameras/*", heldUntilPainted(FakeReply::raw(404)));
  // The window's pixels are there before the page is.
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  // One page made and painted; its time, or a negative number when the cameras did not show.
  const auto firstPaint = [&]() -> double {
    *gate = Completer<bool>();
    QElapsedTimer took;
    took.start();
    auto screen = std::make_unique<CamerasScreen>();
    screen->resize(1920, 1080);
    screen->show();
    if (!BenchWait::until([&] { return screen->cardKeys().size() == count; }, 10000)) return -1;
    QPainter painter(&target);
    screen->render(&painter);
    painter.end();
    const double seconds = static_cast<double>(took.nsecsElapsed()) / 1e9;
    gate->complete(true);
    (void)untilSettled([&] { return !screen->state().loading() && requestsAnswered(); });
    screen.reset();
    QCoreApplication::processEvents();
    return seconds;
  };
  // The program has its fonts loaded and its first page drawn long before Cameras is opened.
  timeOpensAfterOne(state, firstPaint, "the cached cameras did not show");
}
BENCHMARK(BM_CamerasFirstPaint)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_FaceLoopPass(benchmark::State& state) {
  const int webcams = static_cast<int>(state.range(0));
  CachedCamerasWorld world(0);
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  TestCaptureProvider provider;
  std::vector<std::unique_ptr<LocalCameraFeed>> feeds;
  QList<CameraItem> cameras;
  const QStringList colours{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
  for (int i = 0; i < webcams; ++i) {
    const QString device = colours[i % colours.size()];
    feeds.push_back(std::make_unique<LocalCameraFeed>(provider.openCamera(device, QSize(640, 480), 30)));
    QString error;
    (void)feeds.back()->start(&error);
    cameras << CameraItem::local(device, QStringLiteral("Webcam %1").arg(i), i, QStringLiteral("Webcam %1").arg(i));
  }
  CameraAiConfigState config([cameras] { return cameras; });
  for (const CameraItem& c : cameras) config.toggleLabel(CameraAiConfigState::cameraKey(c), QStringLiteral("Ada"));
  FaceRecognitionLoop::Sources sources;
  sources.localCameras = [cameras] { return cameras; };
  sources.allCameras = [cameras] { return cameras; };
  sources.renderer = [&](const QString& id) -> VideoRenderer* {
    for (int i = 0; i < webcams; ++i)
      if (cameras[i].localDeviceId == id) return feeds[size_t(i)]->renderer();
    return nullptr;
  };
  int published = 0;
  sources.publish = [&](const QString&, const QList<FaceDetectionResult>&) { ++published; };
  FaceRecognitionLoop loop(config, std::move(sources));
  FaceDetectionResult ada;
  ada.x1 = 0.2, ada.y1 = 0.2, ada.x2 = 0.4, ada.y2 = 0.5, ada.label = QStringLiteral("Ada"), ada.confidence = 0.9,
  ada.isMatch = true;
  loop.setRecognizer([ada](QByteArray, QStringList) -> QCoro::Task<QList<FaceDetectionResult>> {
    QList<FaceDetectionResult> faces{ada};
    co_return faces;
  });
  loop.setReload([]() -> QCoro::Task<bool> { co_return true; });
  loop.setOn(true);
  (void)QTest::qWaitFor([&] {
    return std::all_of(feeds.begin(), feeds.end(), [](const auto& f) { return f->renderer()->framesRendered() > 0; });
  }, 10000);
  (void)runTask(loop.runPass(), Millis(10000));  // the loop starts watching the renderers
  QTest::qWait(500);
  for (auto _ : state) {
    // After any pass the loop's own timer started.
    (void)QTest::qWaitFor([&] { return !loop.isRecognizing(); }, 5000);
    const int before = published;
    const double start = benchThreadSeconds();
    if (!runTask(loop.runPass(), Millis(10000)) || published - before < webcams) {
      std::fprintf(stderr, "recognised %d of %d webcams\n", published - before, webcams);
      state.SkipWithError("the pass did not recognise every webcam");
      break;
    }
    state.SetIterationTime(benchThreadSeconds() - start);
  }
  loop.setOn(false);
  for (auto& f : feeds) f->release();
}
BENCHMARK(BM_FaceLoopPass)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_AiConfigTabFirstPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int labels = 30;
  CachedCamerasWorld world(count);
  if (!world.ready) {
    state.SkipWithError("the cache was not written");
    return;
  }
  QJsonArray pairs;
  QJsonObject cached;
  for (int i = 0; i < labels; ++i) {
    QImage face(96, 96, QImage::Format_RGB32);
    face.fill(QColor::fromHsv((i * 23) % 360, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    const QString label = QStringLiteral("Person %1").arg(i);
    pairs.append(QJsonObject{{"label", label}, {"type", "face"}});
    cached.insert(AiConfigPreviews::normalizeLabel(label),
                  QJsonObject{{"imageBase64", QString::fromLatin1(png.toBase64())}, {"imageUrl", ""}});
  }
  world.backend.on("GET", "/pictures/labelsAndTypes",
                   FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"items", pairs}}}}));
  // Answered, so no request of one tab holds a connection the next one needs.
  world.backend.on("GET", "/pictures/byLabelAndType",
                   FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"pictures", QJsonArray{}}}}}));
  QJsonArray listed;
  for (int i = 0; i < count; ++i)
    listed.append(QJsonObject{{"cameraId", QStringLiteral("cam-%1").arg(i)},
                              {"name", QStringLiteral("Camera %1").arg(i)},
                              {"cameraType", "ip"}});
  world.backend.on("GET", "/cameras",
                   FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cameras", listed}}}}));
  world.backend.on("GET", "/api/cameras/*", FakeReply::raw(404));
  (void)Preferences::instance().setString(AiConfigPreviews::cacheKey(QStringLiteral("u1")),
                                          QString::fromUtf8(QJsonDocument(cached).toJson(QJsonDocument::Compact)));
  // The window's pixels are there before the tab is, and the tab opens in
  // the window the program already shows.
  QImage target(1280, 900, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  QWidget window;
  window.resize(1280, 900);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  // One tab made and painted; its time, or a negative number when it did not fill.
  const auto firstPaint = [&]() -> double {
    // The tab is one of the Cameras page's: the page started its state when
    // it opened, and by the time the tab is chosen the camera list, the
    // labels and each camera's settings are in.
    auto screenState = std::make_unique<CamerasScreenState>(CamerasScreenPorts{});
    screenState->start();
    const auto loaded = [&] {
      return !screenState->loading() && screenState->allCameras().size() == count &&
             screenState->aiConfig().availableLabels().size() == labels && requestsAnswered();
    };
    if (!untilSettled(loaded)) {
      std::fprintf(stderr, "the cameras page did not load\n");
      return -1;
    }
    QElapsedTimer took;
    took.start();
    auto view = std::make_unique<AiConfigView>(*screenState, &window);
    view->resize(1280, 900);
    view->show();
    if (!BenchWait::until(
            [&] {
              return screenState->aiConfig().availableLabels().size() == labels && view->builtCards() > 0 &&
                     view->previews().previews().size() == labels;
            },
            10000)) {
      std::fprintf(stderr, "labels %d, cards %d, previews %d\n", int(screenState->aiConfig().availableLabels().size()),
                   view->builtCards(), int(view->previews().previews().size()));
      return -1;
    }
    view->refresh();
    QPainter painter(&target);
    view->render(&painter);
    painter.end();
    const double seconds = static_cast<double>(took.nsecsElapsed()) / 1e9;
    (void)BenchWait::until(requestsAnswered, 10000);
    view.reset();
    screenState.reset();
    QCoreApplication::processEvents();
    return seconds;
  };
  // The account's connection to the backend is open by the time the tab is visited.
  timeOpensAfterOne(state, firstPaint, "the tab did not fill");
}
BENCHMARK(BM_AiConfigTabFirstPaint)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_DetectorOutputAppend(benchmark::State& state) {
  AppRoot root;
  std::unique_ptr<QPlainTextEdit> panel(AiModelDetailScreen::makeOutputPanel(nullptr));
  panel->resize(900, 320);
  panel->show();
  const QString line = QStringLiteral("camera rtsp://cam/live: 1 person, 0 cars, 1 package at frame 000000\n");
  QString mib;
  while (mib.size() < 1024 * 1024) mib += line;
  AiModelDetailScreen::appendOutput(panel.get(), mib);
  QString chunk;
  while (chunk.size() < 4096) chunk += line;
  chunk.truncate(4096);
  QImage target(900, 320, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    AiModelDetailScreen::appendOutput(panel.get(), chunk);
    QPainter painter(&target);
    panel->render(&painter);
    painter.end();
  }
}
BENCHMARK(BM_DetectorOutputAppend)->Unit(benchmark::kMillisecond);

// The signed-in account with cameras, labels, people and hubs answered at once.
struct DetectorPageWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  QSet<QString> unavailable;
  bool ready = false;

  explicit DetectorPageWorld(int cameras) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{{"callCapture", "test"}});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    const auto ok = [](const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); };
    QJsonArray list;
    for (int i = 0; i < cameras; ++i)
      list.append(QJsonObject{{"cameraId", QStringLiteral("cam-%1").arg(i)},
                              {"name", QStringLiteral("Camera %1").arg(i)}, {"cameraType", "ip"}});
    backend.on("GET", "/cameras", ok(QJsonObject{{"cameras", list}}));
    QJsonArray labels;
    for (int i = 0; i < 30; ++i) labels.append(QJsonObject{{"label", QStringLiteral("Person %1").arg(i)}, {"type", "face"}});
    backend.on("GET", "/pictures/labelsAndTypes", ok(QJsonObject{{"items", labels}}));
    QJsonArray people;
    for (int i = 0; i < 10; ++i)
      people.append(QJsonObject{{"connectionId", QStringLiteral("k%1").arg(i)},
                                {"user", QJsonObject{{"userId", QStringLiteral("u%1").arg(i + 2)},
                                                     {"firstName", QStringLiteral("Friend %1").arg(i)}}}});
    backend.on("GET", "/connections/list", ok(people));
    backend.on("GET", "/Hub/getByUserId", ok(QJsonArray{QJsonObject{{"deviceId", "h1"}, {"deviceName", "Attic"}}}));
    backend.on("GET", "/api/cameras/*", ok(QJsonArray{}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};

void BM_ModelDetailFirstPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  DetectorPageWorld world(count);
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  const AiModelDto model = AiModelDto::fromMap(QJsonObject{{"id", "m1"}, {"modelName", "Faces"}, {"modelType", "face"}});
  AiModelDetailPorts ports;
  ports.listWebcams = [] { return QList<CaptureDevice>{}; };
  ports.makeRunner = localDetectorRunnerFactory();
  // The window's pixels are there before the page is, and the page opens in
  // the window the program already shows, as a page pushed onto it does.
  QImage target(1280, 1600, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  // Opens whose last rows the window had not painted within a few turns, so the bench rendered them.
  int rendered = 0;
  QWidget window;
  window.resize(1280, 1600);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  // One page made and painted; its time, or a negative number when it did not load.
  const auto firstPaint = [&]() -> double {
    QElapsedTimer took;
    took.start();
    auto page = std::make_unique<AiModelDetailScreen>(model, world.unavailable, ports, &window);
    WindowPaints paints(page.get());
    page->resize(1280, 1600);
    page->show();
    AiModelDetailState& s = page->state();
    if (!BenchWait::until([&] {
          return !s.loadingCameras() && !s.loadingConnections() && s.allCameras().size() == count &&
                 s.labels().size() == 30 && s.connectedPeople().size() == 10 && !s.hubs().isEmpty();
        }, 10000))
      return -1;
    // The window paints each answer's rows and chips as they come: done once
    // it has painted the last of each, each made anew when its answer landed.
    const auto named = [&](QString name) { return [&page, name] { return page->findChild<QWidget*>(name); }; };
    if (!paints.finish(target, named(QStringLiteral("ai-model-camera-") + s.allCameras().last().id)) ||
        !paints.finish(target, named(QStringLiteral("ai-model-label-") + AiModelDetailState::labelKey(s.labels().last()))) ||
        !paints.finish(target, named(QStringLiteral("ai-model-person-") + s.connectedPeople().last().user.userId)))
      ++rendered;
    const double seconds = static_cast<double>(took.nsecsElapsed()) / 1e9;
    // A person stays on the page until what it asked is answered, and the
    // connections it went on stay open for the next page: a page closed
    // while they are under way would cut them, and the next open would pay
    // new handshakes.
    (void)BenchWait::until(requestsAnswered, 10000);
    page.reset();
    QCoreApplication::processEvents();
    return seconds;
  };
  // The account's connections to the backend are open by the time a model's page is visited.
  timeOpensAfterOne(state, firstPaint, "the page did not load");
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_ModelDetailFirstPaint)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
