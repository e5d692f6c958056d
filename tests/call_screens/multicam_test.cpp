// Several cameras of one sender: the tile's shape by count and size, the
// two-camera inset and its remembered view, the geometry it is placed by,
// the renderer bank's life, the camera picker and the full-page viewer.

#include "call_screens_world.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_multicam_layout.h"
#include "features/calls/presentation/widgets/multi_cam_tile.h"
#include "features/calls/presentation/widgets/multi_camera_picker.h"
#include "l10n/keys/dual.h"
#include "l10n/keys/multi.h"

#include <QPushButton>
#include <QWheelEvent>

namespace {

// Ids run from prefix0 to prefix(n-1), so tracks(2) gives t0 and t1 and tracks(0) an empty list.
// The tests look tracks up by these ids, and two calls with the same arguments name the same
// tracks.
QList<CallMediaTrack> tracks(int n, const QString& prefix = "t") {
  QList<CallMediaTrack> out;
  for (int i = 0; i < n; ++i) out.append({prefix + QString::number(i), true});
  return out;
}

// Renderers that count how many are alive and may wait to initialise.
struct RendererCounter {
  // Goes up in the constructor and down once per renderer, in dispose() or in the destructor,
  // whichever comes first. made never goes down, so the difference between the two shows renderers
  // that were replaced.
  int alive = 0;
  int made = 0;
  // Left empty, initialize() goes straight on to the base class. When set, it holds back each
  // renderer that starts to initialise until the completer is completed, so it has to be set
  // before the renderers are asked for.
  std::optional<Completer<bool>> gate;
};

class CountedRenderer final : public PlainCallVideoRenderer {
public:
  explicit CountedRenderer(RendererCounter& c) : m_counter(c) {
    ++c.alive;
    ++c.made;
  }
  // A renderer that was disposed has already been taken off the count; without the check,
  // dispose() followed by destruction would lower alive twice.
  ~CountedRenderer() override {
    if (!m_disposed) --m_counter.alive;
  }
  // The wait comes before the base class is initialised, which lets a test dispose a renderer that
  // is still half prepared.
  QCoro::Task<> initialize() override {
    if (m_counter.gate) (void)co_await m_counter.gate->future();
    co_await PlainCallVideoRenderer::initialize();
  }
  // May run more than once: the flag keeps a second call from lowering the count again, while the
  // base dispose() runs each time.
  void dispose() override {
    if (!m_disposed) --m_counter.alive;
    m_disposed = true;
    PlainCallVideoRenderer::dispose();
  }

private:
  // A reference, written to as late as the destructor, which is why the bank tests declare their
  // counter before the bank.
  RendererCounter& m_counter;
  bool m_disposed = false;
};

class MultiCamTest : public CallScreensWorld {
protected:
  // Each call puts a new window in place of the last one, and the old window deletes its tile with
  // it. A pointer from an earlier call is therefore dangling after the next call, and taps from
  // all tiles of one test gather in the same list.
  MultiCamTile* tile(int n, QSize size, std::optional<MultiCamPresentation> presentation = std::nullopt,
                     QStringList labels = {}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    MultiCamTile::Settings settings;
    settings.tracks = tracks(n);
    settings.labels = std::move(labels);
    settings.showCaptions = true;
    settings.presentation = presentation;
    settings.onSectionTap = [this](int i) { tapped.append(i); };
    auto* t = new MultiCamTile(settings, window.get(), [this] { return std::make_unique<CountedRenderer>(counter); });
    // The window has no layout, so the tile gets its size by hand; the shape under test depends on
    // that size.
    t->setGeometry(window->rect());
    window->show();
    settle();
    return t;
  }
  RendererCounter counter;
  QList<int> tapped;
};

TEST(MultiCamLayoutTest, TheGridByCountAndOrientation) {
  struct Row {
    int n;
    MultiCamLayout landscape, portrait;
  };
  // Each layout is columns, then rows: five cameras are 3 by 2 in landscape and 2 by 3 in
  // portrait. No cameras still give one cell, and for 4, 7 and 10 the orientation makes no
  // difference.
  const Row rows[] = {{0, {1, 1}, {1, 1}}, {1, {1, 1}, {1, 1}}, {2, {2, 1}, {1, 2}}, {3, {3, 1}, {1, 3}}, {4, {2, 2}, {2, 2}},
                      {5, {3, 2}, {2, 3}}, {6, {3, 2}, {2, 3}}, {7, {3, 3}, {3, 3}}, {10, {4, 3}, {4, 3}}};
  for (const Row& row : rows) {
    EXPECT_EQ(MultiCamLayout::forCount(row.n, true), row.landscape) << row.n;
    EXPECT_EQ(MultiCamLayout::forCount(row.n, false), row.portrait) << row.n;
  }
}

TEST(MultiCamGeometryTest, TheInsetAndItsControls) {
  // The inset takes 28 % of each side, 280 by 140 here, and sits 12 from the right and bottom
  // edges: 1000 - 280 - 12 = 708 and 500 - 140 - 12 = 348.
  EXPECT_EQ(MultiCamPipGeometry::insetFor(1000, 500).toString(), "MultiCamPipInset(708.0, 348.0, 280.0x140.0)");
  // Small tiles raise the smaller side to 88, then keep within 40 % of each side.
  const MultiCamPipInset small = MultiCamPipGeometry::insetFor(300, 240);
  // 28 % of 300 by 240 is 84 by 67.2. Raising the smaller side to 88 scales the width by the same
  // factor, 84 * 88 / 67.2 = 110, and both stay under the 40 % limits of 120 and 96.
  EXPECT_NEAR(small.height, 88, 1e-9);
  EXPECT_NEAR(small.width, 110, 1e-9);
  // Here the upper limit wins over the minimum of 88: 40 % of 200 by 100 is 80 by 40.
  const MultiCamPipInset tiny = MultiCamPipGeometry::insetFor(200, 100);
  EXPECT_LE(tiny.width, 80 + 1e-9);
  EXPECT_LE(tiny.height, 40 + 1e-9);
  // A 48 square, 12 from the right and bottom edges: 400 - 48 - 12 = 340 and 300 - 48 - 12 = 240.
  EXPECT_EQ(MultiCamPipGeometry::cornerControlFor(400, 300), (MultiCamPipInset{340, 240, 48, 48}));
  // When the tile is smaller than the control, the control shrinks to the shorter side, 20, and
  // its position stops at 0 where the margin would make it negative.
  EXPECT_EQ(MultiCamPipGeometry::cornerControlFor(30, 20), (MultiCamPipInset{0, 0, 20, 20}));
  const MultiCamPipInset inset{708, 348, 280, 140};
  // Centred on the inset, 708 + 140 - 24 = 824, and above it with a gap of 4: 348 - 48 - 4 = 296.
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor(inset, 1000, 500), (MultiCamPipInset{824, 296, 48, 48}));
  // Above would be 20 - 48 - 4 = -32, outside the tile, so the control goes under the inset at 20
  // + 50 + 4 = 74.
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor({10, 20, 100, 50}, 400, 300), (MultiCamPipInset{36, 74, 48, 48})) << "below";
  // Neither side has room: above is -32 again, and below would end at 20 + 250 + 4 + 48 = 322 in a
  // tile 300 high. The control then lies over the inset, level with its top.
  EXPECT_EQ(MultiCamPipGeometry::hideControlFor({10, 20, 100, 250}, 400, 300), (MultiCamPipInset{36, 20, 48, 48})) << "on top";
}

