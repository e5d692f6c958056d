// The picture pages on the app's own helper and Debian's OpenCV: a face
// synced from the fake backend is boxed and named, a photo without a face
// reads "No faces found.", the object page counts without a model, and
// segmentation and image-to-3D, which have no runtime here, say so.

#include "vision_pages_world.h"

#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "features/local_ai/use_cases/face_detection/face_detection_page.h"
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"

#include <QProcess>

using namespace localai;

namespace {

// Drives the face and object pages from a gallery pick to the status text they show. The fixture
// has a Python script write photos and a model file, then puts the model in the cache directory.
// The face test serves two pictures of one label from the fake backend and syncs them before the
// page picks a photo, because a name can be matched only against enrolled faces. The object test
// picks first with no model chosen, then chooses models before it builds the pages for the other
// two modes.
class RealHelperPagesTest : public VisionPagesWorld {
protected:
  void SetUp() override {
    VisionPagesWorld::SetUp();
    fixtures = dir.filePath("fixtures");
    // HALVIX_SOURCE_DIR has to be set: without it the path would start at /tests instead of the
    // source tree.
    const QString maker = qEnvironmentVariable("HALVIX_SOURCE_DIR") + "/tests/vision/fixtures/make_face_fixtures.py";
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {maker, fixtures}), 0);
    ASSERT_TRUE(QDir().mkpath(FaceModelsDownloader::cacheDir()));
    // QFile::copy creates no directories and does not overwrite, so mkpath comes first and the
    // cache must not hold this file yet.
    ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath("w600k_r50.onnx"),
                            QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx")));
  }
  void serveEileen() {
    QFile a(QDir(fixtures).filePath("astronaut.png")), m(QDir(fixtures).filePath("mirror.png"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && m.open(QIODevice::ReadOnly));
    backend.on("GET", "/media/astronaut.png", FakeReply::raw(200, a.readAll(), "image/png"));
    backend.on("GET", "/media/mirror.png", FakeReply::raw(200, m.readAll(), "image/png"));
    const QJsonArray pictures{
        QJsonObject{{"id", "p1"}, {"label", "Eileen"}, {"type", "face"}, {"imageUrl", "http://localhost/media/astronaut.png"}},
        QJsonObject{{"id", "p2"}, {"label", "Eileen"}, {"type", "face"}, {"imageUrl", "http://localhost/media/mirror.png"}}};
    // The list is captured by value because the handler runs after this function has returned.
    backend.on("GET", "/pictures/byLabelAndType", [pictures](const RecordedRequest& r) {
      // Any other label gets a successful reply with an empty list, not an error.
      const bool eileen = r.query.queryItemValue("label", QUrl::FullyDecoded) == u"Eileen";
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"pictures", eileen ? pictures : QJsonArray{}}}}});
    });
  }
  void offer(const QString& name) { gallery->answer = QDir(fixtures).filePath(name); }
  QString fixtures;
};

TEST_F(RealHelperPagesTest, AnEnrolledFaceIsBoxedAndNamedAndAnEmptyPhotoHasNone) {
  serveEileen();
  ASSERT_TRUE(runTask(FacePicturesSyncService::syncAllFacePictures("u1", {"Eileen"}), Millis(20000)));
  FaceDetectionPage page;
  page.resize(600, 700);
  page.show();
  offer("crop.png");
  ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(120000)));
  // An assert, since faces()[0] below would read past an empty list.
  ASSERT_EQ(page.faces().size(), 1) << page.statusText().value_or("").toStdString();
  EXPECT_EQ(page.faces()[0].label, QString("Eileen"));
  EXPECT_TRUE(page.faces()[0].isMatch);
  EXPECT_EQ(page.statusText(), QString("1 face · 1 recognized"));

  // photo() also points the gallery at the file it draws, so no offer() is needed; the same page
  // must replace its earlier result.
  photo("wall.png", QSize(500, 400));
  ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(120000)));
  EXPECT_EQ(page.statusText(), QString("No faces found."));
}

TEST_F(RealHelperPagesTest, ObjectsCountWithoutAModelAndTheOtherModesSayTheyCannotRun) {
  ObjectDetectionPage detect(ModelTask::objectDetection);
  detect.resize(600, 700);
  detect.show();
  offer("astronaut.png");
  ASSERT_TRUE(runTask(detect.pick(PhotoSource::gallery), Millis(120000)));
  // The pattern fixes the label and leaves the number open; the end is not anchored, so more text
  // may follow.
  EXPECT_TRUE(detect.statusText().value_or("").contains(QRegularExpression("^\\d+ person")))
      << detect.statusText().value_or("").toStdString();

  chooseModel("segmentation", "sam-tiny", "SAM Tiny");
  chooseModel("image_to_3d", "depth-small", "Depth Small");
  ObjectDetectionPage segment(ModelTask::segmentation);
  offer("astronaut.png");
  ASSERT_TRUE(runTask(segment.pick(PhotoSource::gallery), Millis(120000)));
  EXPECT_EQ(segment.statusText(), QString("No mask. (First run downloads the model — try again.)"));
  ObjectDetectionPage relief(ModelTask::imageTo3d);
  offer("astronaut.png");
  ASSERT_TRUE(runTask(relief.pick(PhotoSource::gallery), Millis(120000)));
  EXPECT_EQ(relief.statusText(),
            QString("Could not build a 3D mesh. The first run downloads the model (~64 MB) — check the connection and try again."));
}

}  // namespace
