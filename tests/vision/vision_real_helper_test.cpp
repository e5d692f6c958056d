// The app's own vision helper on Debian's OpenCV, without the YuNet file:
// a face synced from the fake backend as one label (a photograph and its
// mirror image) is recognised in another crop of it, a stranger is not, and
// the embeddings the helper stores are private and readable by the app.

#include "support/test_world.h"

#include "core/services/vision/face_embedding_store.h"
#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

namespace {

// Drives the real Python helper with pictures made afresh for each test. The setup puts the
// recognition model into the cache folder and has the fake backend serve two pictures under one
// label. The first test then needs its order: sync the pictures, have the helper reload them, and
// only then detect, as recognition compares against what was stored. The second test takes the
// object detection path through the same bridge, and the teardown resets the helper process.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RealHelperTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    fixtures = dir.filePath("fixtures");
    const QString maker = qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/tests/vision/fixtures/make_face_fixtures.py";
    // A maker that cannot start or crashes gives a negative code, so comparing with 0 catches that
    // as well as a failed script.
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {maker, fixtures}), 0);
    // QFile::copy does not create folders, so the cache folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(FaceModelsDownloader::cacheDir()));
    // The copy also fails if the target already exists, so each test has to start with an empty
    // cache.
    ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath("w600k_r50.onnx"),
                            QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx")));
    backend.on("GET", "/media/astronaut.png", FakeReply::raw(200, picture("astronaut.png"), "image/png"));
    backend.on("GET", "/media/mirror.png", FakeReply::raw(200, picture("mirror.png"), "image/png"));
    // Two ids under one label: the tests below expect two stored embeddings for one name, not one
    // replacing the other.
    const QJsonArray pictures{
        QJsonObject{{"id", "p1"}, {"label", "Eileen"}, {"type", "face"}, {"imageUrl", "http://localhost/media/astronaut.png"}},
        QJsonObject{{"id", "p2"}, {"label", "Eileen"}, {"type", "face"}, {"imageUrl", "http://localhost/media/mirror.png"}}};
    // The array is captured by value, as the handler runs long after this local is gone. Another
    // label gets a successful reply with an empty list.
    backend.on("GET", "/pictures/byLabelAndType", [pictures](const RecordedRequest& r) {
      const bool eileen = r.query.queryItemValue("label", QUrl::FullyDecoded) == u"Eileen";
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"pictures", eileen ? pictures : QJsonArray{}}}}});
    });
  }
  // The bridge is used through static calls, so its process would otherwise outlive the fixture.
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }
  QByteArray picture(const QString& name) const { return fileBytes(QDir(fixtures).filePath(name)); }
  // A failed run becomes an empty list, which the size checks of the callers then report. Without
  // labels the search is not narrowed to certain names.
  QList<FaceDetectionResult> faces(const QString& name, std::optional<QStringList> labels = std::nullopt) {
    return runTask(FaceRecognitionService::detectAndRecognize(picture(name), labels), Millis(60000))
        .value_or(QList<FaceDetectionResult>{});
  }
  QString fixtures;
};

