// The real cameras screen offscreen, opened through the route table and the
// dashboard shell: its cards and viewers, the card menu, the edit dialog,
// the delete confirmation and the enlarged view, driven by clicks and typing.

#include "cameras_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/screens/enlarged_camera_view.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "l10n/keys/cameras.h"
#include "platform/webrtc/capture_device_provider.h"
#include "shell/navigation/app_route_table.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// Puts a Navigator in the test window and opens the cameras screen by its route name, so the route
// table, the dashboard shell and the screen are built together. SetUp registers the builders
// before any route is pushed, and TearDown clears them again. Two waits are mixed: qWaitFor lets
// real time pass for pages and dialogs to appear, while driveUntil moves the test clock for
// loading and streams. Tests then click or type and compare widgets, screen state and recorded
// requests.
class CamerasScreenTest : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    CamerasScreen::registerRoutes();
    snacks.panels = &HalvixOverlayPresenter::inWindow();
    nav = new Navigator(window.get());
    // A name the route table does not know gives null, so no page is built for it.
    nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    nav->resize(window->size());
    window->show();
  }
  void TearDown() override {
    // The builders are registered statically and not on this fixture, so they are emptied here or
    // they would stay for the next test.
    AppRoutes::setScreenBuilder("CamerasScreen", {});
    DashboardShell::setTabBuilder("/dashboard/cameras", {});
    CamerasWorld::TearDown();
  }
  // Waits first for the screen to exist, then for its load to end. Returns null if the screen
  // never appears, so callers assert on the result before using it.
  CamerasScreen* open() {
    nav->pushNamed("/cameras");
    CamerasScreen* s = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (s = nav->findChild<CamerasScreen*>()) != nullptr; }, 5000));
    if (!s) return nullptr;
    EXPECT_TRUE(driveUntil(clock, [&] { return !s->state().loading(); }));
    // Ten steps of 100 ms give transitions and viewers one more second of test time to settle
    // before a test looks at them.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(100));
      QCoreApplication::processEvents();
    }
    return s;
  }
  // Searches the whole window and not just the screen, so dialogs laid over the page are found
  // too. Null means that nothing has that name and type.
  template <typename T = QWidget>
  T* find(const QString& name) {
    return window->findChild<T*>(name);
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // JPEG is lossy, so a decoded pixel is only close to the given colour; tests compare with a
  // threshold such as red above 200.
  static QByteArray jpeg(QColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
  }

  // Owned by window, its Qt parent, so the fixture does not delete it.
  Navigator* nav = nullptr;
};

TEST_F(CamerasScreenTest, TheShellsCamerasPlaceBuildsThisScreenAndItsFaceActionFollowsTheWebcams) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}));
  DashboardShell shell("/dashboard/cameras");
  QWidget* tab = shell.tabScreen(DashboardShell::indexForRoute("/dashboard/cameras"));
  ASSERT_NE(tab, nullptr);
  auto* screen = tab->findChild<CamerasScreen*>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->state().loading(); }));
  auto* face = tab->findChild<QWidget*>("cameras-face-recognition");
  ASSERT_TRUE(face);
  // The shell is never shown, so isVisible() would be false in any case. isVisibleTo asks whether
  // the action would appear if the tab did.
  EXPECT_FALSE(face->isVisibleTo(tab)) << "no webcam of this computer, no face action";
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch"), webcam("w1", "Desk", "red", "Red", "pc-1")}));
  // Loads again into the same screen, which shows that the action follows the list and is not
  // fixed when the tab is built.
  runTask(screen->state().load());
  EXPECT_TRUE(face->isVisibleTo(tab));
  EXPECT_EQ(face->toolTip(), texts().text(tx::camerasEnableFaceRecognition));
  click(face);
  EXPECT_TRUE(screen->state().faceRecognitionOn());
  EXPECT_EQ(face->toolTip(), texts().text(tx::camerasDisableFaceRecognition));
}

