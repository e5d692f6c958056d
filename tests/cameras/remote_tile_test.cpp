// The remote webcam tile on a scripted stream manager and the fake clock:
// the watchdog, the manager's states, Retry, and the toggles.

#include "support/fake_camera_stream_hub.h"
#include "support/test_world.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/cameras/presentation/controller/remote_camera_tile_state.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "l10n/keys/cameras.h"

#include <QImage>
#include <QPushButton>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

class ScriptedLink final : public RemoteCameraLink {
public:
  CameraStreamState state() const override { return m_state; }
  std::optional<QString> status() const override { return m_status; }
  VideoRenderer* remoteStream() const override { return m_stream.get(); }
  bool videoEnabled() const override { return m_video; }
  bool audioEnabled() const override { return m_audio; }
  QCoro::Task<> initialize() override {
    ++initializes;
    if (!failInit.isEmpty()) throw std::runtime_error(failInit.toStdString());
    co_return;
  }
  QCoro::Task<> startStream(QString cameraId) override {
    starts << cameraId;
    set(CameraStreamState::connecting);
    co_return;
  }
  QCoro::Task<> stopStream() override {
    ++stops;
    // A host that takes a while to hear the end.
    if (std::optional<Completer<bool>> gate = std::exchange(stopGate, std::nullopt)) (void)co_await gate->future();
    set(CameraStreamState::idle);
  }
  void setVideoEnabled(bool on) override { m_video = on; }
  void setAudioEnabled(bool on) override { m_audio = on; }

  void set(CameraStreamState s, std::optional<QString> status = std::nullopt) {
    m_state = s;
    m_status = std::move(status);
    notifyListeners();
  }
  void arrive() {
    m_stream = std::make_unique<VideoRenderer>("stream-1", "track-1");
    notifyListeners();
  }

  QString failInit;
  std::optional<Completer<bool>> stopGate;
  int initializes = 0;
  int stops = 0;
  QStringList starts;

private:
  CameraStreamState m_state = CameraStreamState::idle;
  std::optional<QString> m_status;
  std::unique_ptr<VideoRenderer> m_stream;
  bool m_video = true;
  bool m_audio = false;
};

}  // namespace

