// The Train Model page on the fake backend: restoring, labels through the
// query, the newest picture load, the drawing area's region in picture
// pixels, and uploads that neither lose nor repeat a picture.

#include "training_pictures_world.h"

#include "core/runtime/async.h"
#include "core/services/vision/training_draft_file.h"
#include "features/misc/presentation/controller/uploads_controller.h"
#include "features/misc/presentation/screens/uploads_screen.h"

#include <QTest>
#include <QUrlQuery>

#include <deque>

namespace {

// The region runs from (960, 540) to (1920, 1080), the lower right quarter of a 1920 × 1080
// picture, while the encoded image is only 64 × 36. The region is thus in pixels of the stated
// size, not of the image sent along.
QJsonObject serverPicture(const QString& id, const QString& label, QJsonValue width, QJsonValue height) {
  QJsonObject o{{"id", id}, {"label", label}, {"type", "object"},
                {"imageBase64", "data:image/png;base64," + QString::fromLatin1(trainingPicture(QSize(64, 36)).toBase64())},
                {"boundingBox", QJsonObject{{"points", QJsonArray{QJsonObject{{"x", 960}, {"y", 540}}, QJsonObject{{"x", 1920}, {"y", 1080}}}},
                                            {"shape", "box"}}}};
  // A null argument leaves the key out of the reply instead of sending a JSON null, which is how a
  // test gets a picture without a stored size.
  if (!width.isNull()) o.insert("imageWidth", width);
  if (!height.isNull()) o.insert("imageHeight", height);
  return o;
}

// Drives the controller through ports answered from the fixture's own fields: a test sets picked
// or editorAnswer beforehand and reads shown, editorRequests and fetched afterwards. The port
// lambdas capture this, so a controller or screen built on them must not be used after the fixture
// is gone.
class UploadsTest : public TrainingWorld {
protected:
  UploadsPorts ports() {
    UploadsPorts p;
    p.showMessage = [this](QString text) { shown << text; };
    p.chooseSource = []() -> QCoro::Task<QString> { co_return QStringLiteral("gallery"); };
    p.pickImage = [this](QString) -> QCoro::Task<std::optional<QByteArray>> {
      std::optional<QByteArray> answer = picked;
      co_return answer;
    };
    // The request is recorded before the answer is given, so an empty editorRequests means the
    // editor was never opened, not that it was cancelled.
    p.openEditor = [this](PictureEditorRequest r) -> QCoro::Task<QVariantMap> {
      editorRequests.append(r);
      QVariantMap answer = editorAnswer;
      co_return answer;
    };
    // Every address gets the same 26 MiB answer (27,262,976 bytes). The test on foreign addresses
    // relies on that size being turned down after the fetch.
    p.fetchImage = [this](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
      fetched.append(url);
      std::optional<QByteArray> answer = QByteArray(26 * 1024 * 1024, 'x');
      co_return answer;
    };
    return p;
  }
  // Calling this again plays a restart, but make_unique builds the new controller before the
  // assignment destroys the old one. Tests that restart therefore call c.reset() first, so that
  // two controllers never share the store. A failed ASSERT here leaves only this helper, and the
  // test body goes on.
  void start() {
    c = std::make_unique<UploadsController>(ports());
    ASSERT_TRUE(runTask(c->bootstrap(), Millis(10000)));
  }
  void run(QCoro::Task<> task) { ASSERT_TRUE(runTask(std::move(task), Millis(10000))); }
  // The editor's result sits one level down, under "pending", with points as x/y maps on a 10 × 10
  // drawing. Changing a field means taking the inner map out and putting it back.
  static QVariantMap pendingAnswer(const QString& label, QByteArray bytes = "PNG") {
    return QVariantMap{{"pending", QVariantMap{{"bytes", bytes}, {"label", label}, {"type", "object"},
                                               {"points", QVariantList{QVariantMap{{"x", 1}, {"y", 2}}, QVariantMap{{"x", 5}, {"y", 6}}}},
                                               {"drawWidth", 10}, {"drawHeight", 10}, {"shape", "box"}, {"colorHex", "#F44336"},
                                               {"opacity", 0.3}}}};
  }
  // editorAnswer stays set after the call, so a later remark gets the same answer unless the test
  // replaces it.
  void queueNew(const QString& label, QByteArray bytes = "PNG") {
    editorAnswer = pendingAnswer(label, bytes);
    run(c->openEditorForNew(bytes));
  }
  QStringList queuedLabels() const {
    QStringList out;
    for (const auto& e : c->queue()) out << e.label;
    return out;
  }