TEST_F(MultiCamTest, TheShapeFollowsTheCountTheSizeAndThePresentation) {
  struct Row {
    int n;
    QSize size;
    std::optional<MultiCamPresentation> presentation;
    MultiCamTile::Shape shape;
    MultiCamLayout grid;
  };
  using S = MultiCamTile::Shape;
  // Two cameras become picture in picture only when the tile is large enough in both directions:
  // 230 on either side already falls back to the grid, and an explicit split does so at any size
  // shown here. Shapes other than the grid report a 1 by 1 layout.
  const Row rows[] = {{0, {400, 300}, {}, S::empty, {1, 1}},
                      {1, {400, 300}, {}, S::single, {1, 1}},
                      {2, {400, 300}, {}, S::pictureInPicture, {1, 1}},
                      {2, {400, 230}, {}, S::grid, {2, 1}},
                      {2, {230, 400}, {}, S::grid, {1, 2}},
                      {2, {400, 300}, MultiCamPresentation::split, S::grid, {2, 1}},
                      {5, {600, 400}, {}, S::grid, {3, 2}}};
  for (const Row& row : rows) {
    MultiCamTile* t = tile(row.n, row.size, row.presentation);
    EXPECT_EQ(t->shape(), row.shape) << row.n << " " << row.size.width() << "x" << row.size.height();
    EXPECT_EQ(t->gridLayout(), row.grid) << row.n;
    // Holds from row to row because the previous tile went away with its window and gave up its
    // renderers.
    EXPECT_EQ(counter.alive, row.n) << "one renderer per track";
  }
  // Five in a landscape grid: three then two, the last cell empty.
  MultiCamTile* five = tile(5, {600, 400});
  // Cells are about 200 wide, so the fifth camera, second in its row, ends near 400, under the
  // limit of 410. A last row stretched to fill the width would reach 600 and fail.
  const QRect last = five->findChild<QWidget*>("multicam-section-4")->geometry();
  EXPECT_EQ(last.top(), five->findChild<QWidget*>("multicam-section-3")->geometry().top());
  EXPECT_LT(last.right(), 600 - 190) << "the third cell of the second row stays empty";
  click(five->findChild<QWidget*>("multicam-section-4"));
  EXPECT_EQ(tapped, QList<int>{4});
}