class RemoteTile : public TestWorld {
protected:
  void make(RemoteCameraTileState::RendererSetup setup = {}) {
    auto owned = std::make_unique<ScriptedLink>();
    link = owned.get();
    tile = std::make_unique<RemoteCameraTileState>("cam-9", "Desk", std::move(owned), std::move(setup));
    tile->start();
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  const AppLocalizations& texts() { return AppLocalizationScope::instance().current(); }

  ScriptedLink* link = nullptr;
  std::unique_ptr<RemoteCameraTileState> tile;
};

TEST_F(RemoteTile, AHostThatNeverAnswersIsUnreachableAt30sAndIsTold) {
  make();
  EXPECT_EQ(link->starts, QStringList{"cam-9"});
  EXPECT_TRUE(tile->connecting());
  clock.advance(Millis(29999));
  settle();
  EXPECT_FALSE(tile->error());
  clock.advance(Millis(1));
  settle();
  EXPECT_EQ(tile->error(), texts().text(tx::camerasUnreachable));
  EXPECT_FALSE(tile->connecting());
  EXPECT_EQ(link->stops, 1);

  // Retry re-arms for a fresh 30 s.
  tile->retry();
  settle();
  EXPECT_TRUE(tile->connecting());
  EXPECT_FALSE(tile->error());
  clock.advance(Millis(29000));
  settle();
  EXPECT_FALSE(tile->error());
  clock.advance(Millis(1000));
  settle();
  EXPECT_EQ(tile->error(), texts().text(tx::camerasUnreachable));
}

TEST_F(RemoteTile, AStreamThatArrivedWhileConnectingKeepsTheWatchdogQuiet) {
  make();
  link->arrive();
  EXPECT_EQ(tile->source(), link->remoteStream());
  EXPECT_FALSE(tile->streamKey());
  clock.advance(Millis(100));
  settle();
  EXPECT_EQ(tile->streamKey(), "stream-1");
  clock.advance(Millis(31000));
  settle();
  EXPECT_FALSE(tile->error());
  EXPECT_EQ(link->stops, 0);
}

TEST_F(RemoteTile, TheManagersStatesReachTheTile) {
  make();
  link->set(CameraStreamState::streaming, "Streaming");
  EXPECT_FALSE(tile->connecting());
  EXPECT_FALSE(tile->watchdogArmed());
  link->set(CameraStreamState::error, "Connection timeout");
  EXPECT_EQ(tile->error(), "Connection timeout");
  link->set(CameraStreamState::error);
  EXPECT_EQ(tile->error(), texts().text(tx::camerasStreamFailed));
  link->set(CameraStreamState::idle);
  EXPECT_EQ(tile->error(), texts().text(tx::camerasStreamFailed)) << "idle changes nothing";

  link->failInit = "hub down";
  tile->retry();
  settle();
  EXPECT_EQ(tile->error(), texts().text(tx::camerasFailedConnect, "hub down"));
  EXPECT_FALSE(tile->watchdogArmed());
}

TEST_F(RemoteTile, RetryAfterARendererFailureSetsTheRendererUpAndListensFirst) {
  int setups = 0;
  make([&](QString* error) {
    ++setups;
    if (setups == 1) {
      *error = "no texture";
      return false;
    }
    return true;
  });
  EXPECT_EQ(tile->error(), texts().text(tx::camerasFailedInitialize, "no texture"));
  EXPECT_TRUE(link->starts.isEmpty());
  EXPECT_FALSE(tile->listening());
  tile->retry();
  settle();
  EXPECT_EQ(setups, 2);
  EXPECT_TRUE(tile->listening());
  EXPECT_EQ(link->starts, QStringList{"cam-9"});
  link->set(CameraStreamState::streaming);
  EXPECT_FALSE(tile->connecting()) << "the tile sees the stream it asked for";
}

TEST_F(RemoteTile, OffScreenTheHostHearsTheStreamEndedAndBackOnItIsAskedAgain) {
  make();
  link->set(CameraStreamState::streaming);
  Completer<bool> heard;
  link->stopGate = heard;
  tile->setShown(false);
  settle();
  EXPECT_EQ(link->stops, 1);
  EXPECT_FALSE(tile->watchdogArmed());
  // Shown, hidden and shown again while the end is still on its way.
  tile->setShown(true);
  tile->setShown(false);
  tile->setShown(true);
  settle();
  EXPECT_EQ(link->starts.size(), 1) << "nothing is asked before the end is through";
  heard.complete(true);
  settle();
  EXPECT_EQ(link->starts, QStringList({"cam-9", "cam-9"}));
  EXPECT_EQ(link->stops, 1) << "what was asked meanwhile folds into the last ask";
  EXPECT_TRUE(tile->connecting());
  EXPECT_TRUE(tile->watchdogArmed()) << "a fresh attempt, with its own 30 s";
}

// The icon a toggle shows has ink: a glyph that names no asset draws nothing.
static bool iconDrawn(const QPushButton* button) {
  const QImage image = button->icon().pixmap(16, 16).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

namespace {

// The "Desk" webcam's tile, 320×240, over a scripted link.
struct DeskTile {
  ScriptedLink* link;
  std::unique_ptr<RemoteLocalCameraViewer> viewer;
};
DeskTile deskTile() {
  CameraItem camera;
  camera.id = "cam-9";
  camera.name = "Desk";
  camera.type = "local";
  auto owned = std::make_unique<ScriptedLink>();
  ScriptedLink* link = owned.get();
  auto viewer = std::make_unique<RemoteLocalCameraViewer>(camera, std::move(owned));
  viewer->resize(320, 240);
  return {link, std::move(viewer)};
}

}  // namespace

TEST_F(RemoteTile, TheTileShowsEachStepAndTheTogglesChangeOnlyTheirIcons) {
  DeskTile desk = deskTile();
  ScriptedLink* l = desk.link;
  RemoteLocalCameraViewer& viewer = *desk.viewer;
  settle();
  EXPECT_TRUE(l->starts.isEmpty()) << "nothing is asked of the host before the tile shows";
  viewer.show();
  settle();
  EXPECT_EQ(viewer.shownText(), texts().text(tx::camerasConnectingToNamed, "Desk")) << "no host line without a host name";
  l->set(CameraStreamState::streaming);
  EXPECT_EQ(viewer.shownText(), texts().text(tx::camerasWaitingVideoStream) + "\nDesk") << "streaming without a video track";
  l->arrive();
  EXPECT_EQ(viewer.shownText(), "");
  auto* video = viewer.findChild<QPushButton*>("camera-remote-video-toggle");
  auto* audio = viewer.findChild<QPushButton*>("camera-remote-audio-toggle");
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(audio->property("iconName"), "mic-off");
  EXPECT_TRUE(iconDrawn(audio) && iconDrawn(video));
  audio->click();
  EXPECT_EQ(audio->property("iconName"), "mic");
  EXPECT_TRUE(l->audioEnabled());
  video->click();
  EXPECT_EQ(video->property("iconName"), "video-off");
  EXPECT_TRUE(iconDrawn(audio) && iconDrawn(video));
  EXPECT_EQ(l->starts.size(), 1) << "a toggle starts nothing";
  EXPECT_EQ(l->stops, 0);
}

// The host's frame is fitted inside the tile, and drawn at the tile's new
// size when the tile is resized before the next frame comes.
TEST_F(RemoteTile, TheFrameFitsInsideTheTileAndFollowsAResize) {
  DeskTile desk = deskTile();
  ScriptedLink* l = desk.link;
  RemoteLocalCameraViewer& viewer = *desk.viewer;
  viewer.show();
  settle();
  l->set(CameraStreamState::streaming);
  l->arrive();
  settle();
  QImage frame(64, 48, QImage::Format_RGB32);
  frame.fill(Qt::red);
  for (int y = 0; y < 48; ++y)
    for (int x = 32; x < 64; ++x) frame.setPixel(x, y, qRgb(0, 0, 255));
  emit l->remoteStream()->frame(frame);
  const auto at = [&](int x, int y) { return QColor(viewer.grab().toImage().pixel(x, y)); };
  EXPECT_EQ(at(60, 120), QColor(Qt::red));
  EXPECT_EQ(at(260, 120), QColor(Qt::blue));
  viewer.resize(480, 240);
  settle();
  EXPECT_EQ(at(40, 120), QColor(Qt::black)) << "the picture stays 4:3, in the middle";
  EXPECT_EQ(at(140, 120), QColor(Qt::red));
  EXPECT_EQ(at(340, 120), QColor(Qt::blue));
}

// The tiles' own stream manager over the test camera hub, with no host to answer.
class RemoteTileOnTheHub : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    streams.setUserForToken("access-1", "u1");
    streams.serveRegistry();
    backend.on("GET", "/Call/ice-config",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray{}}}}}));
    signIn("u1");
  }
  QList<QJsonArray> sent(const QString& method) const {
    QList<QJsonArray> out;
    for (const HubInvocation& inv : streams.hub().invocations())
      if (inv.target == method) out << inv.arguments;
    return out;
  }
  FakeCameraStreamHub streams{backend};
};

TEST_F(RemoteTileOnTheHub, AHostThatNeverAnswersEndsUnreachableAndTheHostIsTold) {
  RemoteCameraTileState tile("cam-nowhere", "Studio webcam", makeRemoteCameraLink());
  tile.start();
  ASSERT_TRUE(driveUntil(clock, [&] { return !sent("RequestCameraStream").isEmpty(); }, 20000, Millis(10)));
  EXPECT_TRUE(tile.connecting());
  ASSERT_TRUE(driveUntil(clock, [&] { return tile.error().has_value(); }, 60000, Millis(50)));
  EXPECT_EQ(tile.error(), AppLocalizationScope::instance().current().text(tx::camerasUnreachable));
  ASSERT_TRUE(driveUntil(clock, [&] { return !sent("SendCameraStreamEnd").isEmpty(); }, 20000, Millis(10)));
  EXPECT_EQ(sent("SendCameraStreamEnd").first().at(0).toString(), "cam-nowhere");
  // The link's stop passes through its connecting state: the failure stays.
  driveUntil(clock, [] { return false; }, 300, Millis(50));
  EXPECT_EQ(tile.error(), AppLocalizationScope::instance().current().text(tx::camerasUnreachable));
  EXPECT_FALSE(tile.connecting());
}
