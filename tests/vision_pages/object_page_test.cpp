// The object detection page in its three modes, over the stand-in helper:
// counts by label, a tap sent clamped, the tinted mask and its box, the
// statuses without a model or an answer, and the 3D result with its viewer.

#include "vision_pages_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/local_ai/use_cases/object_detection/mask_tint.h"
#include "features/local_ai/use_cases/object_detection/mesh_viewer.h"
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"

#include <QLabel>

using namespace localai;

namespace {

// Takes the object detection page through its three tasks with scripted helper replies, then tests
// the mask tint, the box painting and the mesh viewer on their own. A test scripts the replies and
// offers a photo, picks it, waits until the page is no longer busy, and reads the status, the
// results and the recorded commands. Segmentation and 3D need a model chosen before the page is
// opened; plain object detection runs without one. The command log grows through a test, so the
// expected counts include the earlier steps.
const char* kRedTriangle = "v -1 -1 0 1 0 0\nv 1 -1 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n";

class ObjectPageTest : public VisionPagesWorld {
protected:
  void SetUp() override {
    VisionPagesWorld::SetUp();
    useScriptedHelper();
  }
  std::unique_ptr<ObjectDetectionPage> open(ModelTask task) {
    auto page = std::make_unique<ObjectDetectionPage>(task);
    page->resize(600, 700);
    page->show();
    return page;
  }
  // Picks the offered photo and waits for the run to end.
  void pickAndWait(ObjectDetectionPage& page) {
    // The assertions end this helper function, not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(30000)));
    ASSERT_FALSE(page.isBusy());
  }
  // A page without a status reads as an empty text, so a comparison fails with a plain message.
  QString status(ObjectDetectionPage& page) { return page.statusText().value_or(QString()); }
  // The box is the same for each object, as the tests that use it look at labels and counts.
  QJsonObject object(const char* label, double confidence) {
    return QJsonObject{{"bbox", box(0.1, 0.1, 0.4, 0.6)}, {"label", label}, {"confidence", confidence}};
  }
};

TEST_F(ObjectPageTest, ObjectsAreCountedByLabelInTheOrderTheyFirstCame) {
  // The dog comes between two people, so the expected text shows that equal labels are added up
  // and that the first sighting sets the order.
  scriptReplies({{"detect_objects",
                  QJsonObject{{"objects", QJsonArray{object("person", 0.91), object("dog", 0.8), object("person", 0.7)}}}}});
  auto page = open(ModelTask::objectDetection);
  EXPECT_FALSE(page->modelName()) << "no model chosen: the request names none";
  photo("street.png");
  pickAndWait(*page);
  // The page asks the gallery for the photo at this width.
  EXPECT_EQ(gallery->width, 1600);
  EXPECT_EQ(status(*page), QString("2 person  \u00B7  1 dog"));
  // The status groups by label, but the page keeps the single objects.
  EXPECT_EQ(page->objects().size(), 3);
  EXPECT_FALSE(commands().last().contains("model_id"));
  EXPECT_TRUE(page->findChild<QWidget*>("object-detection-photo")->isVisible());

  // A new photo clears the boxes before its run; none found reads so.
  scriptReplies({{"detect_objects", QJsonObject{{"objects", QJsonArray{}}, {"sleep", 0.6}}}});
  // The scripted reply is empty as well, so the cleared boxes are checked during the sleep, when
  // the three old ones could still be there.
  photo("empty.png");
  bool clearedWhileBusy = false, buttonsOff = false;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Ticks before and after the run are ignored, as the old objects and enabled buttons are right
    // at those times.
    if (!page->isBusy()) return;
    clearedWhileBusy = page->objects().isEmpty();
    buttonsOff = !page->findChild<HalvixButton*>("object-detection-pick")->isEnabled() &&
                 !page->findChild<HalvixButton*>("object-detection-camera")->isEnabled();
  });
  probe.start();
  pickAndWait(*page);
  EXPECT_TRUE(clearedWhileBusy);
  EXPECT_TRUE(buttonsOff);
  EXPECT_EQ(status(*page), QString("No objects found. (First run downloads the model — try again.)"));
  EXPECT_TRUE(page->findChild<HalvixButton*>("object-detection-pick")->isEnabled());

  // A helper that exits, or answers an error, gives no objects either.
  for (const QJsonValue& reply : {QJsonValue("exit"), QJsonValue(QJsonObject{{"error", "model failed"}})}) {
    // No new photo is offered: the gallery still holds the last one and hands it out again.
    scriptReplies({{"detect_objects", reply}});
    pickAndWait(*page);
    EXPECT_EQ(status(*page), QString("No objects found. (First run downloads the model — try again.)"));
  }
  // The cancelled pick changes nothing.
  gallery->answer.reset();
  const int asked = commands().size();
  // A cancelled pick still completes the task, so the wait ends with a value rather than a
  // timeout.
  ASSERT_TRUE(runTask(page->pick(PhotoSource::gallery)));
  EXPECT_EQ(commands().size(), asked);
  EXPECT_EQ(status(*page), QString("No objects found. (First run downloads the model — try again.)"));
}