TEST_F(MultiCamTest, TheTwoCameraViewIsRememberedPerPairOfTracks) {
  MultiCamTile* first = tile(2, {400, 300});
  ASSERT_TRUE(first->findChild<QWidget*>("multicam-inset"));
  click(first->findChild<QWidget*>("multicam-inset"));
  EXPECT_TRUE(first->pipState().swapped);
  EXPECT_EQ(first->findChild<QWidget*>("multicam-section-1")->geometry().size(), QSize(400, 300)) << "the second is large now";

  // The first tile is gone by now, so the swapped view can't come from it; it is found again
  // through the ids t0 and t1, which both tiles share.
  MultiCamTile* same = tile(2, {400, 300});
  EXPECT_TRUE(same->pipState().swapped) << "another tile of the same tracks";
  click(same->findChild<QWidget*>("multicam-hide"));
  EXPECT_TRUE(shown("multicam-restore"));
  EXPECT_FALSE(shown("multicam-inset"));
  EXPECT_FALSE(shown("multicam-hide"));
  // Taken while the inset is hidden, to check that restoring puts it back in the very same place.
  const QRectF at = same->insetTarget();
  click(same->findChild<QWidget*>("multicam-restore"));
  EXPECT_TRUE(shown("multicam-inset"));
  EXPECT_EQ(same->findChild<QWidget*>("multicam-inset")->geometry(), at.toRect());

  MultiCamPipPreferences& prefs = MultiCamPipPreferences::instance();
  // The pair is still saved as swapped up to here. A count of 0 afterwards also needs that no
  // other test in this process left a saved view, since the preferences are one shared instance.
  prefs.save(same->pipKey(), {});
  EXPECT_EQ(prefs.length(), 0) << "the default state forgets the key";
  // Nine saves, k0 to k8, against a limit of eight: k0 is dropped and reads back as the default,
  // not swapped.
  for (int i = 0; i < 9; ++i) prefs.save(QStringLiteral("k%1").arg(i), MultiCamPipViewState{}.swap());
  EXPECT_EQ(prefs.length(), 8);
  EXPECT_FALSE(prefs.stateFor("k0").swapped) << "the ninth key evicts the oldest";
  EXPECT_TRUE(prefs.stateFor("k8").swapped);
  EXPECT_EQ(MultiCamPipViewState{}.swap().toString(), "MultiCamPipViewState(swapped: true, secondaryHidden: false)");
  // A track without an id keeps its place in the key as a question mark.
  EXPECT_EQ(MultiCamPipPreferences::keyForTrackIds(QList<std::optional<QString>>{QString("a"), std::nullopt}), "a|?");
}

