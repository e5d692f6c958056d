// One 1280 x 720 camera frame (JPEG) to recognised faces: scaled to 720 wide
// in a worker, queued, sent to the real vision helper and read back. Four
// webcams share the 700 ms detection cycle, so one frame has 150 ms.

#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/storage/preferences.h"
#include "shell/startup/feature_ports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

template <typename T>
std::optional<T> wait(QCoro::Task<T> task, int limitMs) {
  auto out = std::make_shared<std::optional<T>>();
  auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> { *o = co_await std::move(t); };
  QCoro::Task<> running = run(std::move(task), out);
  QElapsedTimer guard;
  guard.start();
  while (!out->has_value() && guard.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return *out;
}

struct VisionWorld {
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  QByteArray frame;
  QString error;

  VisionWorld() {
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    const QString fixtures = dir.filePath(QStringLiteral("fixtures"));
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HALVIX_FIXTURE_MAKER), fixtures}) != 0) {
      error = QStringLiteral("the fixtures were not made (python3-opencv, python3-onnx, python3-skimage)");
      return;
    }
    QDir().mkpath(FaceModelsDownloader::cacheDir());
    QFile::copy(QDir(fixtures).filePath(QStringLiteral("w600k_r50.onnx")),
                QDir(FaceModelsDownloader::cacheDir()).filePath(QStringLiteral("w600k_r50.onnx")));
    // One label of two pictures, as the face pictures sync leaves it.
    const QString label = QDir(FacePicturesSyncService::getPicturesDirectoryPath()).filePath(QStringLiteral("Eileen"));
    QDir().mkpath(label);
    QJsonArray items;
    for (const QString& name : {QStringLiteral("astronaut.png"), QStringLiteral("mirror.png")}) {
      const QString file = QDir(label).filePath(name);
      QFile::copy(QDir(fixtures).filePath(name), file);
      items.append(QJsonObject{{"file", file},
                               {"points", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}}, QJsonObject{{"x", 512}, {"y", 512}}}},
                               {"label", "Eileen"},
                               {"sourceLabel", "Eileen"},
                               {"pictureId", name}});
    }
    QFile metadata(QDir(label).filePath(QStringLiteral("metadata.json")));
    metadata.open(QIODevice::WriteOnly);
    metadata.write(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
    metadata.close();
    QBuffer buffer(&frame);
    buffer.open(QIODevice::WriteOnly);
    QImage(QDir(fixtures).filePath(QStringLiteral("frame720p.png"))).save(&buffer, "JPEG", 90);
    if (!wait(FaceRecognitionService::reloadFaces(), 60000).value_or(false)) error = QStringLiteral("the helper did not reload the faces");
  }
  ~VisionWorld() {
    // The helper is ended while the root is still here to see it go.
    PythonFaceRecognitionBridge::resetProcess();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

VisionWorld* g_world = nullptr;

void BM_DetectAndRecognize720p(benchmark::State& state) {
  if (!g_world || !g_world->error.isEmpty()) {
    state.SkipWithError(g_world ? g_world->error.toUtf8().constData() : "no world");
    return;
  }
  int recognised = 0;
  for (auto _ : state) {
    const std::optional<QList<FaceDetectionResult>> faces =
        wait(FaceRecognitionService::detectAndRecognize(g_world->frame), 60000);
    if (!faces) {
      state.SkipWithError("no answer within 60 s");
      return;
    }
    for (const FaceDetectionResult& f : *faces) recognised += f.isMatch;
  }
  state.counters["recognisedPerFrame"] = benchmark::Counter(recognised, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DetectAndRecognize720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  if (qgetenv("HALVIX_PYTHON_PATH").isEmpty()) qputenv("HALVIX_PYTHON_PATH", "/usr/bin/python3");
  QApplication app(argc, argv);
  FeaturePorts::provide();
  benchmark::Initialize(&argc, argv);
  {
    VisionWorld world;
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    g_world = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