TEST_F(ObjectPageTest, AnAnswerAfterThePageClosedIsDropped) {
  // The sleep leaves time to close the page between the command and its answer.
  scriptReplies({{"detect_objects", QJsonObject{{"objects", QJsonArray{object("cat", 0.9)}}, {"sleep", 0.4}}}});
  auto page = open(ModelTask::objectDetection);
  photo("late.png");
  // Not awaited, because the page has to be destroyed while the pick is still running.
  fireAndForget(page->pick(PhotoSource::gallery), "test.pick");
  ASSERT_TRUE(driveUntil(clock, [&] { return page->isBusy(); }));
  page.reset();
  // Makes sure the request did reach the helper, or there would be no late answer to drop.
  ASSERT_TRUE(driveUntil(clock, [&] { return commands().size() == 1; }));
  QTest::qWait(600);  // the answer comes and finds no page
  // The helper is still there for the next page.
  scriptReplies({{"detect_objects", QJsonObject{{"objects", QJsonArray{object("cat", 0.9)}}}}});
  // The page is new but the offered photo and the helper are the same, so a helper left stuck by
  // the closed page would show here.
  page = open(ModelTask::objectDetection);
  pickAndWait(*page);
  EXPECT_EQ(status(*page), QString("1 cat"));
}

TEST_F(ObjectPageTest, ObjectBoxesArePinkWithTheirLabelAboveAndClampedInside) {
  // Filled with black first, as a new QImage has undefined pixels.
  QImage canvas(200, 100, QImage::Format_ARGB32);
  canvas.fill(Qt::black);
  QPainter p(&canvas);
  // On this 200 by 100 canvas the box spans x 0 to 100 and y 0 to 90.
  ObjectDetectionPage::paintObjects(p, canvas.size(), {ObjectDetectionResult{0.0, 0.0, 0.5, 0.9, "cat", 0.5}});
  p.end();
  // The box at the very top: its label sits at the top edge over the box.
  EXPECT_EQ(canvas.pixel(4, 1), ObjectDetectionPage::kPink);
  EXPECT_EQ(canvas.pixel(100, 50), ObjectDetectionPage::kPink | 0) << "the right edge of the box";
  // Well inside the box and below its label, so still the black of the canvas.
  EXPECT_EQ(canvas.pixel(50, 60), QColor(Qt::black).rgba()) << "the box is not filled";
}