TEST_F(MultiCamTest, CaptionsGoOnlyWhereALabelIs) {
  MultiCamTile* t = tile(3, {600, 200}, std::nullopt, {"Front", ""});
  const auto caption = [&](int i) {
    auto* view = t->findChild<QWidget*>(QStringLiteral("multicam-section-%1").arg(i));
    // A missing section gives a question mark, so it can't pass for a section whose caption is
    // empty.
    return view ? view->property("caption").toString() : QString("?");
  };
  EXPECT_EQ(caption(0), "Front");
  EXPECT_EQ(caption(1), "") << "an empty label";
  EXPECT_EQ(caption(2), "") << "past the labels";
}

TEST(MultiCamBankTest, ADisposeDuringPreparationLeavesNothingAlive) {
  RendererCounter counter;
  // Set before reconcile(), so that both renderers stop inside initialize() and count as pending.
  counter.gate = Completer<bool>();
  int changes = 0;
  {
    MultiCamRendererBank bank([&] { return std::make_unique<CountedRenderer>(counter); });
    bank.reconcile(tracks(2), [&] { ++changes; });
    EXPECT_EQ(bank.pendingCount(), 2);
    EXPECT_EQ(bank.readyCount(), 0);
    bank.dispose();
    // Both initialisations go on only now, after the bank was disposed. The ready count has to
    // stay at 0, and the change callback must not run for them.
    counter.gate->complete(true);
    EXPECT_EQ(bank.readyCount(), 0);
  }
  EXPECT_EQ(counter.made, 2);
  // Read after the block has closed, so the bank's own destructor is covered as well.
  EXPECT_EQ(counter.alive, 0);
  EXPECT_EQ(changes, 0);
}

TEST(MultiCamBankTest, RenderersComeAndGoWithTheirTracks) {
  RendererCounter counter;
  MultiCamRendererBank bank([&] { return std::make_unique<CountedRenderer>(counter); });
  bank.reconcile(tracks(3), {});
  // There is no gate here, and the count is read straight after reconcile() without running the
  // event loop.
  ASSERT_EQ(bank.readyCount(), 3);
  CallVideoRenderer* kept = bank.rendererFor("t1");
  EXPECT_EQ(bank.streamFor("t1")->id, "multicam_t1");
  // Drops t2 and turns the other two round. Renderers are matched by track id and not by position,
  // so t1 keeps the same object.
  bank.reconcile({{"t1", true}, {"t0", true}}, {});
  EXPECT_EQ(bank.readyCount(), 2);
  EXPECT_EQ(bank.rendererFor("t1"), kept) << "a reordered list keeps its renderers";
  EXPECT_EQ(counter.alive, 2);
  bank.reconcile(tracks(3), {});
  // Three from the first call and one for the returning t2; t0 and t1 are not made again.
  EXPECT_EQ(counter.made, 4) << "a track that came back gets a new one";
  bank.dispose();
  EXPECT_EQ(counter.alive, 0);
  bank.reconcile(tracks(3), {});
  EXPECT_EQ(counter.made, 4) << "a disposed bank makes nothing";
}

// --- the picker

