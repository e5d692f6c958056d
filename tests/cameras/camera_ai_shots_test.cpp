// Pictures of the camera AI in the light, dark and Arabic looks:
// shots/camera_ai/.

#include "cameras_world.h"

#include "support/look_shots.h"

#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/widgets/ai_config_view.h"
#include "features/cameras/presentation/widgets/face_label_chip.h"

#include <QBuffer>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// A drawn head, as base64 PNG.
QString shotPortrait(QColor skin, QColor hair) {
  // The size matches the imageWidth and imageHeight that shotPicture reports, so the box drawn
  // over the picture lands on the face.
  QImage image(224, 224, QImage::Format_RGB32);
  image.fill(QColor(0xC8, 0xDD, 0xF0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3D, 0x5A, 0x80));
  // Reaches down to 280 in an image 224 high, so the edge cuts it off and it looks like shoulders.
  p.drawEllipse(QRect(40, 160, 144, 120));
  p.setBrush(skin);
  p.drawEllipse(QRect(64, 44, 96, 120));
  p.setBrush(hair);
  // Qt counts angles in sixteenths of a degree, so 180 * 16 is half a turn. The chord fills the
  // upper half of the rectangle and covers the top of the head.
  p.drawChord(QRect(60, 36, 104, 70), 0, 180 * 16);
  // Painting has to end before the image is saved, so that the painter no longer holds it.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

// The box is in pixels of the image. It runs from (60, 40) to (164, 170), just around the head's
// ellipse, which spans 64 to 160 across and 44 to 164 down.
QJsonObject shotPicture(const QString& label, const QString& base64) {
  return QJsonObject{{"id", "p-" + label},
                     {"label", label},
                     {"type", "face"},
                     {"imageBase64", base64},
                     {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 60}, {"y", 40}},
                                                                       QJsonObject{{"x", 164}, {"y", 170}}}},
                                                 {"shape", "box"}}},
                     {"imageWidth", 224},
                     {"imageHeight", 224}};
}

}  // namespace

// Fixture with a full set of answers for the screen: three cameras, three labels, one connection
// and a stored configuration. All of it is fixed, so the pictures come out alike from run to run.
class CameraAiShots : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    snacks.panels = &HalvixOverlayPresenter::inWindow();
    ada = shotPortrait(QColor(0xE0, 0xAC, 0x69), QColor(0x4A, 0x31, 0x2C));
    const QString marco = shotPortrait(QColor(0xC6, 0x86, 0x42), QColor(0x22, 0x22, 0x22));
    backend.on("GET", "/cameras",
               listReply({camera("c1", "Garden"), camera("c2", "Front door", "iot"),
                          webcam("w1", "Desk webcam", "red", "Red", "pc-1")}));
    // Three labels, but only Ada and Marco have a picture below. Lin gets an empty list, so the
    // shots also show a chip without a face.
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "Ada"}, {"type", "face"}},
                                                        QJsonObject{{"label", "Marco"}, {"type", "face"}},
                                                        QJsonObject{{"label", "Lin"}, {"type", "face"}}}}}));
    backend.on("GET", "/pictures/byLabelAndType", [this, marco](const RecordedRequest& r) {
      const QString label = r.query.queryItemValue("label", QUrl::FullyDecoded);
      QJsonArray list;
      if (label == "Ada") list.append(shotPicture("Ada", ada));
      if (label == "Marco") list.append(shotPicture("Marco", marco));
      return okReply(QJsonObject{{"pictures", list}});
    });
    backend.on("GET", "/User/get", okReply(QJsonObject{{"firstName", "Uma"}, {"email", "uma@example.com"}}));
    backend.on("GET", "/connections/list",
               okReply(QJsonObject{{"data", QJsonArray{QJsonObject{
                                                {"connectionId", "k1"},
                                                {"status", "connected"},
                                                {"user", QJsonObject{{"userId", "u2"}, {"firstName", "Bob"},
                                                                     {"email", "bob@example.com"}}}}}}}));
    // No configuration on the server, so the cards show the values saved right below. The webcam's
    // labels are stored there under its device id "red" and not under "w1".
    backend.on("GET", "/api/cameras/*", FakeReply::raw(404));
    (void)runTask(AIConfigStorage::saveConfig(
        {{"c1", {"Ada", "Marco"}}, {"red", {"Ada"}}}, {{"c1", 70}}, {{"c1", 10}},
        {{"c1", {UserNotificationConfig("u2", "Bob", {"Ada"}, true, false, true)}}}, true));
  }
  // The screen loaded, on its AI Config tab.
  CamerasScreen* aiTab(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The host is the parent and owns the screen, so deleting the host is enough to clean up.
    auto* screen = new CamerasScreen(webcams({{"red", "Red", 0xffd04040u}}), host);
    layout->addWidget(screen);
    host->resize(1100, 900);
    (void)driveUntil(clock, [&] { return !screen->state().loading(); });
    // Switches tabs only after loading has ended. The number is the tab's position, so it has to
    // change if the tabs are reordered.
    screen->findChild<QTabBar*>("cameras-tabs")->setCurrentIndex(2);
    host->show();
    auto* view = screen->findChild<AiConfigView*>("cameras-ai-config");
    (void)QTest::qWaitFor([&] { return view->cardFor("c1") && !view->previews().isLoading() &&
                                       view->previews().previews().size() >= 2; }, 5000);
    // The data is there by now; this leaves the event loop some time for layout and painting.
    QTest::qWait(100);
    return screen;
  }
  // Kept as a member because the full picture shot needs the same portrait again, while Marco's is
  // used only in the reply.
  QString ada;
};