TEST_F(ObjectPageTest, SegmentationTintsTheMaskAndSendsTheTapClamped) {
  QImage mask(40, 30, QImage::Format_RGB32);
  mask.fill(Qt::black);
  QPainter p(&mask);
  // The white square covers pixels 10 to 19 both ways: (15, 15) below is inside it and (2, 2)
  // outside.
  p.fillRect(QRect(10, 10, 10, 10), Qt::white);
  p.end();
  const QString maskText = QString::fromLatin1(png(mask).toBase64());
  auto page = open(ModelTask::segmentation);
  // No model chosen: the page asks for one, and the helper is not asked.
  photo("pet.png");
  pickAndWait(*page);
  EXPECT_EQ(status(*page), QString("Pick a SAM model in Edge AI → Vision first."));
  // The missing model is noticed before anything is sent, which also lets the counts below start
  // at zero.
  EXPECT_TRUE(commands().isEmpty());
  EXPECT_FALSE(page->maskPng());

  chooseModel("segmentation", "sam-tiny", "SAM Tiny");
  // Opened anew after the choice; the earlier page was made when there was no model.
  page = open(ModelTask::segmentation);
  EXPECT_EQ(page->modelName(), QString("SAM Tiny"));
  EXPECT_EQ(page->findChild<QLabel*>("object-detection-model")->text(), QString("Model: SAM Tiny"));
  // The figures are fractions: area 0.1234 is shown as 12.3% and iou 0.876 as 88%.
  scriptReplies({{"segment", QJsonObject{{"mask_png", maskText}, {"area", 0.1234}, {"iou", 0.876},
                                         {"bbox", box(0.25, 0.3, 0.5, 0.65)}}}});
  photo("pet.png");
  pickAndWait(*page);
  EXPECT_FALSE(commands().last().contains("point")) << "a pick segments without a point";
  EXPECT_EQ(status(*page), QString("Segmented (12.3% of image · quality 88%). Tap to re-segment."));
  // An assertion that stops the test, as the mask is dereferenced next.
  ASSERT_TRUE(page->maskPng());
  const QImage overlay = QImage::fromData(*page->maskPng()).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(overlay.size(), mask.size());
  // The page holds the tinted overlay, not the black and white mask that was sent: white turns
  // into half transparent pink and black into nothing.
  EXPECT_EQ(overlay.pixel(15, 15), qRgba(239, 93, 168, 150));
  EXPECT_EQ(qAlpha(overlay.pixel(2, 2)), 0);

  // A tap outside the photo is sent as its nearest corner.
  page->onTapImage(QPointF(1.3 * 300, -0.2 * 200), QSizeF(300, 200));
  // The pick was the first command, so this tap is the second. Waiting for the count as well keeps
  // the check from passing before the tap has started.
  ASSERT_TRUE(driveUntil(clock, [&] { return !page->isBusy() && commands().size() == 2; }));
  // The tap at (390, -40) on a 300 by 200 view is (1.3, -0.2) as fractions, which clamps to (1,
  // 0).
  EXPECT_EQ(commands().last().value("point").toArray(), (QJsonArray{1.0, 0.0}));
  EXPECT_EQ(commands().last().value("model_id").toString(), QString("sam-tiny"));

  // A tap while segmenting is ignored.
  scriptReplies({{"segment", QJsonObject{{"mask_png", maskText}, {"area", 0.0}, {"iou", 0.5}, {"sleep", 0.5}}}});
  page->onTapImage(QPointF(10, 10), QSizeF(300, 200));
  // The second tap has to fall into the run, so the test waits until the first has made the page
  // busy.
  ASSERT_TRUE(driveUntil(clock, [&] { return page->isBusy(); }));
  page->onTapImage(QPointF(20, 20), QSizeF(300, 200));
  ASSERT_TRUE(driveUntil(clock, [&] { return !page->isBusy(); }));
  // The pick, the corner tap and the first of these two taps; the second was not queued for later
  // either.
  EXPECT_EQ(commands().size(), 3);
  // A mask over no area is no object: no overlay, no box.
  EXPECT_EQ(status(*page), QString("No object found at that point — tap on an object."));
  // The reply did carry a mask image, and the overlay of the earlier run was still set: the zero
  // area clears both.
  EXPECT_FALSE(page->maskPng());

  // No answer at all from the helper, with a model chosen.
  scriptReplies({{"segment", QJsonObject{{"error", "no runtime for segment models on this computer"}}}});
  page->onTapImage(QPointF(10, 10), QSizeF(300, 200));
  ASSERT_TRUE(driveUntil(clock, [&] { return !page->isBusy() && commands().size() == 4; }));
  EXPECT_EQ(status(*page), QString("No mask. (First run downloads the model — try again.)"));
}