struct FakeCameras {
  QList<CameraOption> cameras;
  QStringList sent;
  QStringList started;
  int stops = 0;
  int switches = 0;
  bool failStart = false;
  QStringList messages;
  // The functions read the fake's fields when they are called, so a test can change failStart or
  // the cameras after handing them over.
  MultiCamCalls calls() {
    MultiCamCalls c;
    c.listCameras = [this]() -> QCoro::Task<QList<CameraOption>> { co_return QList<CameraOption>(cameras); };
    c.sentLabels = [this] { return sent; };
    c.startMultiCamera = [this](QStringList ids) -> QCoro::Task<bool> {
      // Noted before the possible throw, so a failed start leaves its ids here too. The exception
      // travels in the task and comes out where the controller awaits it.
      started = ids;
      if (failStart) throw std::runtime_error("The camera is in use by another program");
      co_return true;
    };
    c.stopMultiCamera = [this]() -> QCoro::Task<> {
      ++stops;
      co_return;
    };
    c.switchCamera = [this]() -> QCoro::Task<> {
      ++switches;
      co_return;
    };
    c.showMessage = [this](const QString& text) { messages.append(text); };
    return c;
  }
};

// Covers the ways a camera gets its name: v0, v2 and v3 by label, v1 by its facing since the label
// is empty, and v4 by neither.
QList<CameraOption> fiveCameras() {
  return {{"v0", "Integrated Camera", "user"}, {"v1", "", "environment"}, {"v2", "USB Camera", std::nullopt},
          {"v3", "Front", "user"}, {"v4", "", std::nullopt}};
}

TEST(CameraOptionTest, TheShortLabel) {
  // The label is trimmed first, so one of spaces alone counts as empty. Then the facing decides,
  // and without one the plain word is left.
  EXPECT_EQ((CameraOption{"a", "  Desk cam ", std::nullopt}).shortLabel(), "Desk cam");
  EXPECT_EQ((CameraOption{"a", "", "user"}).shortLabel(), "Front");
  EXPECT_EQ((CameraOption{"a", " ", "environment"}).shortLabel(), "Back");
  EXPECT_EQ((CameraOption{"a", "", std::nullopt}).shortLabel(), "Camera");
  // Six cameras are still capped at four, which is the main one and three extras.
  EXPECT_EQ(MultiCamCapability::forPlatform(6).maxCameras, 4);
  EXPECT_EQ(MultiCamCapability::forPlatform(6).message, "Pick up to 4 cameras to send at once.");
  EXPECT_EQ(MultiCamCapability::forPlatform(1).code, MultiCamCapabilityCode::connectSecondCamera);
}

TEST_F(MultiCamTest, OneCameraExplainsWhyAndOffersNothingToSend) {
  FakeCameras fake;
  fake.cameras = {{"v0", "Integrated Camera", "user"}};
  window = std::make_unique<QWidget>();
  window->resize(480, 600);
  auto* sheet = new MultiCameraPickerSheet(new MultiCameraPickerController(fake.calls()), window.get());
  sheet->setGeometry(window->rect());
  window->show();
  settle();
  const QString why = "Connect a second camera to send multiple views.";
  EXPECT_EQ(labelText("multicam-picker-subtitle"), why);
  EXPECT_EQ(labelText("multicam-picker-unsupported-text"), why);
  EXPECT_FALSE(shown("multicam-switch"));
  EXPECT_FALSE(shown("multicam-send"));
}