  std::unique_ptr<UploadsController> c;
  QStringList shown;
  std::optional<QByteArray> picked;
  QVariantMap editorAnswer;
  QList<PictureEditorRequest> editorRequests;
  QList<QUrl> fetched;
};

}  // namespace

// Labels differing only in case stay separate: the stored "bob" comes first, then the server's
// "Bob" and "door". The stored selection picks "door" although it is last in the list.
TEST_F(UploadsTest, ARestartRestoresTheChoiceAndLoadsItsPicturesBeforeTheQueue) {
  TrainingPicturesStore::setLabels({{"bob", "face"}});
  TrainingPicturesStore::setLastSelection({"door", "object"});
  backend.on("GET", "/pictures/labelsAndTypes",
             trainingOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "Bob"}, {"type", "face"}}, QJsonObject{{"label", "door"}, {"type", "object"}}}}}));
  backend.on("GET", "/pictures/byLabelAndType", trainingOk(QJsonObject{{"pictures", QJsonArray{serverPicture("p1", "door", 1920, 1080)}}}));
  TrainingDraftState draft;
  draft.label = "door";
  draft.type = "object";
  draft.bytes = "DRAFT";
  draft.basis = QSizeF(640, 360);
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(draft)));
  start();
  EXPECT_EQ(c->labels(), (QList<LabelType>{{"bob", "face"}, {"Bob", "face"}, {"door", "object"}}));
  EXPECT_EQ(c->currentLabel(), "door");
  ASSERT_EQ(c->pictures().size(), 1);
  EXPECT_EQ(c->drawingBytes(), "DRAFT");
  EXPECT_EQ(c->basis(), QSizeF(640, 360));
  QStringList order;
  for (const RecordedRequest& r : backend.requests()) order << r.path;
  // The pictures' request must come directly after the one for labels, with no other request in
  // between.
  EXPECT_EQ(order.indexOf("/pictures/labelsAndTypes"), order.indexOf("/pictures/byLabelAndType") - 1);
}

TEST_F(UploadsTest, NoLabelNoEditorAndForeignAddressesNeverOpenIt) {
  start();
  // A valid picture is ready to be picked, so the missing label is all that keeps the editor shut.
  picked = trainingPicture(QSize(20, 20));
  run(c->selectPhoto());
  EXPECT_TRUE(editorRequests.isEmpty());
  EXPECT_EQ(shown, QStringList{"Select a label/type first"});

  PictureItem local;
  local.id = "p";
  local.imageUrl = "file:///etc/passwd";
  run(c->remark(local));
  // The file address is refused before any fetch; the https one below is fetched once and its
  // oversized answer dropped, again without opening the editor.
  EXPECT_TRUE(fetched.isEmpty());
  PictureItem large = local;
  large.imageUrl = "https://pictures.test/large.jpg";
  run(c->remark(large));
  EXPECT_EQ(fetched.size(), 1);
  EXPECT_TRUE(editorRequests.isEmpty());
}

TEST_F(UploadsTest, LabelsTravelThroughTheQueryWhole) {
  start();
  // Each label holds something a query could mangle: "&" splits parameters, "#" starts the
  // fragment, "%" starts an escape and "é" needs UTF-8 encoding.
  for (const QString label : {"a+b", "x&y", "#1", "été", "50%=half"}) {
    run(c->selectLabel({label, "object"}));
    const RecordedRequest r = backend.requestsTo("/pictures/byLabelAndType").last();
    EXPECT_EQ(r.query.queryItemValue("label", QUrl::FullyDecoded), label);
    // "+" goes as %2B: a server reads a bare "+" as a space.
    EXPECT_FALSE(r.query.toString(QUrl::FullyEncoded).contains("a+b"));
  }
  EXPECT_EQ(TrainingPicturesStore::lastSelection()->label, "50%=half");
}