TEST_F(ObjectPageTest, TheMaskOverlayAndItsBox) {
  // A greyscale image, unlike the RGB mask of the segmentation test, with one value well above the
  // threshold and one right on it.
  QImage grey(4, 2, QImage::Format_Grayscale8);
  grey.fill(0);
  grey.setPixel(0, 0, 0);
  *grey.scanLine(0) = 200;
  *(grey.scanLine(1) + 3) = 127;
  const QImage tinted = QImage::fromData(tintMask(png(grey))).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(tinted.pixel(0, 0), qRgba(239, 93, 168, 150));
  EXPECT_EQ(tinted.pixel(3, 1), 0u) << "127 is not above 127";
  // Bytes that do not decode come back unchanged instead of empty.
  EXPECT_EQ(tintMask("not a png"), QByteArray("not a png"));

  QImage canvas(100, 100, QImage::Format_ARGB32);
  SegmentationResult withBox;
  // Not a real image: the box is drawn from the corners, without decoding the mask.
  withBox.maskPng = QByteArray("m");
  withBox.area = 0.2;
  withBox.x1 = 0.1, withBox.y1 = 0.1, withBox.x2 = 0.5, withBox.y2 = 0.5;
  SegmentationResult lacking = withBox;
  // The corners are optional one by one, and a single missing one means no box.
  lacking.y2.reset();
  for (const auto& [result, drawn] : {std::pair{withBox, true}, std::pair{lacking, false}}) {
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    ObjectDetectionPage::paintMaskBox(p, canvas.size(), result);
    p.end();
    // The box runs from 10 to 50 both ways, so (30, 10) is in the middle of its top edge.
    EXPECT_EQ(canvas.pixel(30, 10) == ObjectDetectionPage::kPink, drawn);
  }
}

TEST_F(ObjectPageTest, ImageTo3dShowsTheMeshAndItsFigures) {
  auto page = open(ModelTask::imageTo3d);
  photo("statue.png");
  pickAndWait(*page);
  EXPECT_EQ(status(*page), QString("Pick an Image→3D model in Edge AI → Vision (Pictures) first."));
  EXPECT_FALSE(page->meshViewer());

  chooseModel("image_to_3d", "depth-small", "Depth Small");
  page = open(ModelTask::imageTo3d);
  const QString objPath = dir.filePath("relief.obj");
  // The status turns 4260 ms into 4.3s, and the line under the mesh rounds 63.6 to 64 MB.
  scriptReplies({{"image_to_3d", QJsonObject{{"obj", kRedTriangle}, {"obj_path", objPath}, {"vertices", 3}, {"faces", 1},
                                             {"model", "Depth Small"}, {"model_size_mb", 63.6}, {"elapsed_ms", 4260},
                                             {"note", "2.5D relief"}}}});
  photo("statue.png");
  pickAndWait(*page);
  EXPECT_EQ(status(*page), QString("Reconstructed 3 vertices · 1 faces in 4.3s. Drag to rotate, pinch/scroll to zoom."));
  ASSERT_TRUE(page->mesh());
  MeshViewer* viewer = page->meshViewer();
  ASSERT_TRUE(viewer);
  // The viewer loads its mesh on its own after the page has finished, so the end of the pick is
  // not enough to wait for.
  ASSERT_TRUE(driveUntil(clock, [&] { return viewer->hasLoadedMesh(); }));
  EXPECT_EQ(viewer->loadedMesh()->triangles.size(), 1u);
  ASSERT_TRUE(viewer->scene());
  EXPECT_TRUE(viewer->scene()->isNull()) << "no 3D surface offscreen";
  EXPECT_EQ(page->findChild<QLabel*>("object-detection-mesh-info")->text(),
            QString("3 verts · 1 faces · Depth Small (64 MB) · 2.5D relief"));
  EXPECT_FALSE(page->findChild<QWidget*>("object-detection-3d-intro")->isVisible());

  // The helper's error: no mesh, and the page says the build failed.
  scriptReplies({{"image_to_3d", QJsonObject{{"error", "no runtime for image_to_3d models on this computer"}}}});
  pickAndWait(*page);
  // The viewer of the earlier success has to go, or the old mesh would stand beside the failure
  // text.
  EXPECT_FALSE(page->meshViewer());
  EXPECT_EQ(status(*page),
            QString("Could not build a 3D mesh. The first run downloads the model (~64 MB) — check the connection and try again."));
  EXPECT_TRUE(page->findChild<QWidget*>("object-detection-3d-intro")->isVisible());
}

