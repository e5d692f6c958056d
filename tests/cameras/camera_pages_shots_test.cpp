// Pictures of the camera viewer, the add camera page and the capture page
// in the light, dark and Arabic looks: shots/camera_viewer/,
// shots/cameras_add/ and shots/camera_capture/.

#include "cameras_world.h"

#include "l10n/keys/cameras.h"
#include "support/look_shots.h"

#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"

#include <QBuffer>
#include <QTabBar>
#include <QToolButton>

#include <stdexcept>

namespace {

// A link that never touches the network. Its coroutines finish at once, so the flag set before the
// start decides the state in which the page comes to rest, and fail() moves it on to an error
// later.
class ShotLink final : public RemoteCameraLink {
public:
  CameraStreamState state() const override { return m_state; }
  std::optional<QString> status() const override { return {}; }
  VideoRenderer* remoteStream() const override { return m_stream.get(); }
  bool videoEnabled() const override { return m_video; }
  bool audioEnabled() const override { return false; }
  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<> startStream(QString) override {
    // With streams false the link stays connecting for good, which keeps that picture stable.
    // State and stream are both set before the listeners are told, because they read them back
    // through the getters.
    m_state = streams ? CameraStreamState::streaming : CameraStreamState::connecting;
    if (streams) m_stream = std::make_unique<VideoRenderer>("shot", "shot");
    notifyListeners();
    co_return;
  }
  QCoro::Task<> stopStream() override { co_return; }
  void setVideoEnabled(bool on) override { m_video = on; }
  void setAudioEnabled(bool) override {}
  // The host ends the connection.
  void fail() {
    // The state alone changes; a stream that was already made is kept.
    m_state = CameraStreamState::error;
    notifyListeners();
  }
  // Read in startStream and nowhere else, so it has to be set before the link is handed to the
  // page.
  bool streams = false;

private:
  CameraStreamState m_state = CameraStreamState::idle;
  std::unique_ptr<VideoRenderer> m_stream;
  bool m_video = true;
};

// A renderer that either works or refuses to initialize. The refusing one brings the viewer to its
// frames view in the shots below.
class ShotRenderer final : public CameraViewerRenderer {
public:
  explicit ShotRenderer(bool works) : m_works(works) {}
  QCoro::Task<> initialize() override {
    // Thrown inside a coroutine, so the error reaches whoever awaits the task, not the plain call
    // of initialize().
    if (!m_works) throw std::runtime_error("none");
    co_return;
  }
  VideoRenderer* source() const override { return m_source; }
  void setSource(VideoRenderer* s) override { m_source = s; }
  QImage frame() const override {
    // The same plain picture whatever the source is, so the streaming shots do not vary between
    // runs.
    QImage f(1280, 720, QImage::Format_RGB32);
    f.fill(QColor(0x2a, 0x6f, 0x97));
    return f;
  }
  void dispose() override {}

private:
  bool m_works;
  // The link owns the stream; this pointer turns null by itself when the stream is destroyed.
  QPointer<VideoRenderer> m_source;
};

QByteArray shotJpeg(const QColor& colour) {
  QImage image(640, 360, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

}  // namespace

// Builds pages on stubbed ports so that each comes to rest in a chosen state before its picture is
// taken.
class CameraPagesShots : public CamerasWorld {
protected:
  // The two flags pick the state: true and false stay connecting, true and true stream, false and
  // false end on the frames. made receives a borrowed pointer when the page creates its link, so
  // it has to be valid at that moment.
  CameraViewerPorts viewerPorts(bool renderer, bool streams, ShotLink** made = nullptr) {
    CameraViewerPorts p;
    p.makeManager = [streams, made] {
      auto l = std::make_unique<ShotLink>();
      l->streams = streams;
      // Taken before the move below, which gives the link to the page and leaves l empty.
      if (made) *made = l.get();
      return std::unique_ptr<RemoteCameraLink>(std::move(l));
    };
    p.makeRenderer = [renderer] { return std::unique_ptr<CameraViewerRenderer>(new ShotRenderer(renderer)); };
    p.ensureConnected = [] {};
    p.mode = [] { return ConnMode::online; };
    return p;
  }
  QWidget* viewer(CameraViewerPorts ports, const QString& id = "cam-1") {
    auto* page = new CameraViewerPage(QVariantMap{{"cameraId", id}, {"name", "Porch"}}, std::move(ports));
    page->resize(960, 600);
    // Shown before the wait, as the load runs once the page shows. The result of the wait is
    // dropped, so a page that is still loading is pictured all the same.
    page->show();
    (void)driveUntil(clock, [&] { return !page->state().loading(); });
    return page;
  }
  // Writes a session with the given role straight to the storage, so it has to run before the page
  // that reads it is built. A failed ASSERT in here leaves this helper, not the test that called
  // it.
  void signInAs(const QString& role) {
    AuthSessionSave save;
    save.token = "access-1";
    save.refreshToken = "refresh-1";
    save.userId = "u1";
    save.role = role;
    save.expireDateUtc = inOneHour();
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
  }
};

// The steps depend on their order. Backend replies, the session and the frame stored for cam-1
// stay in force until something replaces them, so a shot moved up or down would meet another
// state.
TEST_F(CameraPagesShots, Shots) {
  LookShots shots(clock);
  shots.take("camera_viewer", "connecting", [&] { return viewer(viewerPorts(true, false)); }, QSize(960, 600),
             {.parts = {"app-bar-title", "camera-viewer-body", "camera-viewer-video-toggle", "camera-viewer-audio-toggle"}});
  shots.take("camera_viewer", "streaming", [&] { return viewer(viewerPorts(true, true)); }, QSize(960, 600),
             {.parts = {"app-bar-title", "camera-viewer-body", "camera-viewer-video-toggle", "camera-viewer-audio-toggle"}});
  // WebRTC failed and the cloud address has not come yet.
  backend.on("GET", "/cameras/cam-1/stream-url", FakeReply::never());
  // The link fails after viewer() has seen the load end. The request for the cloud address is then
  // waited for but never answered, which holds the page in the unavailable state.
  shots.take("camera_viewer", "stream_unavailable", [&] {
    ShotLink* link = nullptr;
    // viewer() returns a plain QWidget but makes a CameraViewerPage each time, so the downcast
    // holds.
    auto* page = static_cast<CameraViewerPage*>(viewer(viewerPorts(true, false, &link)));
    EXPECT_NE(link, nullptr);
    if (link) link->fail();
    (void)driveUntil(clock, [&] { return !backend.requestsTo("/cameras/cam-1/stream-url").isEmpty(); });
    EXPECT_EQ(page->body()->shown(), CameraViewerShown::unavailable);
    EXPECT_EQ(page->body()->shownText(), texts().text(tx::camerasViewerStreamUnavailable));
    return static_cast<QWidget*>(page);
  }, QSize(960, 600),
             {.parts = {"app-bar-title", "camera-viewer-body"}});
  backend.on("GET", "/cameras/cam-1/stream-url", FakeReply::json(QJsonObject{{"success", false}}, 500));
  // Stored under the default id of viewer() before the page is built, so a frame is already
  // waiting when the page turns to frames. The 500 reply above takes the place of the one that
  // never came.
  CameraFrameService::instance().notifierFor("cam-1")->setValue(shotJpeg(QColor(0x4c, 0x8b, 0x3a)));
  shots.take("camera_viewer", "frames", [&] { return viewer(viewerPorts(false, false)); }, QSize(960, 600),
             {.parts = {"app-bar-title", "camera-viewer-body", "camera-viewer-frames"}});
  signInAs("Basic-Administrator");
  shots.take("camera_viewer", "support_staff", [&] { return viewer(viewerPorts(true, false)); }, QSize(960, 600),
             {.parts = {"app-bar-title", "camera-viewer-body"}});
  // Ends the administrator session, so that the pages below are drawn for an ordinary user again.
  signIn("u1");

  // The add camera page: one saved webcam of this computer, one not.
  backend.on("GET", "/cameras", listReply({webcam("w1", "Desk", "/dev/video0", "Desk", "pc-1")}));
  AddCameraPorts addPorts;
  // The first device has the path and name of the saved record w1; the second matches no record.
  addPorts.listWebcams = [] { return QList<CaptureDevice>{{"/dev/video0", "Desk"}, {"/dev/video1", "Door"}}; };
  // Leaving the page does nothing here, so it stays up for its picture.
  addPorts.replaceRoute = [](const QString&) {};
  for (int tab = 0; tab < 3; ++tab) {
    // The names follow the order of the tabs: index 2 is the IP camera tab, as in the adding shot
    // below.
    shots.take("cameras_add", QStringList{"local", "halvix_camera", "ip_camera"}.at(tab), [&] {
      auto* page = new AddCameraScreen(addPorts);
      page->resize(900, 640);
      page->show();
      (void)driveUntil(clock, [&] { return !page->state().loadingLocal(); });
      page->tabs()->setCurrentIndex(tab);
      return page;
    }, QSize(900, 640));
  }
  shots.take("cameras_add", "rename_dialog", [&] {
    auto* host = new QWidget;
    host->resize(900, 640);
    // The page sits in a host, and the host is what gets pictured.
    auto* page = new AddCameraScreen(addPorts, host);
    page->resize(900, 640);
    host->show();
    (void)driveUntil(clock, [&] { return !page->state().loadingLocal(); });
    // rename() waits for an answer that nobody gives, so it is started without being awaited and
    // the dialog stays open.
    fireAndForget(page->rename("/dev/video0"), "shots.rename");
    QTest::qWait(300);
    return host;
  }, QSize(900, 640),
             {.parts = {"add-camera-tabs", "add-camera-row-/dev/video0", "add-camera-row-/dev/video1"}});
  // The request is never answered, so adding is still under way when the picture is taken.
  backend.on("POST", "/cameras", FakeReply::never());
  shots.take("cameras_add", "adding", [&] {
    auto* page = new AddCameraScreen(addPorts);
    page->resize(900, 640);
    page->show();
    page->tabs()->setCurrentIndex(2);
    fireAndForget(page->state().addIpCamera("Gate", "rtsp://10.0.0.9/live", "", "", "RTSP"), "shots.add");
    QTest::qWait(100);
    return page;
  }, QSize(900, 640),
             {.parts = {"add-camera-tabs", "add-camera-name", "add-camera-address", "add-camera-submit"}});

  // The capture page: the preview with the camera choice, and an error with Retry.
  auto provider = std::make_shared<TestCaptureProvider>(
      QList<TestWebcam>{{"red", "Desk camera", 0xffc05050u}, {"blue", "Door camera", 0xff4060d0u}});
  CameraCapturePorts capturePorts;
  // The provider is captured by value as a shared pointer, so it lives as long as some copy of the
  // ports does.
  capturePorts.listCameras = [provider] { return provider->cameras(); };
  // The id comes by value, so the coroutine holds its own copy.
  capturePorts.openCamera = [provider](QString id) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
    co_return provider->openCamera(id, CameraCaptureScreen::streamSize, CameraCaptureScreen::streamFps);
  };
  shots.take("camera_capture", "preview", [&] {
    auto* page = new CameraCaptureScreen(capturePorts);
    page->resize(800, 640);
    page->show();
    (void)driveUntil(clock, [&] { return page->streamReady(); });
    // Real time, for some frames to reach the preview after the stream is ready.
    QTest::qWait(300);
    return page;
  }, QSize(800, 640),
             {.parts = {"camera-capture-back", "camera-capture-preview", "camera-capture-device", "camera-capture-cancel", "camera-capture-capture"}});
  CameraCapturePorts none = capturePorts;
  // A computer without cameras is enough for the error. The shot waits for loading to end, since
  // no stream can become ready.
  none.listCameras = [] { return QList<CaptureDevice>{}; };
  shots.take("camera_capture", "error", [&] {
    auto* page = new CameraCaptureScreen(none);
    page->resize(800, 640);
    page->show();
    (void)driveUntil(clock, [&] { return !page->loading(); });
    return page;
  }, QSize(800, 640),
             {.parts = {"camera-capture-back", "camera-capture-error", "camera-capture-retry"}});
}