TEST_F(UploadsTest, AnOlderLoadLandingLastChangesNothing) {
  start();
  backend.on("GET", "/pictures/byLabelAndType", [](const RecordedRequest& r) {
    const QString label = r.query.queryItemValue("label");
    FakeReply reply = trainingOk(QJsonObject{{"pictures", QJsonArray{serverPicture(label + "-1", label, 10, 10)}}});
    // Only the "old" reply is held back, so it lands after the "new" one although it was asked for
    // first.
    if (label == "old") reply.delay = Millis(3000);
    return reply;
  });
  bool oldDone = false;
  // The controller comes in as a parameter, which is copied into the coroutine's frame. The
  // captured reference lives in the lambda object instead, so slow has to stay alive until the
  // coroutine ends; the wait for oldDone covers that.
  auto slow = [&oldDone](UploadsController* ctl) -> QCoro::Task<> {
    const LabelType old{QStringLiteral("old"), QStringLiteral("object")};
    co_await ctl->selectLabel(old);
    oldDone = true;
  };
  fireAndForget(slow(c.get()), "test.old");
  // The old request must have reached the backend before the new label is chosen, or the two loads
  // could start in the other order.
  ASSERT_TRUE(backend.waitForRequest("/pictures/byLabelAndType", Millis(3000)));
  run(c->selectLabel({"new", "object"}));
  ASSERT_TRUE(driveUntil(clock, [&] { return oldDone; }));
  ASSERT_EQ(c->pictures().size(), 1);
  EXPECT_EQ(c->pictures().first().id, "new-1");
}

TEST_F(UploadsTest, ARenameSelectsTheNewNameAfterARestart) {
  backend.on("GET", "/pictures/labelsAndTypes", trainingOk(QJsonObject{{"items", QJsonArray{QJsonObject{{"label", "door"}, {"type", "object"}}}}}));
  start();
  run(c->selectLabel({"door", "object"}));
  UploadsPorts p = ports();
  c.reset();
  p.editLabel = [](QString, QString type) -> QCoro::Task<QVariantMap> {
    // The blanks around the name are deliberate: the request is expected to carry "gate" without
    // them.
    QVariantMap answer{{"label", " gate "}, {"type", type}};
    co_return answer;
  };
  c = std::make_unique<UploadsController>(p);
  run(c->bootstrap());
  // No label is chosen after the restart, so the name being replaced comes from the stored
  // selection.
  run(c->editLabel());
  const RecordedRequest put = backend.requestsTo("/pictures/label").last();
  EXPECT_EQ(put.query.queryItemValue("oldLabel"), "door");
  EXPECT_EQ(put.query.queryItemValue("newLabel"), "gate");
  EXPECT_EQ(TrainingPicturesStore::lastSelection()->label, "gate");
  EXPECT_EQ(shown.last(), "Updated");
}

TEST_F(UploadsTest, TheDrawingAreaStretchesAndUploadsOnThePicturesOwnPixels) {
  start();
  run(c->selectLabel({"door", "object"}));
  // A 4:3 picture under the 16:9 area: cover-cropped by 75 px top and bottom at 800 × 600.
  TrainingDraftState draft;
  draft.label = "door";
  draft.type = "object";
  draft.bytes = trainingPicture(QSize(800, 600));
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(draft)));
  // The draft was saved behind the first controller's back; only a new one reads it in bootstrap.
  c.reset();
  start();
  // The height follows from the width at 16:9: 640 gives 360, and 800 below gives 450.
  c->setAreaWidth(640);
  EXPECT_EQ(c->areaSize(), QSizeF(640, 360));
  c->setDrawMode("box");
  c->dragStart({0, 0});
  c->dragUpdate({640, 360});
  c->dragEnd();
  // The area grows after the stroke is drawn. The basis stays 640 × 360, the size the points were
  // drawn on, so they can still be mapped onto the picture.
  c->setAreaWidth(800);
  EXPECT_EQ(c->areaSize(), QSizeF(800, 450));
  EXPECT_EQ(c->basis(), QSizeF(640, 360));
  // On the 640 × 360 basis the 800 × 600 picture is scaled by 0.8 to 640 × 480, hiding 60 at top
  // and bottom. The drag's y of 0 becomes (0 + 60) / 0.8 = 75, its y of 360 becomes 420 / 0.8 =
  // 525, and x 640 becomes 800.
  c->savePending();
  ASSERT_EQ(c->queue().size(), 1);
  const TrainingPendingEntry& e = c->queue().first();
  EXPECT_EQ(e.drawSize, QSizeF(800, 600));
  EXPECT_NEAR(e.points[0].y, 75, 0.001);
  EXPECT_NEAR(e.points[1].x, 800, 0.001);
  EXPECT_NEAR(e.points[1].y, 525, 0.001);
  EXPECT_FALSE(Preferences::instance().contains("uploads_draft"));
  EXPECT_FALSE(QFile::exists(TrainingDraftFile::path()));
  run(c->uploadPending());
  const QByteArray body = backend.requestsTo("/pictures").last().body;
  // The box is queued by its corners but sent as a closed outline of five points, the first
  // repeated at the end.
  EXPECT_TRUE(body.contains(R"("points":[{"x":0,"y":75},{"x":800,"y":75},{"x":800,"y":525},{"x":0,"y":525},{"x":0,"y":75}])"));
  EXPECT_TRUE(body.contains(R"("imageWidth":800,"imageHeight":600)"));
}

