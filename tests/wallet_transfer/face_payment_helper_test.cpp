// The payment face check on the app's own vision helper, with a recognition
// model in its cache (the synthetic stand-in) and with none, where the
// system's OpenCV (LBPH) learns the faces from the pictures: the astronaut
// photograph enrolled on the backend under the user's id comes to this
// computer with the check, then a shifted crop of it from the capture
// stand-in is the user, and a face of another photograph is not.

#include "wallet_transfer/wallet_transfer_world.h"

#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

namespace {

QByteArray helperFixture(const QString& folder, const QString& name) {
  QFile f(QDir(folder).filePath(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FacePaymentHelperTest : public TransferWorld {
protected:
  void SetUp() override {
    TransferWorld::SetUp();
    FacePaymentAuth::setRecognizer(nullptr);
    FacePaymentAuth::setEnrolments(nullptr);
    fixtures = dir.filePath("fixtures");
    const QString maker = qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/tests/vision/fixtures/make_face_fixtures.py";
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {maker, fixtures}), 0);
    backend.on("GET", "/media/astronaut.png", FakeReply::raw(200, helperFixture(fixtures, "astronaut.png"), "image/png"));
    const QJsonArray pictures{QJsonObject{
        {"id", "p1"}, {"label", "u1"}, {"type", "face"}, {"imageUrl", "http://localhost/media/astronaut.png"}}};
    backend.on("GET", "/pictures/byLabelAndType", [pictures](const RecordedRequest& r) {
      const bool user = r.query.queryItemValue("label", QUrl::FullyDecoded) == u"u1";
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"pictures", user ? pictures : QJsonArray{}}}}});
    });
  }
  void useModel(bool model) {
    PythonFaceRecognitionBridge::resetProcess();
    const QString cached = QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx");
    QFile::remove(cached);
    if (!model) return;
    ASSERT_TRUE(QDir().mkpath(FaceModelsDownloader::cacheDir()));
    ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath("w600k_r50.onnx"), cached));
  }
  void TearDown() override {
    PythonFaceRecognitionBridge::resetProcess();
    TransferWorld::TearDown();
  }
  FacePaymentResult confirmWith(const QString& picture) {
    camera.answer = helperFixture(fixtures, picture);
    QWidget page;
    return runTask(FacePaymentAuth::confirm(&page), Millis(90000)).value_or(FacePaymentResult::unavailable());
  }
  QString fixtures;
};

TEST_F(FacePaymentHelperTest, TheEnrolledFaceIsTheUserAndAnotherIsNot) {
  const struct {
    const char* label;
    bool model;
  } engines[] = {{"a recognition model", true}, {"the system's OpenCV, no model", false}};
  for (const auto& engine : engines) {
    SCOPED_TRACE(engine.label);
    ASSERT_NO_FATAL_FAILURE(useModel(engine.model));
    dialogs.shown.clear();
    const FacePaymentResult user = confirmWith("crop.png");
    EXPECT_EQ(user.outcome, FacePaymentOutcome::matched) << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(user.nonce.value_or(QString()).size(), 43);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    const FacePaymentResult stranger = confirmWith("other.png");
    EXPECT_EQ(stranger.outcome, FacePaymentOutcome::cancelled) << "the question was dismissed";
    EXPECT_EQ(dialogs.titles(), QStringList{"Face not recognised"});
  }
}

}  // namespace
