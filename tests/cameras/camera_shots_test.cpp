// Pictures of the cameras screen in the light, dark and Arabic looks:
// shots/cameras/.

#include "cameras_world.h"

#include "support/look_shots.h"

#include "features/cameras/presentation/screens/cameras_screen.h"
#include "features/cameras/presentation/screens/enlarged_camera_view.h"
#include "features/cameras/presentation/widgets/reference_faces_panel.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"

#include <QBuffer>
#include <QAction>
#include <QVBoxLayout>

// Brings the cameras screen, the enlarged view and a remote tile to rest in chosen states and
// hands them to LookShots. SetUp serves a mixed list of cameras, and later shots replace that
// reply before they build their screen. The webcams are plain colours from a test provider, so no
// real device is needed. The enlarged pictures share one feed, which is started before them and
// released after the last.
class CameraShots : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    snacks.panels = &HalvixOverlayPresenter::inWindow();
    // This webcam carries pc-2, while w1 and w2 below carry pc-1, so the grid shows webcams of two
    // computers.
    QJsonObject theirs = webcam("r1", "Studio webcam", "dev-x", "Integrated", "pc-2");
    theirs.insert("hostDeviceName", "Studio PC");
    QJsonObject garden = camera("c1", "Garden");
    garden.insert("ip", "192.168.1.40");
    backend.on("GET", "/cameras",
               listReply({garden, camera("c2", "Front door", "iot"), theirs,
                          webcam("w1", "Desk webcam", "red", "Red", "pc-1"),
                          webcam("w2", "Side webcam", "blue", "Blue", "pc-1")}));
  }
  // The ids red and blue are the device ids of w1 and w2 in the reply above.
  CamerasScreenPorts colours() { return webcams({{"red", "Red", 0xffd04040u}, {"blue", "Blue", 0xff4060d0u}}); }
  // A window holding the screen, loaded, its webcams playing.
  QWidget* loadedScreen(QWidget** screenOut = nullptr) {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new CamerasScreen(colours(), host);
    layout->addWidget(screen);
    // The wait below needs the load to be over and a feed open for each local webcam. For the
    // first list that is 2 of 2; for a list without webcams it is 0 of 0 and passes as soon as
    // loading ends.
    host->resize(1280, 800);
    (void)driveUntil(clock, [&] { return !screen->state().loading() &&
             screen->state().openFeedCount() == screen->state().localCameras().size(); });
    QTest::qWait(300);
    // The host is returned because it holds the screen; a caller that has to reach into the screen
    // gets it here.
    if (screenOut) *screenOut = screen;
    return host;
  }
};

TEST_F(CameraShots, Shots) {
  LookShots shots(clock);
  shots.take("cameras", "grid", [&] { return loadedScreen(); }, QSize(1280, 800),
             {.parts = {"cameras-tabs", "camera-card-c1", "camera-card-r1", "camera-card-w2", "camera-card-menu"}});

  backend.on("GET", "/cameras", listReply({}));
  shots.take("cameras", "empty", [&] { return loadedScreen(); }, QSize(900, 500),
             {.parts = {"cameras-tabs", "cameras-empty"}});

  QJsonObject ip = camera("c1", "Garden");
  ip.insert("ip", "192.168.1.40");
  ip.insert("username", "viewer");
  backend.on("GET", "/cameras", listReply({ip}));
  shots.take("cameras", "edit_dialog", [&] {
    QWidget* screen = nullptr;
    QWidget* host = loadedScreen(&screen);
    host->resize(900, 640);
    host->show();
    // loadedScreen always hands out a CamerasScreen, so the cast holds. The action is triggered
    // directly, without opening the menu.
    static_cast<CamerasScreen*>(screen)->cardFor("c1")->findChild<QAction*>("edit")->trigger();
    (void)QTest::qWaitFor([&] { return host->findChild<QWidget*>("camera-edit-dialog") != nullptr; }, 3000);
    // The dialog exists by now; this gives it time to finish appearing.
    QTest::qWait(300);
    return host;
  }, QSize(900, 640),
             {.parts = {"camera-edit-dialog", "camera-edit-name", "camera-edit-ip", "camera-edit-cancel", "camera-edit-save"}});

  TestCaptureProvider provider({{"red", "Red", 0xffc05050u}});
  // Made after the provider, so it is destroyed before it.
  auto feed = std::make_unique<LocalCameraFeed>(provider.openCamera("red", QSize(640, 480), 15));
  QString error;
  ASSERT_TRUE(feed->start(&error));
  // The views get bare pointers to this and to the feed, so both are declared outside the builder
  // and outlive its calls.
  ValueNotifier<BackgroundFaceDetectionService::Detections> faces;
  FaceDetectionResult ada;
  ada.x1 = 0.2, ada.y1 = 0.25, ada.x2 = 0.4, ada.y2 = 0.6, ada.label = QString("Ada"), ada.confidence = 0.92;
  ada.isMatch = true;
  FaceDetectionResult stranger = ada;
  // A copy of the first face, so both boxes keep the same height. They lie side by side, from 0.2
  // to 0.4 and from 0.6 to 0.78, one with a name and one without.
  stranger.x1 = 0.6, stranger.x2 = 0.78, stranger.label.reset(), stranger.isMatch = false, stranger.confidence = 0.41;
  // Filed under red, the device id of the webcam in the view.
  faces.setValue({{"red", {ada, stranger}}});
  shots.take("cameras", "enlarged", [&] {
    EnlargedCameraOptions o;
    o.camera = CameraItem::fromMap(webcam("w1", "Desk webcam", "red", "Red", "pc-1"));
    o.feed = feed.get();
    o.faceRecognitionOn = true;
    o.faceResults = &faces;
    o.referenceFaces = [](const QString&) -> QWidget* {
      QImage ada(60, 60, QImage::Format_RGB32);
      ada.fill(QColor(0xE0, 0xB0, 0x90));
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      ada.save(&buffer, "PNG");
      PictureItem picture;
      picture.imageBase64 = QString::fromLatin1(bytes.toBase64());
      // Ada has a picture and Grace has none, so the panel is drawn with both cases.
      return ReferenceFacesPanel::build({"Ada", "Grace"}, {{"Ada", picture}});
    };
    auto* view = new EnlargedCameraView(o);
    view->resize(1100, 900);
    // The same size at which the feed was opened.
    view->setStoredSize(QSizeF(640, 480));
    (void)QTest::qWaitFor([&] { return feed->renderer()->framesRendered() > 2; }, 5000);
    QTest::qWait(200);
    return view;
  }, QSize(1100, 900),
             {.parts = {"camera-enlarged-back", "camera-enlarged-title", "camera-enlarged-delete", "camera-enlarged-box", "camera-enlarged-hd"}});
  // Only after the last enlarged picture, since the views borrow the feed.
  feed->release();

  CameraItem remote = CameraItem::fromMap(webcam("r1", "Studio webcam", "dev-x", "Integrated", "pc-2"));
  remote.hostDeviceName = "Studio PC";
  shots.take("cameras", "remote_error", [&] {
    auto* tile = new RemoteLocalCameraViewer(remote, makeRemoteCameraLink());
    tile->resize(400, 300);
    // Moves the test clock past the watchdog at once instead of waiting for it. The tile has to
    // exist first, so that its timer is the one that runs out.
    clock.advance(RemoteCameraTileState::watchdogTimeout);
    (void)QTest::qWaitFor([&] { return tile->state().error().has_value(); }, 5000);
    return tile;
  }, QSize(400, 300),
             {.parts = {"camera-remote-retry"}});
}
