// The picture editor offscreen: pointer input, the painted overlay, the two
// saves and the page closing while work is under way.

#include "training_pictures_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/widgets/picture_editor_screen.h"

#include <QComboBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// The fixture opens a real editor widget and drives it with synthetic mouse events. Every test
// that calls open() gets a canvas fixed at 400 × 200, so the pixel positions in the tests can be
// worked out by hand from the picture's size.
class PictureEditorTest : public TrainingWorld {
protected:
  // An editor on a 400 × 200 canvas over a picture of `size`.
  std::unique_ptr<PictureEditorScreen> open(QSize size, QString type = "object", QString shape = "region", QString editingId = {}) {
    PictureEditorRequest r;
    r.bytes = trainingPicture(size, Qt::white);
    r.shape = shape;
    // The green tells the painted overlay from the picture: it has 175 green against 76 red, while
    // the white picture has both equal. The pixel checks therefore look for green more than 40
    // above red.
    r.color = QColor::fromRgba(0xFF4CAF50);
    r.opacity = 0.9;
    r.label = "door";
    r.type = type;
    r.editingId = editingId;
    auto editor = std::make_unique<PictureEditorScreen>(r);
    editor->resize(800, 700);
    editor->show();
    // The picture is decoded after construction, so nothing may be clicked before ready() turns
    // true. This is an EXPECT because the ASSERT macros only compile in functions that return
    // void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->ready(); }, 5000));
    // The fixed size reaches the widget through the layout, so the events are processed before any
    // caller clicks or grabs.
    canvas(*editor)->setFixedSize(400, 200);
    QApplication::processEvents();
    return editor;
  }
  static QWidget* canvas(PictureEditorScreen& e) { return e.findChild<QWidget*>("editor-canvas"); }
  static void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The move is built by hand so that it says the left button is held: a move has no button of
    // its own, only the set of buttons that are down. sendEvent delivers it at once, so the event
    // can live on the stack.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
  }
  // Runs `act` and returns what the editor emitted through finished meanwhile; an empty map means
  // it did not fire. The slot writes to a local variable, so finished has to come before `act`
  // returns, and this should be the last thing done with that editor.
  static QVariantMap answerOf(PictureEditorScreen& e, const std::function<void()>& act) {
    QVariantMap answer;
    QObject::connect(&e, &PictureEditorScreen::finished, &e, [&](QVariantMap a) { answer = a; });
    act();
    return answer;
  }
};

}  // namespace

TEST_F(PictureEditorTest, TapsAndDragsMarkPicturePixels) {
  // A 100 × 200 portrait picture, shown 100 wide from x 150 on the 400 × 200 canvas.
  auto box = open(QSize(100, 200), "object", "box");
  // The tap is left of the picture, so 10 - 150 = -140 is pulled to the edge at x 0. One tap in
  // box mode gives both corners the same point.
  QTest::mouseClick(canvas(*box), Qt::LeftButton, {}, QPoint(10, 50));
  EXPECT_EQ(box->points(), (QList<Point>{{0, 50}, {0, 50}}));
  // The scale is 1 here, so only the margin is taken off: 160 - 150 = 10 and 240 - 150 = 90. The
  // drag replaces the box from the tap.
  drag(canvas(*box), QPoint(160, 20), QPoint(240, 180));
  EXPECT_EQ(box->points(), (QList<Point>{{10, 20}, {90, 180}}));
  // The one-tap box still saves: a zero-size region.
  QTest::mouseClick(canvas(*box), Qt::LeftButton, {}, QPoint(200, 100));
  const QVariantMap saved = answerOf(*box, [&] { box->saveDraft(); });
  const QVariantMap pending = saved.value("pending").toMap();
  EXPECT_EQ(pending.value("points").toList().size(), 2);
  // The draft names the space its points are in, which is the picture's 100 × 200 and not the
  // canvas's 400 × 200.
  EXPECT_EQ(pending.value("drawWidth").toDouble(), 100);
  EXPECT_EQ(pending.value("drawHeight").toDouble(), 200);
  EXPECT_EQ(pending.value("shape").toString(), "box");
  EXPECT_EQ(pending.value("colorHex").toString(), "#4CAF50");
  EXPECT_FALSE(pending.contains("editingId"));

  auto region = open(QSize(100, 200));
  // In region mode each tap adds a corner instead of replacing the outline. x 150 and x 250 are
  // the picture's two side edges, which map to 0 and 100.
  QTest::mouseClick(canvas(*region), Qt::LeftButton, {}, QPoint(150, 0));
  QTest::mouseClick(canvas(*region), Qt::LeftButton, {}, QPoint(250, 0));
  EXPECT_EQ(region->points(), (QList<Point>{{0, 0}, {100, 0}}));
  // A drag starts a new outline at its press and follows the pointer.
  drag(canvas(*region), QPoint(200, 100), QPoint(220, 120));
  EXPECT_EQ(region->points(), (QList<Point>{{50, 100}, {70, 120}}));
}