TEST_F(UploadsTest, EachUploadedEntryLeavesTheQueueOnItsOwn) {
  start();
  run(c->selectLabel({"door", "object"}));
  for (const char* name : {"one", "two", "three"}) queueNew("door", name);
  ASSERT_EQ(c->queue().size(), 3);
  int posts = 0;
  // The first post succeeds and the second fails, which ends the run: "three" is not tried. That
  // makes two posts here and two in the retry, hence the four counted below.
  backend.on("POST", "/pictures", [&posts](const RecordedRequest&) { return FakeReply::raw(++posts == 2 ? 500 : 200); });
  run(c->uploadPendingForCurrentLabel());
  EXPECT_EQ(shown.last(), "Upload failed");
  ASSERT_EQ(c->queue().size(), 2);
  // The labels are all "door", so the bytes tell which entries are left and in what order.
  EXPECT_EQ(c->queue()[0].bytes, "two");
  EXPECT_EQ(c->queue()[1].bytes, "three");
  waitForWrites();
  TrainingPicturesStore::forget();
  EXPECT_EQ(TrainingPicturesStore::pending().size(), 2);
  // A retry sends the two that are left, and nothing twice.
  posts = 10;
  // With the counter moved to 10, the retry's posts count as 11 and 12 and miss the failing second
  // one.
  run(c->uploadPendingForCurrentLabel());
  EXPECT_EQ(backend.requestsTo("/pictures").size(), 4);
  EXPECT_TRUE(c->queue().isEmpty());
  EXPECT_EQ(shown.last(), "Upload complete for current label");
}

TEST_F(UploadsTest, AFailingRegionUpdateSendsNoPicture) {
  start();
  run(c->selectLabel({"door", "object"}));
  queueNew("door");
  QVariantMap remark = pendingAnswer("door");
  // toMap returns a copy, so the changed inner map has to be stored back under "pending".
  QVariantMap inner = remark["pending"].toMap();
  inner["editingId"] = "p9";
  remark["pending"] = inner;
  editorAnswer = remark;
  PictureItem pic;
  pic.id = "p9";
  pic.label = "door";
  pic.type = "object";
  pic.imageBase64 = QString::fromLatin1(trainingPicture(QSize(8, 8)).toBase64());
  run(c->remark(pic));
  // The picture states no size, so the editor gets the default 224 × 224 and not the 8 × 8 of the
  // image itself.
  EXPECT_EQ(editorRequests.last().imageSize, QSizeF(224, 224));
  EXPECT_EQ(shown.last(), "Saved as draft");
  backend.on("PUT", "/pictures/boundingBox", FakeReply::json(QJsonObject{{"success", false}}, 500));
  run(c->uploadPending());
  // The plain "door" entry was queued first, yet it is not posted either: the region update goes
  // ahead of new pictures, and its failure stops the run with both entries kept.
  EXPECT_TRUE(backend.requestsTo("/pictures").isEmpty());
  EXPECT_EQ(c->queue().size(), 2);
  EXPECT_EQ(shown.last(), "Upload failed");
}