TEST_F(RealHelperTest, ALabelledFaceIsRecognisedAndAStrangerIsNot) {
  ASSERT_TRUE(runTask(FacePicturesSyncService::syncAllFacePictures("u1", {"Eileen"}), Millis(20000)));
  ASSERT_TRUE(FacePicturesSyncService::hasMetadataForLabels({"Eileen"}));
  // Sent as a raw command because the reply carries the count, while reloadFaces() below gives
  // just a bool.
  OrderedJson reload = OrderedJson::object();
  reload["command"] = "reload_faces";
  const QJsonObject counted =
      runTask(PythonFaceRecognitionBridge::sendCommand(std::move(reload)), Millis(60000)).value_or(QJsonObject{});
  // One face from each of the two synced pictures; a reply without a count would read as 0.
  EXPECT_EQ(counted.value("count").toInt(), 2) << QJsonDocument(counted).toJson().toStdString();
  EXPECT_TRUE(runTask(FaceRecognitionService::reloadFaces(), Millis(60000)).value_or(false));

  const QList<FaceDetectionResult> known = faces("crop.png");
  ASSERT_EQ(known.size(), 1);
  EXPECT_EQ(known[0].label, QString("Eileen"));
  EXPECT_TRUE(known[0].isMatch);
  // The corners are fractions of the picture, not pixels.
  for (double v : {known[0].x1, known[0].y1, known[0].x2, known[0].y2}) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
  // Strictly less, so a box without width fails.
  EXPECT_LT(known[0].x1, known[0].x2);
  EXPECT_LT(known[0].y1, known[0].y2);

  // An unknown face is still reported with its box; it differs from a known one by its label and
  // isMatch.
  const QList<FaceDetectionResult> stranger = faces("other.png");
  ASSERT_EQ(stranger.size(), 1);
  EXPECT_EQ(stranger[0].label, QString("Unknown"));
  EXPECT_FALSE(stranger[0].isMatch);

  // The same crop matched Eileen above, so it is the label list that turns the answer into
  // Unknown. The face itself stays in the result.
  const QList<FaceDetectionResult> filtered = faces("crop.png", QStringList{"Somebody else"});
  ASSERT_EQ(filtered.size(), 1);
  EXPECT_EQ(filtered[0].label, QString("Unknown")) << "only the labels asked for are matched";

  const QList<FaceDetectionResult> frame = faces("frame720p.png");
  ASSERT_EQ(frame.size(), 1) << "a 720p frame, scaled down on the way";
  EXPECT_EQ(frame[0].label, QString("Eileen"));

  // The embeddings the helper stored: readable by the user alone, and by the app.
  struct stat info {};
  // stat() takes the name in the file system's 8-bit encoding, hence encodeName.
  ASSERT_EQ(::stat(QFile::encodeName(FaceEmbeddingStore::file()).constData(), &info), 0);
  // st_mode also holds the file type, which the mask removes. 0600 is read and write for the owner
  // and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const FaceEmbeddingStore::Embeddings stored = FaceEmbeddingStore::instance().load();
  // An assertion that stops the test, as the next line indexes the list.
  ASSERT_EQ(stored.value("Eileen").size(), 2);
  EXPECT_EQ(stored.value("Eileen")[0].size(), 512);
}

TEST_F(RealHelperTest, ObjectsWithoutAModelAndModelsThatAreNotOnnx) {
  const QList<ObjectDetectionResult> objects =
      runTask(FaceRecognitionService::detectObjects(picture("astronaut.png")), Millis(60000)).value_or(QList<ObjectDetectionResult>{});
  // The labels are searched for a person rather than compared as a whole, so further objects in
  // the picture do no harm.
  QStringList labels;
  for (const ObjectDetectionResult& o : objects) labels << o.label;
  EXPECT_TRUE(labels.contains("person")) << labels.join(", ").toStdString();

  OrderedJson command = OrderedJson::object();
  command["command"] = "detect_objects";
  // JSON has no type for raw bytes, so the picture travels as base64 text.
  command["image"] = picture("astronaut.png").toBase64().toStdString();
  command["model_id"] = "checkpoint";
  command["model_url"] = "https://example.org/models/checkpoint.pt";
  const QJsonObject answer = runTask(PythonFaceRecognitionBridge::sendCommand(std::move(command)), Millis(60000)).value_or(QJsonObject{});
  // The reply itself is the failure text in case the helper refuses for another reason.
  EXPECT_TRUE(answer.value("error").toString().contains("ONNX")) << QJsonDocument(answer).toJson().toStdString();

  // Chosen by the user, such a model gives no objects.
  Preferences::instance().setString("local_ai_active_model_object_detection", "checkpoint");
  // The id has to equal the active model set above, as that is what ties the choice to this entry.
  const QJsonArray models{QJsonObject{{"id", "checkpoint"},
                                      {"url", "https://example.org/models/checkpoint.pt"},
                                      {"modalities", QJsonArray{"image"}},
                                      {"tasks", QJsonArray{"object_detection"}}}};
  Preferences::instance().setString("local_ai_user_models_v1", QString::fromUtf8(QJsonDocument(models).toJson()));
  // The fallback holds one object on purpose: a run that gives no value then fails the check
  // instead of passing as an empty result.
  EXPECT_TRUE(runTask(FaceRecognitionService::detectObjects(picture("astronaut.png")), Millis(60000))
                  .value_or(QList<ObjectDetectionResult>{{}})
                  .isEmpty());
}

}  // namespace