TEST_F(PictureEditorTest, TwoPointsDrawALineAndThreeAFilledRegion) {
  auto e = open(QSize(400, 200));
  auto* c = canvas(*e);
  // The picture fills the canvas one to one. At y 60 the coming triangle spans x 125 to 275, so
  // this point is well inside it and 40 pixels below the first line: only a fill can colour it.
  const QPoint inside(200, 60);
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(300, 20));
  EXPECT_EQ(c->grab().toImage().pixelColor(inside), QColor(Qt::white));
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(200, 180));
  const QColor filled = c->grab().toImage().pixelColor(inside);
  EXPECT_GT(filled.green(), filled.red() + 40) << filled.name().toStdString();
}

TEST_F(PictureEditorTest, RepaintsFollowTheOutlineAndItsColour) {
  auto e = open(QSize(400, 200));
  auto* c = canvas(*e);
  auto greenish = [](QColor px) { return px.green() > px.red() + 40; };
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(300, 20));
  EXPECT_TRUE(greenish(c->grab().toImage().pixelColor(200, 20)));
  EXPECT_TRUE(greenish(c->grab().toImage().pixelColor(200, 20)));  // the same drawing again
  // A new outline elsewhere: the old stroke is gone, the new one drawn.
  drag(c, QPoint(100, 150), QPoint(300, 150));
  QImage shot = c->grab().toImage();
  EXPECT_EQ(shot.pixelColor(200, 20), QColor(Qt::white));
  EXPECT_TRUE(greenish(shot.pixelColor(200, 150)));
  // Another colour repaints the stroke in it.
  auto strokeIn = [&](const char* swatch) {
    QTest::mouseClick(e->findChild<QToolButton*>(swatch), Qt::LeftButton);
    return c->grab().toImage().pixelColor(200, 150);
  };
  EXPECT_NE(strokeIn("editor-color-0"), strokeIn("editor-color-1"));
}

// The type wins over the requested shape: "Face" turns "region" into "box" and leaves the shape
// list with one entry, disabled. The slider counts in tenths, so an opacity of 0.9 stands at 9.
TEST_F(PictureEditorTest, FaceForcesABoxAndOpacityIsClamped) {
  auto e = open(QSize(300, 300), "Face", "region");
  EXPECT_EQ(e->shape(), "box");
  auto* shape = e->findChild<QComboBox*>("editor-shape");
  EXPECT_FALSE(shape->isEnabled());
  EXPECT_EQ(shape->count(), 1);
  EXPECT_EQ(e->opacity(), 0.9);
  EXPECT_EQ(e->findChild<QSlider*>("editor-opacity")->value(), 9);
}

