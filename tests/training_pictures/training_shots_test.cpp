// Pictures of the editor and the Train Model page in the light, dark and
// right-to-left looks.

#include "training_pictures_world.h"

#include "support/look_shots.h"

#include "core/runtime/async.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "features/misc/presentation/screens/uploads_screen.h"

#include <QTest>

namespace {

// Draws a door on a strip of ground, all in fractions of the size, so that outlines can be placed
// on it. At 320 × 240 the door starts at (106, 40) and is 106 wide and 160 high.
QByteArray shotPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0xCF, 0xD8, 0xDC));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x8D, 0x6E, 0x63));
  p.drawRect(0, size.height() * 4 / 5, size.width(), size.height() / 5);
  p.setBrush(QColor(0x5D, 0x40, 0x37));
  p.drawRect(size.width() / 3, size.height() / 6, size.width() / 3, size.height() * 2 / 3);
  // The painter must let go of the image before it is encoded.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Adds the content that the shots need to the signed-in world, so that the page shows a filled
// list, a draft and a queue instead of its empty state.
class TrainingShots : public TrainingWorld {
protected:
  UploadsPorts quietPorts() {
    UploadsPorts p;
    p.showMessage = [](QString) {};
    return p;
  }
  // Must run before an uploads page is built, because the page takes its labels and its queue from
  // what is put in place here. The two GET routes replace the empty answers from SetUp.
  void seedPage() {
    backend.on("GET", "/pictures/labelsAndTypes",
               trainingOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "Front door"}, {"type", "object"}},
                                                           QJsonObject{{"label", "Parcel"}, {"type", "object"}}}}}));
    const QString image = "data:image/png;base64," + QString::fromLatin1(shotPicture(QSize(320, 240)).toBase64());
    QJsonArray pictures;
    // The box from (107, 40) to (213, 200) frames the drawn door at this picture size.
    pictures.append(QJsonObject{{"id", "p1"}, {"label", "Front door"}, {"type", "object"}, {"imageBase64", image},
                                {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 107}, {"y", 40}}, QJsonObject{{"x", 213}, {"y", 200}}}},
                                                            {"shape", "box"}, {"color", "#2196F3"}}},
                                {"imageWidth", 320}, {"imageHeight", 240}});
    backend.on("GET", "/pictures/byLabelAndType", trainingOk(QJsonObject{{"pictures", pictures}}));
    TrainingPicturesStore::setLastSelection({"Front door", "object"});
    TrainingDraftState draft;
    draft.label = "Front door";
    draft.type = "object";
    draft.bytes = shotPicture(QSize(800, 600));
    // These corners are in the 640 × 360 drawing area given as the basis, not in the pixels of the
    // 800 × 600 picture.
    draft.points = {{200, 60}, {420, 60}, {430, 300}, {190, 300}};
    draft.basis = QSizeF(640, 360);
    draft.drawMode = "region";
    draft.color = QColor::fromRgba(0xFFFF9800);
    (void)runTask(TrainingPicturesStore::saveDraft(draft));
    // One entry for each seeded label. The draw size equals the picture's size, so these points
    // are picture pixels as they stand.
    for (int i = 0; i < 2; ++i) {
      TrainingPendingEntry e;
      e.label = i ? "Parcel" : "Front door";
      e.type = "object";
      e.bytes = shotPicture(QSize(320, 240));
      e.points = {{100, 40}, {220, 200}};
      e.drawSize = QSizeF(320, 240);
      e.shape = "box";
      e.color = QColor::fromRgba(0xFFF44336);
      TrainingPicturesStore::addPending(e);
    }
    // The store writes in the background, so the seeding is complete only when those writes have
    // ended.
    waitForWrites();
  }
};

}  // namespace

TEST_F(TrainingShots, Shots) {
  LookShots looks(clock);
  // The labels are the user's own.
  const QSet<QString> labels{"Front door", "Parcel"};
  for (const char* shape : {"box", "region"}) {
    // The builder makes a new editor on each call and hands it over once the picture is decoded,
    // so that the shot shows the canvas with its picture and outline. The wait ends after 5
    // seconds at the latest.
    looks.take("training_pictures", QString("editor_") + shape, [&]() -> QWidget* {
      PictureEditorRequest r;
      r.bytes = shotPicture(QSize(300, 480));
      r.shape = shape;
      r.points = QString(shape) == "box" ? QList<Point>{{100, 80}, {200, 380}} : QList<Point>{{100, 80}, {210, 90}, {220, 380}, {90, 370}};
      // The same size as the picture itself, so the points are used without scaling.
      r.imageSize = QSizeF(300, 480);
      r.color = QColor::fromRgba(0xFF4CAF50);
      r.opacity = 0.4;
      r.label = "Front door";
      r.type = "object";
      // The box editor is opened for a stored picture and the region editor for a new one, so the
      // shots cover both ways in.
      r.editingId = QString(shape) == "box" ? "p1" : QString();
      auto* editor = new PictureEditorScreen(r);
      (void)QTest::qWaitFor([&] { return editor->ready(); }, 5000);
      return editor;
    }, QSize(900, 640), {.parts = {"editor-title", "editor-shape", "editor-color-0", "editor-opacity", "editor-canvas",
                                   "editor-cancel", "editor-save-draft"},
                         .ownTexts = labels});
  }
  seedPage();
  looks.take("training_pictures", "uploads", [&]() -> QWidget* {
    // The page loads on its own after it is built. Both conditions are needed, since the labels
    // and the queue arrive separately and the shot should have both.
    auto* screen = new UploadsScreen(quietPorts());
    (void)QTest::qWaitFor([&] { return !screen->controller()->loadingLabels() && !screen->controller()->queue().isEmpty(); }, 5000);
    // Matches the width of the seeded draft's basis, so its outline is shown at the scale it was
    // drawn in.
    screen->controller()->setAreaWidth(640);
    return screen;
  }, QSize(900, 1500), {.parts = {"uploads-new-label", "uploads-set", "uploads-chips", "uploads-pending-card", "uploads-picture-card",
                                  "uploads-add-photo", "uploads-draw-area", "uploads-add-to-list"},
                        .ownTexts = labels});
  FakeReply never;
  // A POST that gets no answer holds the page in its uploading state for as long as the shot
  // takes; the plain 200 from SetUp would let the upload move on.
  never.noAnswer = true;
  backend.on("POST", "/pictures", never);
  std::vector<std::unique_ptr<UploadsScreen>> kept;
  looks.take("training_pictures", "uploading", [&]() -> QWidget* {
    auto* screen = new UploadsScreen(quietPorts());
    (void)QTest::qWaitFor([&] { return !screen->controller()->loadingLabels() && !screen->controller()->queue().isEmpty(); }, 5000);
    // Started without waiting for its result, because the upload cannot finish here. The wait that
    // follows only needs the uploading flag to go up.
    fireAndForget(screen->controller()->uploadPending(), "shots.upload");
    (void)QTest::qWaitFor([&] { return screen->controller()->uploading(); }, 5000);
    return screen;
  }, QSize(900, 1500), {.parts = {"uploads-chips", "uploads-pending-card", "uploads-add-photo"}, .ownTexts = labels});
}