TEST_F(CamerasScreenTest, EveryKindOfCameraGetsItsCardViewerAndMenu) {
  // This webcam is hosted by pc-2 while the test runs as pc-1, which makes it a remote camera and
  // not a local one.
  QJsonObject theirs = webcam("r1", "Their desk", "dev-x", "Integrated", "pc-2");
  theirs.insert("hostDeviceName", "Studio PC");
  backend.on("GET", "/cameras",
             listReply({camera("c1", "Porch"), theirs, webcam("w1", "My red", "red", "Test camera (red)", "pc-1")}));
  CamerasScreen* screen = open();
  ASSERT_TRUE(screen);
  // The key starts with the kind of camera, then its id. A local webcam adds its device id, so w1
  // on device red becomes local_w1_red.
  EXPECT_EQ(screen->cardKeys(), (QStringList{"network_c1", "remote_r1", "local_w1_red"}));
  EXPECT_TRUE(screen->faceAction() == nullptr || screen->faceAction()->isVisibleTo(window.get()));

  // The network camera has no stream address here: it falls back to its frames.
  auto* inline_ = screen->cardFor("c1")->findChild<InlineCameraViewer*>();
  ASSERT_TRUE(inline_);
  ASSERT_TRUE(driveUntil(clock, [&] { return inline_->usesFrames(); }));
  EXPECT_TRUE(screen->state().unavailableCameraIds().contains("c1"));
  EXPECT_EQ(inline_->shownText(), texts().text(tx::camerasWaitingLiveStream));
  FrameNotifier* frames = CameraFrameService::instance().notifierFor("c1");
  // The frame is put straight into the camera's notifier, and the viewer must take it up at once:
  // no wait stands between this and the checks.
  frames->setValue(jpeg(Qt::red));
  EXPECT_EQ(inline_->shownText(), "");
  EXPECT_GT(qRed(inline_->shownImage().pixel(10, 10)), 200);
  // Bytes that cannot be decoded must replace the earlier picture's empty text with an error
  // message.
  frames->setValue("not a picture");
  EXPECT_EQ(inline_->shownText(), texts().text(tx::camerasStreamDataInvalid));

  EXPECT_NE(screen->cardFor("r1")->findChild<RemoteLocalCameraViewer*>(), nullptr);
  auto* local = screen->cardFor("w1")->findChild<LocalCameraViewer*>();
  ASSERT_TRUE(local);
  ASSERT_TRUE(driveUntil(clock, [&] { return local->shownText().isEmpty(); }));

  EXPECT_NE(screen->cardFor("c1")->findChild<QAction*>("config"), nullptr);
  EXPECT_EQ(screen->cardFor("w1")->findChild<QAction*>("config"), nullptr) << "no firmware entry on a webcam";
  EXPECT_NE(screen->cardFor("w1")->findChild<QAction*>("edit"), nullptr);
}

TEST_F(CamerasScreenTest, TheEditDialogSavesWhatWasTypedAndStaysOpenOnAFailure) {
  QJsonObject ip = camera("c1", "Porch");
  // The address is never edited below, so finding it in the saved body shows that untouched fields
  // are sent along.
  ip.insert("ip", "10.0.0.5");
  backend.on("GET", "/cameras", listReply({ip}));
  CamerasScreen* screen = open();
  ASSERT_TRUE(screen);
  screen->cardFor("c1")->findChild<QAction*>("edit")->trigger();
  HalvixTextField* name = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (name = find<HalvixTextField>("camera-edit-name")) != nullptr; }, 3000));
  EXPECT_EQ(name->text(), "Porch");
  // The password starts empty and stays so. The exact body further down has no password key, so an
  // empty field is left out of the request.
  EXPECT_EQ(find<HalvixTextField>("camera-edit-password")->text(), "");
  auto* nameEditor = qobject_cast<QLineEdit*>(name->editor());
  ASSERT_TRUE(nameEditor);
  // Selecting everything makes the typing replace Porch instead of adding to it.
  nameEditor->selectAll();
  QTest::keyClicks(nameEditor, "Front door");
  find<QComboBox>("camera-edit-stream-type")->setCurrentText("HLS");

  backend.on("PUT", "/cameras/update", FakeReply::json(QJsonObject{{"success", false}}, 500));
  click(find("camera-edit-save"));
  ASSERT_TRUE(backend.waitForRequest("/cameras/update"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snacks.lastText() == texts().text(tx::camerasUpdateFailed); }, 3000));
  EXPECT_NE(find("camera-edit-dialog"), nullptr) << "the dialog stays for another try";

  QJsonObject renamed = ip;
  renamed.insert("name", "Front door");
  // The second save uses the same open dialog without typing again, so the request also proves
  // that the failed try kept the input.
  backend.on("PUT", "/cameras/update", okReply(renamed));
  click(find("camera-edit-save"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("camera-edit-dialog") == nullptr; }, 3000));
  // Compared byte for byte, so an added field or a changed key order fails as well.
  EXPECT_EQ(backend.requestsTo("/cameras/update").last().body,
            R"({"name":"Front door","ip":"10.0.0.5","streamType":"HLS"})");
  EXPECT_EQ(screen->state().items().first().name, "Front door");
  EXPECT_EQ(screen->cardFor("c1")->findChild<QLabel*>("camera-card-name")->text(), "Front door");
}

