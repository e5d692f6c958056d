// The face page over the stand-in helper: known faces reloaded before each
// detection, the counts, green and amber boxes with their labels, and a
// photo that does not decode.

#include "vision_pages_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "features/local_ai/use_cases/face_detection/face_detection_page.h"
#include "features/local_ai/use_cases/vision/vision_photo_view.h"

#include <QLabel>

using namespace localai;

namespace {

// Runs the face page against a helper whose replies are scripted per command. A test scripts the
// replies and offers a photo before it calls pick(), which reloads the known faces, asks for
// detection and ends with a status text. The results are then read from the page's state, from the
// recorded commands and from the painted pixels. The label text is tested apart, without a page or
// helper.
class FacePageTest : public VisionPagesWorld {
protected:
  void SetUp() override {
    VisionPagesWorld::SetUp();
    useScriptedHelper();
  }
};

// Builds one entry of the helper's "faces" list; an empty label stands for a face without a name.
QJsonObject face(QJsonObject bbox, const char* label, double confidence, bool match) {
  return QJsonObject{{"bbox", bbox}, {"label", label}, {"confidence", confidence}, {"isMatch", match}};
}

// An empty label and a missing one both fall back to the default word. The percentage is rounded,
// so 0.873 reads 87% and 0.995 reads 100%, and it is left out when there is no match, whatever the
// confidence.
TEST(FaceLabels, NameAndPercentForAMatchOnlyAndTheDefaultForNoName) {
  const struct {
    std::optional<QString> label;
    double confidence;
    bool match;
    const char* drawn;
  } cases[] = {
      {QString("Eileen"), 0.873, true, "Eileen 87%"},
      {QString(""), 0.4, false, "face"},
      {std::nullopt, 0.4, false, "face"},
      {QString("Unknown"), 0.3, false, "Unknown"},
      {std::nullopt, 0.995, true, "face 100%"},
  };
  for (const auto& c : cases) {
    FaceDetectionResult f;
    f.label = c.label;
    f.confidence = c.confidence;
    f.isMatch = c.match;
    EXPECT_EQ(FaceDetectionPage::faceLabel(f, "face"), QString(c.drawn));
  }
}

TEST_F(FacePageTest, TwoFacesOneRecognisedAreCountedAndBoxedGreenAndAmber) {
  // The sleep keeps the page busy for many ticks of the 20 ms probe below; an instant reply could
  // end the run before the probe fires.
  scriptReplies({{"reload_faces", QJsonObject{{"success", true}, {"count", 2}}},
                 {"detect_and_recognize",
                  QJsonObject{{"sleep", 0.4},
                              {"faces", QJsonArray{face(box(0.05, 0.0, 0.35, 0.5), "Eileen", 0.873, true),
                                                   face(box(0.55, 0.4, 0.9, 0.9), "", 0.5, false)}}}}});
  FaceDetectionPage page;
  page.resize(640, 640);
  page.show();
  EXPECT_TRUE(page.findChild<QLabel*>("face-detection-hint")->isVisible());
  photo("two.png", QSize(400, 300));
  bool buttonsOff = false;
  // The probe runs inside the event loop that runTask turns, the one moment at which the test can
  // look at a busy page.
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // The last busy tick decides. If the page is never seen busy the flag stays false and the test
    // fails.
    if (page.isBusy())
      buttonsOff = !page.findChild<HalvixButton*>("face-detection-pick")->isEnabled() &&
                   !page.findChild<HalvixButton*>("face-detection-camera")->isEnabled();
  });
  probe.start();
  ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(30000)));
  EXPECT_TRUE(buttonsOff);
  // The exact list checks the order too: the known faces have to be reloaded before they are
  // compared.
  EXPECT_EQ(commandNames(), (QStringList{"reload_faces", "detect_and_recognize"}));
  // The second face has no match, so it counts as found but not as recognised.
  EXPECT_EQ(page.statusText(), QString("2 faces · 1 recognized"));
  // 400 by 300, the size of the offered photo.
  EXPECT_DOUBLE_EQ(page.aspectRatio(), 4.0 / 3.0);
  EXPECT_TRUE(page.findChild<HalvixButton*>("face-detection-pick")->isEnabled());

  auto* view = page.findChild<VisionPhotoView*>("face-detection-photo");
  ASSERT_TRUE(view && view->isVisible());
  // Gives the view a moment to paint the result before it is grabbed.
  QTest::qWait(30);
  const QImage shown = view->grab().toImage();
  const QRectF photo = view->photoRect();
  // Box corners are fractions of the photo, which need not fill the view, so points are taken from
  // photoRect() and not from the widget's size.
  const auto at = [&](double fx, double fy) {
    return shown.pixelColor(int(photo.left() + fx * photo.width()), int(photo.top() + fy * photo.height()));
  };
  // The left edges of the two boxes, half-way down.
  EXPECT_EQ(at(0.05, 0.3).rgb() & 0xFFFFFF, FaceDetectionPage::kMatchColor & 0xFFFFFF);
  // The second box starts at x 0.55 and runs from y 0.4 to 0.9, so this point lies on its left
  // edge. The mask drops the alpha and compares the colour alone.
  EXPECT_EQ(at(0.55, 0.7).rgb() & 0xFFFFFF, FaceDetectionPage::kOtherColor & 0xFFFFFF);
  // The box at the top edge keeps its label chip inside the photo, at its top.
  EXPECT_EQ(at(0.07, 0.005).rgb() & 0xFFFFFF, FaceDetectionPage::kMatchColor & 0xFFFFFF);
}

TEST_F(FacePageTest, NoFacesAnErrorReplyAndAPhotoThatDoesNotDecode) {
  FaceDetectionPage page;
  page.resize(500, 600);
  page.show();
  // An empty list, an error, a reply without a "faces" key and a helper that exits: the user reads
  // the same status for the four.
  const struct {
    QJsonValue reply;
  } cases[] = {{QJsonObject{{"faces", QJsonArray{}}}}, {QJsonObject{{"error", "detector failed"}}}, {QJsonObject{}}, {"exit"}};
  for (const auto& c : cases) {
    // Scripted again for every round, so no round depends on what the one before left behind.
    scriptReplies({{"reload_faces", QJsonObject{{"success", true}}}, {"detect_and_recognize", c.reply}});
    photo("plain.png");
    ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(30000)));
    EXPECT_EQ(page.statusText(), QString("No faces found.")) << QJsonDocument(QJsonArray{c.reply}).toJson().toStdString();
    EXPECT_FALSE(page.isBusy());
  }

  // Taken before the broken photo, so that the later comparison counts new commands alone.
  const int asked = commands().size();
  // The name ends in .jpg but the content is plain text, so it is decoding that fails, not opening
  // the file.
  offerFile(dir.filePath("broken.jpg"), "this is not a picture");
  ASSERT_TRUE(runTask(page.pick(PhotoSource::gallery), Millis(30000)));
  EXPECT_TRUE(page.statusText().value_or("").startsWith("Error: ")) << page.statusText().value_or("").toStdString();
  EXPECT_TRUE(page.faces().isEmpty());
  EXPECT_FALSE(page.isBusy());
  EXPECT_TRUE(page.imageBytes()) << "the photo stays, without boxes";
  EXPECT_EQ(commands().size(), asked) << "nothing is sent for a photo that does not decode";
}

}  // namespace
