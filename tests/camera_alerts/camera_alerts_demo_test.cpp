// The demo backend as a developer runs it: its account watches its demo
// face on the picture webcam, which shows her, and background detection's
// push alert reaches the demo backend.

#include "support/demo_backend_process.h"
#include "support/test_world.h"

#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/api/api_client.h"

#include <QFileInfo>

namespace {

class CameraAlertsDemoTest : public TestWorld {
protected:
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }
};

TEST_F(CameraAlertsDemoTest, TheDemoFaceOnThePictureWebcamLogsAPush) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  DemoBackend demo;
  ASSERT_TRUE(demo.start());
  taskResult(ApiClient::login(demo.printed("account"), demo.printed("password")), Millis(20000));
  const QString user = AccountSession::current().userId();
  ASSERT_FALSE(user.isEmpty());
  ASSERT_TRUE(runTask(FacePicturesSyncService::syncAllFacePictures(user, {"Eileen"}), Millis(30000)));
  ASSERT_TRUE(runTask(FaceRecognitionService::reloadFaces(), Millis(120000)).value_or(false));
  taskResult(AIConfigStorage::saveConfig({{"picture", {"Eileen"}}}, {}, {},
                                         {{"picture", {UserNotificationConfig(user, "Demo", {"Eileen"}, false, false, true)}}},
                                         true));

  BackgroundFaceDetectionService& detection = BackgroundFaceDetectionService::instance();
  ASSERT_TRUE(runTask(detection.startIfConfigured(), Millis(10000)));
  ASSERT_TRUE(detection.openDeviceIds().contains("picture"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return detection.webcamsWithFrames() == int(detection.openDeviceIds().size()); }, 30000))
      << detection.openDeviceIds().join(",").toStdString() << " with frames " << detection.webcamsWithFrames();
  const auto pushed = [&demo] {
    for (const DemoBackend::Logged& r : demo.requests())
      if (r.path == QLatin1String("/notification/push")) return true;
    return false;
  };
  for (int i = 0; i < 3 && !pushed(); ++i) {
    const int before = detection.cyclesFinished();
    clock.advance(BackgroundFaceDetectionService::detectionInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detection.cyclesFinished() > before; }, 60000));
    (void)QTest::qWaitFor(pushed, 2000);
  }
  EXPECT_TRUE(pushed());
}

}  // namespace
