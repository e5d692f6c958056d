// Face recognition on the cameras screen through the real recognition
// service and its helper process: a fake helper script, started from an
// absolute path, answers fixed faces, and the names are drawn over the
// webcam's tile.

#include "cameras_world.h"

#include "support/stand_in_recognizer.h"

#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char* kFaceLoopHelper = R"(import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
for line in sys.stdin:
    c = json.loads(line)
    with open(os.path.join(here, "responses.json")) as f:
        answer = json.load(f).get(c["command"], {"error": "no answer scripted"})
    answer["id"] = c["id"]
    print(json.dumps(answer), flush=True)
)";

}  // namespace

class FaceLoopHelperTest : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    const QString script = QDir(dir.path()).absoluteFilePath("face_loop_helper.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kFaceLoopHelper);
    f.close();
    PythonFaceRecognitionBridge::setScriptSource(script);
    ASSERT_TRUE(placeStandInRecognizer());
    const QString helperDir = QFileInfo(PythonFaceRecognitionBridge::scriptCopyPath()).absolutePath();
    QDir().mkpath(helperDir);
    const QJsonArray faces{
        QJsonObject{{"bbox", QJsonObject{{"x1", 0.2}, {"y1", 0.2}, {"x2", 0.45}, {"y2", 0.6}}},
                    {"label", "Ada"}, {"confidence", 0.93}, {"isMatch", true}},
        QJsonObject{{"bbox", QJsonObject{{"x1", 0.6}, {"y1", 0.2}, {"x2", 0.8}, {"y2", 0.6}}},
                    {"label", "Zed"}, {"confidence", 0.4}, {"isMatch", false}}};
    QFile answers(QDir(helperDir).filePath("responses.json"));
    ASSERT_TRUE(answers.open(QIODevice::WriteOnly));
    answers.write(QJsonDocument(QJsonObject{{"detect_and_recognize", QJsonObject{{"faces", faces}}},
                                            {"reload_faces", QJsonObject{{"success", true}}}})
                      .toJson());
    answers.close();
    ASSERT_TRUE(runTask(FaceRecognitionService::isAvailable(), Millis(20000)).value_or(false));
    backend.on("GET", "/cameras", listReply({webcam("w1", "Desk webcam", "red", "Red", "pc-1")}));
    backend.on("GET", "/pictures/byLabelAndType", okReply(QJsonObject{{"pictures", QJsonArray{}}}));
    ASSERT_TRUE(runTask(AIConfigStorage::saveConfig({{"red", {"Ada"}}}, {}, {}, {}, true)));
  }
  void TearDown() override {
    screen.reset();
    PythonFaceRecognitionBridge::resetProcess();
    CamerasWorld::TearDown();
  }
  std::unique_ptr<CamerasScreen> screen;
};

TEST_F(FaceLoopHelperTest, NamesFromTheHelperAreDrawnOverTheWebcamTile) {
  screen = std::make_unique<CamerasScreen>(webcams({{"red", "Red", 0xff303030u}}));
  screen->resize(900, 600);
  screen->show();
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->state().loading() && screen->state().openFeedCount() == 1; },
                         15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().aiConfig().labelsFor("red") == QStringList{"Ada"}; }, 5000));
  screen->state().setFaceRecognitionOn(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().faceLoop().timerRunning(); }, 10000));
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->state().faceResults().value("red").isEmpty(); }, 20000,
                         Millis(100)));
  const QList<FaceDetectionResult> faces = screen->state().faceResults().value("red");
  ASSERT_EQ(faces.size(), 2);
  EXPECT_EQ(faces[0].label, "Ada");
  EXPECT_TRUE(faces[0].isMatch);
  EXPECT_EQ(faces[1].label, "Unknown") << "an unmatched face";

  auto* tile = screen->findChild<LocalCameraViewer*>();
  ASSERT_TRUE(tile);
  QCoreApplication::processEvents();
  const QImage shot = tile->grab().toImage();
  // Over a dark picture the unknown face's box and label are the only red.
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100) ++red;
    }
  EXPECT_GT(red, 100) << "the faces are drawn over the tile";
  screen->state().setFaceRecognitionOn(false);
  QCoreApplication::processEvents();
  const QImage off = tile->grab().toImage();
  int redOff = 0;
  for (int y = 0; y < off.height(); ++y)
    for (int x = 0; x < off.width(); ++x) {
      const QRgb p = off.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 100 && qBlue(p) < 100) ++redOff;
    }
  EXPECT_EQ(redOff, 0) << "switched off, no faces are drawn";
}
