// The whole way on the app's own vision helper (Debian's OpenCV, the small
// stand-in recogniser): a test webcam shows the astronaut photograph, her
// label is synced from the fake backend and watched by a recipient with
// push and e-mail. Within two cycles both alerts reach the fake backend;
// then nothing for five minutes of the fake clock, and then again.

#include "support/test_world.h"

#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

QByteArray endToEndFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CameraAlertsEndToEndTest : public TestWorld {
protected:
  QJsonObject extraSettings() const override {
    return {{"callCapture", "test"}, {"callCapturePicture", dir.filePath("fixtures/astronaut.png")}};
  }
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    fixtures = dir.filePath("fixtures");
    const QString maker = qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/tests/vision/fixtures/make_face_fixtures.py";
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {maker, fixtures}), 0);
    ASSERT_TRUE(QDir().mkpath(FaceModelsDownloader::cacheDir()));
    ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath("w600k_r50.onnx"),
                            QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx")));
    const QByteArray photo = endToEndFileBytes(QDir(fixtures).filePath("astronaut.png"));
    const QByteArray mirror = endToEndFileBytes(QDir(fixtures).filePath("mirror.png"));
    backend.on("GET", "/media/astronaut.png", FakeReply::raw(200, photo, "image/png"));
    backend.on("GET", "/media/mirror.png", FakeReply::raw(200, mirror, "image/png"));
    const QJsonArray pictures{
        QJsonObject{{"id", "p1"}, {"label", "astronaut"}, {"type", "face"}, {"imageUrl", "http://localhost/media/astronaut.png"}},
        QJsonObject{{"id", "p2"}, {"label", "astronaut"}, {"type", "face"}, {"imageUrl", "http://localhost/media/mirror.png"}}};
    backend.on("GET", "/pictures/byLabelAndType", FakeReply::json(QJsonObject{
                                                      {"success", true}, {"data", QJsonObject{{"pictures", pictures}}}}));
    backend.on("POST", "/notification/push", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("POST", "/notification/email", FakeReply::json(QJsonObject{{"success", true}}));
  }
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }

  static BackgroundFaceDetectionService& detection() { return BackgroundFaceDetectionService::instance(); }
  void cycle() {
    const int before = detection().cyclesFinished();
    clock.advance(BackgroundFaceDetectionService::detectionInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detection().cyclesFinished() > before; }, 60000));
  }
  QString fixtures;
};

TEST_F(CameraAlertsEndToEndTest, TheAstronautOnAWebcamAlertsHerWatcher) {
  ASSERT_TRUE(runTask(FacePicturesSyncService::syncAllFacePictures("u1", {"astronaut"}), Millis(20000)));
  ASSERT_TRUE(runTask(FaceRecognitionService::reloadFaces(), Millis(60000)).value_or(false));
  taskResult(AIConfigStorage::saveConfig(
      {{"picture", {"astronaut"}}}, {}, {},
      {{"picture", {UserNotificationConfig("u2", "Two", {"astronaut"}, true, false, true)}}}, true));

  ASSERT_TRUE(runTask(detection().startIfConfigured(), Millis(10000)));
  ASSERT_TRUE(detection().openDeviceIds().contains("picture"));
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().webcamsWithFrames() == int(detection().openDeviceIds().size()); }, 30000))
      << detection().openDeviceIds().join(",").toStdString() << " with frames " << detection().webcamsWithFrames();
  for (int i = 0; i < 2 && backend.requestsTo("/notification/push").isEmpty(); ++i) cycle();

  const QRegularExpression alert(R"(^astronaut was detected on Test camera \(picture\) \(\d{1,3}%\)$)");
  ASSERT_EQ(backend.requestsTo("/notification/push").size(), 1);
  ASSERT_EQ(backend.requestsTo("/notification/email").size(), 1);
  for (const char* path : {"/notification/push", "/notification/email"}) {
    const QString message = backend.requestsTo(path).first().json().value("message").toString();
    EXPECT_TRUE(alert.match(message).hasMatch()) << message.toStdString();
  }
  ASSERT_FALSE(detection().detections().value().value("picture").isEmpty());
  const qint64 sent = backend.requestsTo("/notification/push").first().monotonicMs;

  // Five minutes later to the tick: 428 ticks fall inside them.
  clock.advance(Millis(426 * 700));  // one cycle runs, the other ticks skip it
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().cyclesFinished() == detection().cyclesRun(); }, 60000));
  while (clock.monotonicMs() + 700 < sent + 5 * 60000) cycle();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 1);
  cycle();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2);
  EXPECT_EQ(backend.requestsTo("/notification/email").size(), 2);
}

}  // namespace