TEST_F(UploadsTest, CancelAbortsTheUploadInFlightAndKeepsTheRest) {
  start();
  run(c->selectLabel({"door", "object"}));
  queueNew("door", QByteArray(200000, 'a'));
  queueNew("door", QByteArray(200000, 'b'));
  // A request without an answer keeps the first upload in flight until the cancel, so the test
  // does not depend on timing.
  FakeReply never;
  never.noAnswer = true;
  backend.on("POST", "/pictures", never);
  bool done = false;
  auto up = [&done](UploadsController* ctl) -> QCoro::Task<> {
    co_await ctl->uploadPending();
    done = true;
  };
  fireAndForget(up(c.get()), "test.upload");
  ASSERT_TRUE(backend.waitForRequest("/pictures", Millis(5000)));
  EXPECT_TRUE(c->uploading());
  c->cancelUpload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_FALSE(c->uploading());
  EXPECT_EQ(c->queue().size(), 2);
  // One post in total: the cancel also keeps the second entry from being sent.
  EXPECT_EQ(backend.requestsTo("/pictures").size(), 1);
}

TEST_F(UploadsTest, ThumbnailsContainTheStoredSizeOrTheDefault) {
  backend.on("GET", "/pictures/byLabelAndType",
             trainingOk(QJsonObject{{"pictures", QJsonArray{serverPicture("p1", "door", 1920, 1080), serverPicture("p2", "door", QJsonValue(), QJsonValue())}}}));
  TrainingPicturesStore::setLastSelection({"door", "object"});
  UploadsScreen screen(ports());
  screen.resize(900, 1400);
  screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.findChildren<QWidget*>("uploads-picture-thumb").size() == 2; }, 8000));
  const QList<QWidget*> thumbs = screen.findChildren<QWidget*>("uploads-picture-thumb");
  // 64 × 36 contained in 180 × 120 fills 180 × 101.25 from y 9.375; the box covers its lower right quarter.
  const QImage first = thumbs[0]->grab().toImage();
  // The box's corner at (960, 540) lands at x 960 × 180 / 1920 = 90 and y 9.375 + 540 × 101.25 /
  // 1080 = 60. So (150, 90) lies inside the box and (40, 30) on bare picture.
  const QColor lowerRight = first.pixelColor(150, 90);
  const QColor upperLeft = first.pixelColor(40, 30);
  EXPECT_NE(lowerRight, upperLeft);
  EXPECT_EQ(thumbs[0]->size(), QSize(180, 120));
}

TEST_F(UploadsTest, ADragOnTheAreaKeepsTheAreaAndItsStroke) {
  TrainingPicturesStore::setLastSelection({"door", "object"});
  TrainingDraftState draft;
  draft.label = "door";
  draft.type = "object";
  draft.bytes = trainingPicture(QSize(800, 600));
  ASSERT_TRUE(runTask(TrainingPicturesStore::saveDraft(draft)));
  UploadsScreen screen(ports());
  screen.resize(700, 1200);
  screen.show();
  // A QPointer turns null when its widget is deleted, which is how the check after the release
  // notices an area replaced during the drag.
  QPointer<QWidget> area;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (area = screen.findChild<QWidget*>("uploads-draw-area")) && area->isVisible() && screen.controller()->areaSize().width() > 0; }, 5000));
  QTest::qWait(50);
  // The area is looked up again after the pause, so the press goes to the widget that is in place
  // once the page has settled.
  area = screen.findChild<QWidget*>("uploads-draw-area");
  (void)Preferences::instance().remove("uploads_draft");
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 20));
  for (int i = 1; i <= 10; ++i) {
    const QPoint at(20 + i * 10, 20 + i * 5);
    // The move carries the left button as held down, since a move without it would not count as a
    // drag.
    QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QApplication::processEvents();
  }
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(120, 70));
  // The same area took the whole stroke: a redraw mid-drag would have lost it.
  ASSERT_TRUE(area);
  // The press gives one point and the ten moves one each; the release at (120, 70), where the last
  // move ended, adds none.
  EXPECT_EQ(screen.controller()->drawingPoints().size(), 11);
  // The stored draft was removed before the press, so the key can only be back because the stroke
  // saved it.
  ASSERT_TRUE(driveUntil(clock, [] { return Preferences::instance().contains("uploads_draft"); }));
}
