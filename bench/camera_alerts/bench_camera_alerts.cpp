// Background face detection: the UI thread's time (its CPU time, start to
// end of the cycle, frames arriving meanwhile included) for one detection
// cycle over N test webcams with a recogniser that answers at once with a
// watched face. Limit for four webcams: 8 ms, so detection never costs a
// frame.

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/runtime/service_owner.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/webrtc/capture_device_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

// Only the difference between two readings taken on the same thread means anything. Time the
// thread spends asleep waiting for events adds nothing to it, and work done on other threads is
// not counted.
double uiThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// N webcams showing the test colours in turn.
class BenchWebcams final : public CaptureDeviceProvider {
public:
  explicit BenchWebcams(int count) : m_count(count) {}
  QList<CaptureDevice> microphones() override { return {}; }
  QList<CaptureDevice> cameras() override {
    QList<CaptureDevice> out;
    for (int i = 0; i < m_count; ++i) out.append({QStringLiteral("cam-%1").arg(i), QStringLiteral("Webcam %1").arg(i)});
    return out;
  }
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString&) override { return nullptr; }
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& id, QSize size, int fps) override {
    static const char* colours[] = {"red", "green", "blue"};
    // Ids have the form "cam-N", so dropping four characters leaves the index: "cam-3" gives 3,
    // and 3 % 3 = 0 opens red again, the same colour as "cam-0". An id with no number after the
    // prefix makes toInt return 0, which is red as well.
    const int i = id.mid(4).toInt();
    return m_colours.openCamera(QString::fromLatin1(colours[i % 3]), size, fps);
  }

private:
  int m_count;
  TestCaptureProvider m_colours;
};

void BM_DetectionCycleUiThread(benchmark::State& state) {
  QTemporaryDir dir;
  ScopedFakeClock clock;
  auto root = std::make_unique<AppRoot>();
  FakeBackend backend;
  ScopedBackendSettings settings(backend, QJsonObject{{"callCapture", "test"}});
  AppEnv::reset();
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
  FakeSecureStore::install();
  CertPinning::setPinTable(QHash<QString, QStringList>{});
  AuthSessionSave save;
  save.token = QStringLiteral("access-1");
  save.refreshToken = QStringLiteral("refresh-1");
  save.userId = QStringLiteral("u1");
  save.expireDateUtc = clock.nowUtc().addSecs(3600).toString(Qt::ISODateWithMs);
  if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) {
    state.SkipWithError("no session");
    return;
  }
  const int webcams = int(state.range(0));
  AIConfigStorage::LabelsByCamera labels;
  // The keys have to match the ids BenchWebcams hands out, and the label the one the recogniser
  // below returns; otherwise the detected face would not be a watched one.
  for (int i = 0; i < webcams; ++i) labels.insert(QStringLiteral("cam-%1").arg(i), {QStringLiteral("Ann")});
  runTask(AIConfigStorage::saveConfig(labels, {}, {}, {}, true));

  BackgroundFaceDetectionService& detection = BackgroundFaceDetectionService::instance();
  detection.setCaptureProvider(std::make_unique<BenchWebcams>(webcams));
  // Captures nothing and never suspends, so the task is finished as soon as it is called and adds
  // no waiting to a cycle.
  detection.setRecognizer([](QByteArray, QStringList) -> QCoro::Task<QList<FaceDetectionResult>> {
    FaceDetectionResult face;
    face.label = QStringLiteral("Ann");
    face.confidence = 0.9;
    face.x2 = face.y2 = 0.5;
    co_return QList<FaceDetectionResult>{face};
  });
  runTask(detection.startIfConfigured(), Millis(10000));
  // Waiting turns the event loop, which lets frames be delivered, until each webcam has one. A
  // cycle begun earlier could find webcams with nothing to take a still from.
  if (!detection.isRunning() ||
      !QTest::qWaitFor([&] { return detection.webcamsWithFrames() == webcams; }, 10000)) {
    state.SkipWithError("the webcams did not open");
    return;
  }
  for (auto _ : state) {
    const int before = detection.cyclesFinished();
    const double start = uiThreadSeconds();
    runTask(detection.runCycle(), Millis(10000));
    // Exactly one cycle may end between the two readings: with none there is nothing to time, and
    // a second one would have its CPU time counted into this iteration.
    if (detection.cyclesFinished() != before + 1 || detection.stillsTaken() < webcams) {
      state.SkipWithError("the cycle did not run");
      return;
    }
    state.SetIterationTime(uiThreadSeconds() - start);
  }
  runTask(detection.stop());
}
// Arg(4) is the webcam count read through state.range(0). UseManualTime makes the reported figure
// the CPU seconds passed to SetIterationTime; without it the library would report its own clock.
BENCHMARK(BM_DetectionCycleUiThread)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

}  // namespace