TEST_F(CamerasScreenTest, TheEnlargedViewSizesItsBoxAndADeleteClosesIt) {
  QJsonObject iot = camera("c1", "Gate", "iot");
  backend.on("GET", "/cameras", listReply({iot}));
  CamerasScreen* screen = open();
  ASSERT_TRUE(screen);
  click(screen->cardFor("c1")->findChild<QLabel*>("camera-card-name"));
  EnlargedCameraView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (view = nav->findChild<EnlargedCameraView*>()) != nullptr; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 3000));
  // The starting size, before any size button is pressed.
  EXPECT_EQ(view->boxSize(), QSize(800, 600));
  click(view->findChild<QWidget*>("camera-enlarged-fullhd"));
  // The label gives the chosen size, 1920 by 1080, even though the box is drawn smaller to fit the
  // window.
  EXPECT_EQ(view->findChild<QLabel*>("camera-enlarged-size")->text(), texts().text(tx::camerasCurrentSize, "1920", "1080"));
  EXPECT_LT(view->boxSize().width(), 1920) << "shown clamped on a narrow window";
  // The name stands at the reading start, beside the back button, in either
  // direction: its ink is in that half of its label.
  auto* title = view->findChild<QLabel*>("camera-enlarged-title");
  ASSERT_TRUE(title);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    view->setLayoutDirection(direction);
    QCoreApplication::processEvents();
    const QImage drawn = title->grab().toImage();
    // The top left pixel stands for the background, and any pixel that differs counts as ink. The
    // starting values lie outside the image, so a label with nothing drawn leaves last at -1 and
    // fails the assertion instead of passing the left half check.
    int first = drawn.width(), last = -1;
    for (int x = 0; x < drawn.width(); ++x)
      for (int y = 0; y < drawn.height(); ++y)
        if (drawn.pixel(x, y) != drawn.pixel(0, 0)) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_GE(last, 0);
    if (direction == Qt::LeftToRight) EXPECT_LT(last, drawn.width() / 2);
    else EXPECT_GT(first, drawn.width() / 2);
  }
  view->setLayoutDirection(Qt::LeftToRight);
  // Clamped, it stays beside the scroll bar: the page never scrolls sideways.
  for (const int width : {700, 520}) {
    // The navigator was sized by hand in SetUp, so it is resized along with the window here too.
    window->resize(width, window->height());
    nav->resize(window->size());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChild<QScrollArea*>()->horizontalScrollBar()->maximum(), 0) << width << " px";
  }
  // The drag goes far beyond any possible size, so the box must stop at its minimum and not shrink
  // to nothing or turn negative.
  view->dragBy(QPointF(-5000, -5000));
  EXPECT_EQ(view->boxSize(), EnlargedCameraView::minimumBox);
  QStringList infos;
  for (QLabel* l : view->findChildren<QLabel*>("camera-enlarged-info")) infos << l->text();
  // This camera was created without an address, so the line shows a dash in its place.
  EXPECT_TRUE(infos.contains(texts().text(tx::camerasFieldIp) + ": \u2014"));

  backend.on("DELETE", "/cameras/delete", okReply());
  click(view->findChild<QWidget*>("camera-enlarged-delete"));
  QWidget* confirm = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = find("halvix-dialog-confirm")) != nullptr; }, 3000));
  click(confirm);
  // Closing may delete the view or only hide it, and both count. It is looked up anew each time
  // because the pointer held above may no longer be valid.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav->findChild<EnlargedCameraView*>() == nullptr ||
                                           !nav->findChild<EnlargedCameraView*>()->isVisible(); }, 5000));
  EXPECT_TRUE(screen->state().allCameras().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("cameras-empty")->isVisible(); }, 3000));
  EXPECT_EQ(find<QLabel>("cameras-empty")->text(), texts().text(tx::camerasEmptyNoCameras));
}