// Each shot gives a function that builds its widget from scratch, the size of the picture, and the
// object names of the parts that belong to it.
TEST_F(CameraAiShots, Shots) {
  LookShots shots(clock);
  shots.take("camera_ai", "header_summary", [&] {
    auto* host = new QWidget;
    (void)aiTab(host);
    // aiTab made the host 900 high. Cutting it to 500 leaves the header and the summary as the
    // subject.
    host->resize(1100, 500);
    return host;
  }, QSize(1100, 500),
             {.parts = {"ai-config-status", "ai-config-background", "ai-config-save", "ai-config-summary", "ai-config-cameras"}});

  shots.take("camera_ai", "open_card", [&] {
    auto* host = new QWidget;
    CamerasScreen* screen = aiTab(host);
    auto* view = screen->findChild<AiConfigView*>("cameras-ai-config");
    // The card is opened before the wait, which looks for one chip per label inside it and for a
    // loaded face on the first.
    view->cardFor("c1")->setExpanded(true);
    (void)QTest::qWaitFor([&] {
      const auto chips = view->cardFor("c1")->findChildren<FaceLabelChip*>();
      return chips.size() == 3 && chips[0]->faceImage() && chips[0]->faceImage()->hasImage();
    }, 5000);
    QTest::qWait(200);
    return host;
  }, QSize(1100, 900),
             {.parts = {"ai-config-status", "ai-config-save", "ai-config-summary", "ai-config-cameras"}});

  shots.take("camera_ai", "full_picture", [&] {
    PictureItem p;
    p.id = "p-Ada";
    p.label = "Ada";
    p.imageBase64 = ada;
    p.points = {{60, 40}, {164, 170}};
    p.colorHex = "#1E88E5";
    p.opacity = 0.25;
    p.imageWidth = 224;
    p.imageHeight = 224;
    FullPictureDialog* dialog = FullPictureDialog::open(nullptr, p);
    // The dialog must outlive a close, since the returned pointer is still used by the caller.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->resize(520, 560);
    return static_cast<QWidget*>(dialog);
  }, QSize(520, 560),
             {.parts = {"face-full-picture-close", "face-picture-area"}});

  shots.take("camera_ai", "webcam_names", [&] {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays on the tab the screen opens with, because this shot is about the names drawn over the
    // live webcam.
    auto* screen = new CamerasScreen(webcams({{"red", "Red", 0xffd04040u}}), host);
    layout->addWidget(screen);
    host->resize(1100, 700);
    host->show();
    (void)driveUntil(clock, [&] { return !screen->state().loading() && screen->state().openFeedCount() == 1; });
    FaceDetectionResult face;
    // Here the box is given in fractions of the frame, unlike the pixel points of a picture: 0.25
    // to 0.45 is a fifth of the width.
    face.x1 = 0.25, face.y1 = 0.2, face.x2 = 0.45, face.y2 = 0.6, face.label = QString("Ada"), face.confidence = 0.91;
    face.isMatch = true;
    FaceDetectionResult stranger = face;
    // Moved to the right so that the two boxes don't overlap. The label is reset, since the copy
    // would otherwise still say "Ada".
    stranger.x1 = 0.6, stranger.x2 = 0.8, stranger.isMatch = false, stranger.label.reset(), stranger.confidence = 0.4;
    FaceRecognitionLoop& loop = screen->state().faceLoop();
    // The loop gets its fake reload and recognizer before recognition is switched on, so that no
    // pass runs with the real ones.
    loop.setReload([]() -> QCoro::Task<bool> { co_return true; });
    loop.setRecognizer([face, stranger](QByteArray, QStringList) -> QCoro::Task<QList<FaceDetectionResult>> {
      QList<FaceDetectionResult> found{face, stranger};
      co_return found;
    });
    screen->state().setFaceRecognitionOn(true);
    (void)QTest::qWaitFor([&] { return screen->state().feedFor("red")->renderer()->framesRendered() > 2; }, 5000);
    // Runs passes by hand until the webcam has a result. The limit of 20 keeps a missing result
    // from hanging the run.
    for (int i = 0; i < 20 && screen->state().faceResults().value("red").isEmpty(); ++i) {
      (void)runTask(loop.runPass());
      QTest::qWait(50);
    }
    QTest::qWait(200);
    return host;
  }, QSize(1100, 700),
             {.parts = {"cameras-tabs", "camera-card-c1", "camera-card-c2", "camera-card-w1"}});
}