TEST_F(ObjectPageTest, TheViewerReadsEachPathOnceAndSaysWhyItShowsNothing) {
  const QString good = dir.filePath("good.obj"), faceless = dir.filePath("faceless.obj");
  offerFile(good, kRedTriangle);
  // The vertices are fine but both faces point outside the list or count backwards, so the file
  // opens and still gives nothing to draw.
  offerFile(faceless, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\nf -1 -2 -3\n");
  Mesh3DResult result;
  result.meshPath = good;
  MeshViewer viewer(result);
  viewer.resize(300, 300);
  viewer.show();
  // The progress indicator covers the read until the mesh is in.
  EXPECT_NE(viewer.findChild<QWidget*>("mesh-viewer-progress")->isVisible(), viewer.hasLoadedMesh());
  ASSERT_TRUE(driveUntil(clock, [&] { return viewer.hasLoadedMesh(); }));
  viewer.setMesh(result);
  // Leaves time for a second read to start, which the count would then show.
  QTest::qWait(50);
  EXPECT_EQ(viewer.reads(), 1) << "the same path is not read again";

  // A file that opens but gives no usable mesh and a file that cannot be opened are told apart, in
  // the error value and in the text.
  const struct {
    QString path;
    MeshViewer::LoadError error;
    QString text;
  } cases[] = {
      {faceless, MeshViewer::LoadError::unreadable, "The 3D mesh could not be read."},
      {dir.filePath("gone.obj"), MeshViewer::LoadError::loadFailed, "Could not load the 3D mesh: Cannot open file"},
  };
  for (const auto& c : cases) {
    result.meshPath = c.path;
    viewer.setMesh(result);
    // Checked before the event loop turns again, so the old mesh is gone as soon as setMesh
    // returns and not when the new read ends.
    EXPECT_FALSE(viewer.hasLoadedMesh());
    EXPECT_FALSE(viewer.scene()) << "another path drops the scene at once";
    ASSERT_TRUE(driveUntil(clock, [&] { return viewer.loadError().has_value(); }));
    EXPECT_EQ(viewer.loadError(), c.error);
    // Compared by its beginning, so that details after it do not matter.
    EXPECT_TRUE(viewer.findChild<QLabel*>("mesh-viewer-message")->text().startsWith(c.text))
        << viewer.findChild<QLabel*>("mesh-viewer-message")->text().toStdString();
    EXPECT_FALSE(viewer.findChild<QWidget*>("mesh-viewer-progress")->isVisible());
  }
  // One read for each of the three paths; the file that could not be opened counts too.
  EXPECT_EQ(viewer.reads(), 3);
}

}  // namespace