TEST_F(CamerasScreenTest, ACoveredScreenLetsItsWebcamsGoExceptTheOneItsEnlargedViewShows) {
  backend.on("GET", "/cameras", listReply({webcam("w1", "My red", "red", "Test camera (red)", "pc-1"),
                                           webcam("w2", "My green", "green", "Test camera (green)", "pc-1")}));
  CamerasScreen* screen = open();
  ASSERT_TRUE(screen);
  // Fetches the feed on every call, since it can come and go while the screen is covered. No feed
  // counts as not streaming.
  const auto streaming = [&](const char* device) {
    LocalCameraFeed* feed = screen->state().feedFor(device);
    return feed && feed->hasStream();
  };
  ASSERT_TRUE(driveUntil(clock, [&] { return streaming("red") && streaming("green"); }));
  // Counts the captures open in the whole process, which shows whether the devices themselves are
  // released and not just the pictures on the cards.
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 2);

  // The navigator is passed as a parameter and not captured: a coroutine keeps copies of its
  // parameters, while captures would die with this temporary lambda. The QPointer turns null if
  // the navigator is deleted first.
  fireAndForget(
      [](QPointer<Navigator> n) -> QCoro::Task<> {
        const RouteSettings over{"/over", {}};
        auto route = std::make_unique<Route>(over, [](Route&) { return new QLabel("over"); });
        if (n) (void)co_await n->pushRoute(std::move(route));
      }(nav),
      "test.cover");
  ASSERT_TRUE(driveUntil(clock, [&] { return CaptureDeviceProvider::sharedCaptureCount() == 0; }))
      << "a page over the screen: neither webcam stays open";
  EXPECT_FALSE(streaming("red") || streaming("green"));
  nav->pop();
  ASSERT_TRUE(driveUntil(clock, [&] { return streaming("red") && streaming("green"); })) << "both back with the screen";

  click(screen->cardFor("w1")->findChild<QLabel*>("camera-card-name"));
  EnlargedCameraView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (view = nav->findChild<EnlargedCameraView*>()) != nullptr; }, 3000));
  // Waits for the transition to end as well, so the check does not fall in the middle of the page
  // change.
  ASSERT_TRUE(driveUntil(clock, [&] { return CaptureDeviceProvider::sharedCaptureCount() == 1 && !nav->isAnimating(); }));
  EXPECT_TRUE(streaming("red")) << "the enlarged view shows the red webcam";
  EXPECT_FALSE(streaming("green"));
  // Leaving the enlarged view must bring back the green webcam while the red one is streaming.
  nav->pop();
  ASSERT_TRUE(driveUntil(clock, [&] { return streaming("red") && streaming("green"); }));
}

TEST_F(CamerasScreenTest, TheBodyFadesFromTheSpinnerToTheTabs) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}));
  // Does not use open(), which waits for the load and a further second, by which time the fade
  // could be over.
  nav->pushNamed("/cameras");
  CamerasScreen* screen = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (screen = nav->findChild<CamerasScreen*>()) != nullptr; }, 5000));
  // The effect is looked for on the widget that holds the tab bar, since the tabs fade in as one
  // body.
  QWidget* tabs = screen->findChild<QTabBar*>("cameras-tabs")->parentWidget();
  EXPECT_EQ(tabs->graphicsEffect(), nullptr) << "the first form shows at once";
  ASSERT_TRUE(driveUntil(clock, [&] { return !screen->state().loading(); }));
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(tabs->graphicsEffect());
  // Read right after loading ends, before the fade can finish, so the effect must exist and be
  // below full opacity.
  ASSERT_NE(fade, nullptr);
  EXPECT_LT(fade->opacity(), 1.0);
  // Shown in full after the fade, with no effect left on the video tiles.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->graphicsEffect() == nullptr; }, CamerasScreen::fadeMs * 5));
}

TEST_F(CamerasScreenTest, ACardsNameKeepsToTheLeadingEdgeInEitherDirection) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Garden", "iot")}));
  CamerasScreen* screen = open();
  ASSERT_TRUE(screen);
  auto* name = screen->cardFor("c1")->findChild<QLabel*>("camera-card-name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->alignment() & Qt::AlignLeft);
  // A Latin name in a right-to-left window still sits at the right.
  screen->setLayoutDirection(Qt::RightToLeft);
  // Plain AlignRight can be mirrored by Qt in a right-to-left layout. AlignAbsolute prevents that,
  // so both flags together mean the right side itself, and both must be set.
  EXPECT_EQ(name->alignment() & (Qt::AlignAbsolute | Qt::AlignRight), Qt::AlignAbsolute | Qt::AlignRight);
  screen->setLayoutDirection(Qt::LeftToRight);
}