TEST_F(MultiCamTest, FiveCamerasLetThreeExtrasBeTickedStartingFromThoseSent) {
  FakeCameras fake;
  fake.cameras = fiveCameras();
  // Camera 1 matches no short label in the list and is passed over. Back is the short label of v1,
  // and USB Camera that of v2.
  fake.sent = {"Camera 1", "Back", "USB Camera"};
  MultiCameraPickerController picker(fake.calls());
  (void)runTask(picker.load());
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  EXPECT_EQ(picker.maxExtras(), 3);
  EXPECT_EQ(picker.ticked(), (QStringList{"v1", "v2"})) << "ticked by short label, in list order";
  EXPECT_TRUE(picker.offersStop());
  // The main camera counts too: two ticked extras make three.
  EXPECT_EQ(picker.primaryLabel(t), "Send 3 cameras");
  picker.toggle("v4");
  EXPECT_FALSE(picker.canChange("v0")) << "three extras at most";
  // With v1, v2 and v4 ticked the limit is reached, so this toggle has to change nothing.
  // Unticking must still work, as the loop below relies on it.
  picker.toggle("v0");
  EXPECT_EQ(picker.ticked(), (QStringList{"v1", "v2", "v4"}));
  for (const QString& id : QStringList{"v1", "v2", "v4"}) picker.toggle(id);
  EXPECT_EQ(picker.primaryLabel(t), "Send main camera only");
  // Ticked against the list order on purpose, so that the ids sent show which order is kept.
  picker.toggle("v3");
  picker.toggle("v0");
  bool closed = false;
  picker.onClose = [&] { closed = true; };
  (void)runTask(picker.sendSelected());
  EXPECT_EQ(fake.started, (QStringList{"v3", "v0"})) << "in the order they were ticked";
  EXPECT_TRUE(closed);

  // The sheet lists them; a camera without label or facing is "Camera", no subtitle, front icon.
  window = std::make_unique<QWidget>();
  window->resize(480, 700);
  auto* sheet = new MultiCameraPickerSheet(new MultiCameraPickerController(fake.calls()), window.get());
  sheet->setGeometry(window->rect());
  window->show();
  settle();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(find(QStringLiteral("multicam-camera-%1").arg(i))) << i;
  auto* plain = find<QAbstractButton>("multicam-camera-4");
  EXPECT_EQ(plain->accessibleName(), "Camera");
  EXPECT_EQ(find<QPushButton>("multicam-stop")->text(), t.text(tx::multiCamStopExtra));
}

TEST_F(MultiCamTest, AFailedStartGivesTheSheetBackAndSaysWhy) {
  FakeCameras fake;
  fake.cameras = fiveCameras();
  fake.failStart = true;
  MultiCameraPickerController picker(fake.calls());
  (void)runTask(picker.load());
  bool closed = false;
  picker.onClose = [&] { closed = true; };
  picker.toggle("v2");
  (void)runTask(picker.sendSelected());
  // The busy state has to end on failure as well, since the second try below uses the same
  // controller without loading or ticking again.
  EXPECT_FALSE(picker.isBusy());
  EXPECT_FALSE(closed);
  EXPECT_EQ(fake.messages, QStringList{"The camera is in use by another program"});
  fake.failStart = false;
  (void)runTask(picker.sendSelected());
  EXPECT_TRUE(closed) << "and a second try can go through";
}

TEST_F(MultiCamTest, SwitchingFrontAndBackClosesTheSheetFirst) {
  FakeCameras fake;
  fake.cameras = fiveCameras();
  MultiCameraPickerController picker(fake.calls());
  (void)runTask(picker.load());
  bool closed = false;
  picker.onClose = [&] { closed = true; };
  (void)runTask(picker.switchFrontBack());
  EXPECT_TRUE(closed);
  EXPECT_EQ(fake.switches, 1);
}

// --- the viewer

struct FakeSender {
  QList<CallMediaTrack> list = tracks(3, "c");
  QStringList labels{"Front", "", "Desk"};
  bool live = true;
  ChangeNotifier changes;
  // Tracks, labels and the live flag are read afresh on each call. A test edits the fields first
  // and then emits changes, which is what tells the controller to look again.
  MultiCamCalls calls() {
    MultiCamCalls c;
    c.tracksOf = [this](const QString&) { return list; };
    c.labelsOf = [this](const QString&) { return labels; };
    c.callLive = [this] { return live; };
    c.changes = &changes;
    return c;
  }
};