TEST_F(PictureEditorTest, SaveSendsTheRegionDoublyEncodedAndAFailureKeepsThePage) {
  auto e = open(QSize(100, 200), "object", "box", "pic-7");
  QTest::mouseClick(canvas(*e), Qt::LeftButton, {}, QPoint(200, 100));
  backend.on("PUT", "/pictures/boundingBox", FakeReply::json(QJsonObject{{"success", false}}, 500));
  bool closed = false;
  QObject::connect(e.get(), &PictureEditorScreen::finished, e.get(), [&](QVariantMap) { closed = true; });
  // The task itself must finish although the server answers 500; the failure shows only in the
  // page staying open with its buttons usable again.
  ASSERT_TRUE(runTask(e->save()));
  EXPECT_FALSE(closed);
  EXPECT_FALSE(e->saving());
  EXPECT_TRUE(e->findChild<HalvixButton*>("editor-save-draft")->isEnabled());

  // The same route is registered again, and the new answer has to win for the second save to
  // succeed.
  backend.on("PUT", "/pictures/boundingBox", trainingOk());
  const QVariantMap answer = answerOf(*e, [&] { ASSERT_TRUE(runTask(e->save())); });
  EXPECT_EQ(answer, (QVariantMap{{"updated", true}}));
  // The failed save was recorded on this path too, so the last request is the one to read.
  const RecordedRequest put = backend.requestsTo("/pictures/boundingBox").last();
  EXPECT_EQ(put.query.queryItemValue("pictureId"), "pic-7");
  // A JSON string whose content is the region's JSON text.
  const std::optional<OrderedJson> outer = OrderedJsonIo::parse(put.body);
  ASSERT_TRUE(outer && outer->is_string());
  const std::optional<OrderedJson> inner = OrderedJsonIo::parse(QByteArray::fromStdString(outer->get<std::string>()));
  ASSERT_TRUE(inner);
  EXPECT_EQ((*inner)["imageWidth"], 100);
  // The single tap gave two equal corners, and the box is still sent as four corners plus the
  // first one again.
  EXPECT_EQ((*inner)["points"].size(), 5u);
}

TEST_F(PictureEditorTest, ClosingMidSaveOrMidDecodeTouchesNothing) {
  auto e = open(QSize(100, 200), "object", "box", "pic-7");
  QTest::mouseClick(canvas(*e), Qt::LeftButton, {}, QPoint(200, 100));
  FakeReply slow = trainingOk();
  slow.delay = Millis(2000);
  backend.on("PUT", "/pictures/boundingBox", slow);
  // The guarded pointer turns null when the page is destroyed, and holding it does not keep the
  // page alive.
  QPointer<PictureEditorScreen> held(e.get());
  bool done = false;
  // The reference to `done` lives in the lambda object and not in the coroutine's frame, so `run`
  // must stay a named local that outlives the task. After the await the coroutine touches only
  // `done`, because the editor is gone by then.
  auto run = [&done](QPointer<PictureEditorScreen> editor) -> QCoro::Task<> {
    co_await editor->save();
    done = true;
  };
  fireAndForget(run(held), "test.save");
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->saving(); }, 2000));
  EXPECT_FALSE(e->findChild<HalvixButton*>("editor-cancel")->isEnabled());
  // The page is destroyed while its request is still waiting for the delayed answer. The save must
  // still run to its end, which is what the wait on `done` checks.
  e.reset();
  ASSERT_TRUE(driveUntil(clock, [&] { return done; }));

  PictureEditorRequest big;
  big.bytes = trainingPicture(QSize(4000, 3000));
  // Built directly, since open() would wait for the decode that this case wants to interrupt.
  auto closing = std::make_unique<PictureEditorScreen>(big);
  closing.reset();
  // Running the event loop for a while gives a late decode result the chance to arrive after the
  // page is gone. There is no value to check; the test passes by getting through.
  QTest::qWait(300);
}

// 8000 × 5000 is 40 million pixels. The decoded picture reports that full size, while the copy for
// display is only 2048 wide, so the display's width must not be taken for the picture's.
TEST_F(PictureEditorTest, AFortyMegapixelPictureOpens) {
  const QByteArray bytes = trainingPicture(QSize(8000, 5000), Qt::darkGray, "JPG");
  const std::optional<EditorPicture> picture = PictureEditorScreen::decodePicture(bytes);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size, QSize(8000, 5000));
  EXPECT_EQ(picture->display.width(), 2048);
}