TEST_F(MultiCamTest, TheViewerFocusesZoomsAndClosesWithTheCall) {
  FakeSender sender;
  window = std::make_unique<QWidget>();
  window->resize(480, 800);
  // Opens on index 1, the camera with the empty label, so the title falls back to its number,
  // counted from one: 2.
  auto* controller = new MultiCamViewerController(sender.calls(), "dana", 1);
  int closes = 0;
  controller->onClose = [&] { ++closes; };
  auto* viewer = new MultiCamViewerScreen(controller, "Dana Ray", false, window.get());
  viewer->setGeometry(window->rect());
  window->show();
  settle();
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  EXPECT_TRUE(controller->inFocus());
  EXPECT_EQ(labelText("multicam-viewer-title"), t.text(tx::dualCamCameraNumber, 2)) << "an empty label is its number";
  EXPECT_TRUE(shown("multicam-viewer-strip"));
  // The controller's sign is the reverse of Qt's wheel delta: -120 here zooms in. Thirty steps are
  // more than enough to reach the upper limit of 6.
  for (int i = 0; i < 30; ++i) controller->wheel(-120);
  EXPECT_DOUBLE_EQ(controller->zoom(), 6);
  QWheelEvent down(QPointF(240, 400), viewer->mapToGlobal(QPointF(240, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the widget and not to the controller, so the viewer's own change of sign is tested: a
  // Qt delta of -120 takes 6 to 6 * 0.9 = 5.4.
  QCoreApplication::sendEvent(viewer, &down);
  EXPECT_NEAR(controller->zoom(), 5.4, 1e-9) << "a step down zooms out by 0.9";
  for (int i = 0; i < 40; ++i) controller->wheel(120);
  EXPECT_DOUBLE_EQ(controller->zoom(), 1);
  click(find("multicam-viewer-thumb-2"));
  EXPECT_EQ(controller->focusIndex(), 2);
  EXPECT_EQ(labelText("multicam-viewer-title"), "Desk");

  // Back works in two steps: from one camera to the grid, and from the grid out of the viewer.
  click(find("multicam-viewer-back"));
  EXPECT_FALSE(controller->inFocus());
  EXPECT_EQ(labelText("multicam-viewer-title"), "Dana Ray");
  EXPECT_TRUE(shown("multicam-viewer-grid"));
  EXPECT_EQ(closes, 0);
  click(find("multicam-viewer-back"));
  EXPECT_EQ(closes, 1);

  // The index is now past the end of the list about to shrink; with one track left, 2 has to fall
  // to 0.
  controller->focus(2);
  sender.list = tracks(1, "c");
  Q_EMIT sender.changes.changed();
  EXPECT_EQ(controller->focusIndex(), 0) << "the last camera there is";
  // No cameras while the call is live shows the empty text and doesn't close the viewer; the close
  // count of 2 at the end would be higher otherwise.
  sender.list.clear();
  Q_EMIT sender.changes.changed();
  settle();
  EXPECT_EQ(labelText("multicam-viewer-empty"), t.text(tx::multiCamUnavailable));
  sender.live = false;
  Q_EMIT sender.changes.changed();
  EXPECT_EQ(closes, 2) << "the call's end closes it";
}

TEST_F(MultiCamTest, TheConsoleShowsThePeersCamerasAndOpensTheViewerOnTheOneTapped) {
  videoCall();
  CallMediaState media = calls().media();
  media.remoteStream = stream("remote", tracks(2, "far"));
  calls().setMediaState(media);
  // The section labels come from this state and not from the tracks, which carry only ids such as
  // far0. Both are set before the console opens.
  calls().setRemoteMultiCamState("dana", MultiCamState{2, {{0, "Camera 1", {}}, {1, "Back", "environment"}}});
  openConsole();
  ASSERT_TRUE(shown("call-console-main-multicam"));
  auto* tile = find<MultiCamTile>("call-console-main-multicam");
  EXPECT_EQ(tile->settings().labels, (QStringList{"Camera 1", "Back"}));
  std::optional<CallConsoleViewerRequest> opened;
  // Replaces the console's way of opening the viewer, so the tap leaves a request to inspect and
  // no viewer appears.
  console->controller().ports().openMultiCamViewer = [&](CallConsoleViewerRequest r) -> QCoro::Task<> {
    opened = r;
    co_return;
  };
  QWidget* section = tile->findChild<QWidget*>("multicam-section-0");
  ASSERT_TRUE(section);
  click(section);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->senderId, "dana");
  EXPECT_EQ(opened->title, "Dana Ray");
  EXPECT_EQ(opened->index, 0);
  EXPECT_FALSE(opened->mine);
}

}  // namespace
