// The single-camera viewer's controller on a scripted manager, renderer and
// player over the TLS fake backend: the route arguments, the load and its
// routes, the manager's notifications, and what disposal does in which order.

#include "cameras_world.h"

#include "core/services/cameras/camera_frame_service.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/camera_viewer_state.h"
#include "l10n/keys/cameras.h"

#include <QMetaMethod>
#include <QToolButton>

#include <stdexcept>

namespace {

using ViewerLog = std::shared_ptr<QStringList>;

// Stands in for the WebRTC manager: it notes its calls in a log shared with the fixture and
// changes state when a test says so. The shared pointer keeps the log readable after the manager
// is destroyed.
class ViewerScriptedLink final : public RemoteCameraLink {
public:
  explicit ViewerScriptedLink(ViewerLog log) : m_log(std::move(log)) {}
  CameraStreamState state() const override { return m_state; }
  std::optional<QString> status() const override { return {}; }
  VideoRenderer* remoteStream() const override { return m_stream.get(); }
  bool videoEnabled() const override { return m_video; }
  bool audioEnabled() const override { return m_audio; }
  QCoro::Task<> initialize() override {
    // Nothing of this manager is touched after the wait: it may be gone.
    const bool fail = failInit;
    // Both settings are copied into the coroutine before it suspends, so after the wait it can
    // still decide whether to throw without reading a member.
    const std::optional<Completer<bool>> hold = holdInit;
    *m_log << "initialize";
    if (hold) co_await hold->future();
    if (fail) throw std::runtime_error("no hub");
  }
  // Stops at connecting, as a real call does before the host answers; a test moves on with
  // arrive() or set().
  QCoro::Task<> startStream(QString cameraId) override {
    *m_log << "startStream " + cameraId;
    set(CameraStreamState::connecting);
    co_return;
  }
  QCoro::Task<> stopStream() override {
    *m_log << "stopStream";
    co_return;
  }
  void setVideoEnabled(bool on) override { m_video = on; }
  void setAudioEnabled(bool on) override { m_audio = on; }
  void set(CameraStreamState s) {
    m_state = s;
    notifyListeners();
  }
  // The stream is stored before the state changes, because listeners run inside set() and may ask
  // for remoteStream() at once.
  void arrive() {
    m_stream = std::make_unique<VideoRenderer>("r1", "t1");
    set(CameraStreamState::streaming);
  }
  bool failInit = false;
  std::optional<Completer<bool>> holdInit;

protected:
  // Qt passes an invalid signal when everything is disconnected in one go, so that counts as the
  // listener's removal too.
  void disconnectNotify(const QMetaMethod& signal) override {
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&ChangeNotifier::changed)) *m_log << "listener removed";
  }

private:
  ViewerLog m_log;
  CameraStreamState m_state = CameraStreamState::idle;
  std::unique_ptr<VideoRenderer> m_stream;
  // Video starts on and audio off, so the first click on each toggle turns video off and the
  // microphone on.
  bool m_video = true;
  bool m_audio = false;
};

class ViewerScriptedRenderer final : public CameraViewerRenderer {
public:
  ViewerScriptedRenderer(ViewerLog log, bool fails) : m_log(std::move(log)), m_fails(fails) {}
  QCoro::Task<> initialize() override {
    if (m_fails) throw std::runtime_error("no renderer");
    // Keeps this a coroutine, so a scripted failure reaches the caller when the task is awaited,
    // not from the call itself.
    co_return;
  }
  VideoRenderer* source() const override { return m_source; }
  void setSource(VideoRenderer* stream) override { m_source = stream; }
  QImage frame() const override { return {}; }
  void dispose() override { *m_log << "renderer released"; }

private:
  ViewerLog m_log;
  bool m_fails;
  // The stream belongs to the manager. The guarded pointer becomes null when it is destroyed
  // instead of dangling.
  QPointer<VideoRenderer> m_source;
};

class ViewerScriptedPlayer final : public CameraStreamPlayer {
public:
  ViewerScriptedPlayer(ViewerLog log, bool opens) : m_log(std::move(log)), m_opens(opens) {}
  bool initialize(const QUrl& address, const QMap<QString, QString>&, QString*) override {
    *m_log << "open " + address.toString();
    // The address is logged before this verdict, so a test sees the attempt even when the player
    // refuses it.
    return m_opens && address.isValid() && !address.isEmpty();
  }
  bool initializeMjpeg(QNetworkReply*, QString*) override { return m_opens; }
  void setLooping(bool loop) override { looping = loop; }
  void setVolume(double v) override { volume = v; }
  bool play(QString*) override { return m_opens; }
  void release() override { *m_log << "player released"; }
  QImage frame() const override { return {}; }
  // Public so that a test can read back what the viewer set. They start at values other than the
  // expected ones, so a missing call shows.
  bool looping = false;
  double volume = 0;

private:
  ViewerLog m_log;
  bool m_opens;
};

}  // namespace

class CameraViewerControl : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    // The default answer for the cloud address; a test that needs another outcome registers its
    // own reply for the same path.
    backend.on("GET", "/cameras/cam-1/stream-url", okReply(QJsonObject{{"url", "rtsp://127.0.0.1:9/cam"}}));
  }
  void TearDown() override {
    viewer.reset();
    CamerasWorld::TearDown();
  }

  // Every port writes to the same log or hands out an object that does, which is what lets the
  // tests compare the order of calls across manager, renderer, player and routes.
  CameraViewerPorts ports() {
    CameraViewerPorts p;
    p.makeManager = [this] {
      auto m = std::make_unique<ViewerScriptedLink>(log);
      // Copied when the viewer asks for its manager, so a test has to set the flag before that.
      m->failInit = failInit;
      // A borrowed pointer: the viewer owns the manager, so link must not be used once the viewer
      // is reset.
      link = m.get();
      return m;
    };
    p.makeRenderer = [this] { return std::make_unique<ViewerScriptedRenderer>(log, rendererFails); };
    p.makePlayer = [this]() -> std::unique_ptr<CameraStreamPlayer> {
      if (realPlayer) return makeViewerStreamPlayer();
      return std::make_unique<ViewerScriptedPlayer>(log, playerOpens);
    };
    p.notifierFor = [this](const QString& id) {
      *log << "notifierFor " + id;
      // The real service's notifier is returned; the port adds no more than the log entry, which
      // shows when the viewer asked for it.
      return CameraFrameService::instance().notifierFor(id);
    };
    p.ensureConnected = [this] { *log << "ensureConnected"; };
    p.mode = [] { return ConnMode::online; };
    p.replaceRoute = [this](const QString& r) { *log << "route " + r; };
    return p;
  }
  // Arguments must be set before start(), which reads them. This does not load, so tests can look
  // at the state in between. The reference is valid until the viewer is reset or open() is called
  // again.
  CameraViewerState& open(const QVariant& arguments) {
    viewer = std::make_unique<CameraViewerState>(ports());
    viewer->setArguments(arguments);
    viewer->start();
    QCoreApplication::processEvents();
    return *viewer;
  }
  void load() {
    fireAndForget(viewer->load(), "test.viewer.load");
    // A redirect to another route also ends the wait, whatever the loading flag says. A route
    // entry left from an earlier load would end it at once, so tests clear the log first.
    EXPECT_TRUE(driveUntil(clock, [&] { return !viewer->loading() || log->join(",").contains("route "); }));
    settle();
  }
  // 40 steps of 5 ms move the fake clock by 200 ms and run pending events after each step, giving
  // late or repeated work a chance to show before a test asserts that there is none.
  void settle() {
    for (int i = 0; i < 40; ++i) {
      clock.advance(Millis(5));
      QCoreApplication::processEvents();
    }
  }
  int streamUrlRequests() const { return backend.requestsTo("/cameras/cam-1/stream-url").size(); }
  void signInAs(const QString& role) {
    AuthSessionSave save;
    save.token = "access-1";
    save.refreshToken = "refresh-1";
    save.userId = "u1";
    save.role = role;
    save.expireDateUtc = inOneHour();
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
  }
  // The camera type is the one field that varies, as it decides whether the settings are offered.
  static CameraItem record(const QString& type) {
    CameraItem c;
    c.id = "cam-1";
    c.name = "Porch";
    c.type = type;
    return c;
  }

  ViewerLog log = std::make_shared<QStringList>();
  std::unique_ptr<CameraViewerState> viewer;
  ViewerScriptedLink* link = nullptr;
  bool failInit = false;
  bool rendererFails = false;
  bool playerOpens = true;
  bool realPlayer = false;
};

TEST_F(CameraViewerControl, ReadsEachFormOfItsArguments) {
  struct Case {
    const char* name;
    QVariant arguments;
    QString cameraName, cameraId;
    bool lan, settings;
  };
  // With both "cameraId" and "id" present the former wins; numbers are turned into text. Camera
  // records allow the LAN route while maps and bare values do not, and of the records the "iot"
  // one shows settings and the "local" one does not.
  const Case cases[] = {
      {"name and cameraId", QVariantMap{{"name", "Porch"}, {"cameraId", "c1"}, {"id", "other"}}, "Porch", "c1", false, false},
      {"cameraName and id", QVariantMap{{"cameraName", "Yard"}, {"id", "c2"}}, "Yard", "c2", false, false},
      {"only cameraId", QVariantMap{{"cameraId", "c3"}}, "", "c3", false, false},
      {"members that are not text", QVariantMap{{"name", 3}, {"cameraId", 7}}, "3", "7", false, false},
      {"network record", QVariant::fromValue(record("iot")), "Porch", "cam-1", true, true},
      {"local record", QVariant::fromValue(record("local")), "Porch", "cam-1", true, false},
      {"bare text", QVariant(QStringLiteral("c4")), "", "c4", false, false},
      {"a number", QVariant(42), "", "42", false, false},
      {"nothing", QVariant(), "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraViewerState& s = open(c.arguments);
    EXPECT_EQ(s.cameraName(), c.cameraName);
    EXPECT_EQ(s.cameraId(), c.cameraId);
    EXPECT_EQ(s.allowsLan(), c.lan);
    EXPECT_EQ(s.showsSettings(), c.settings);
    // The frame connection waits for the load's role check.
    EXPECT_FALSE(log->join(",").contains("notifierFor"));
    viewer.reset();
  }
}

TEST_F(CameraViewerControl, AMissingIdOrSignInStopsBeforeAnyRoute) {
  // Without any argument the id is empty, so the load ends with an error text while the user is
  // still signed in.
  CameraViewerState& s = open(QVariant());
  load();
  EXPECT_FALSE(s.loading());
  EXPECT_EQ(s.error(), texts().text(tx::camerasViewerMissingId));
  viewer.reset();

  (void)runTask(AuthStorage::clear());
  // Removes the first viewer's entries, so the checks below see the signed-out load alone.
  log->clear();
  open(QVariantMap{{"cameraId", "cam-1"}});
  load();
  EXPECT_EQ(log->filter("route"), QStringList{"route /login"});
  EXPECT_FALSE(log->join(",").contains("initialize"));
  EXPECT_EQ(streamUrlRequests(), 0);
}

TEST_F(CameraViewerControl, SupportStaffGetTheirTextAndNoConnectionAtAll) {
  for (const QString role : {"Super-Administrator", "Basic-Administrator"}) {
    SCOPED_TRACE(role.toStdString());
    signInAs(role);
    log->clear();
    // Taken after signing in, so the comparison covers the viewer alone: the role has to come from
    // the stored session, without a request.
    const int before = backend.requests().size();
    CameraViewerState& s = open(QVariantMap{{"cameraId", "cam-1"}});
    load();
    EXPECT_EQ(s.error(), texts().text(tx::camerasViewerSupportBlocked));
    EXPECT_FALSE(s.loading());
    // No notifier means that the camera's frames are not subscribed to either, beyond the missing
    // calls in the log.
    EXPECT_EQ(s.frameNotifier(), nullptr);
    const QString calls = log->join(",");
    EXPECT_FALSE(calls.contains("notifierFor")) << calls.toStdString();
    EXPECT_FALSE(calls.contains("ensureConnected")) << calls.toStdString();
    EXPECT_FALSE(calls.contains("initialize")) << calls.toStdString();
    EXPECT_EQ(backend.requests().size(), before);
    viewer.reset();
  }
}

TEST_F(CameraViewerControl, TheRoutesMoveForwardOnEachFailure) {
  struct Case {
    const char* name;
    bool rendererFails, initFails, playerOpens;
    bool webrtc;     // the manager was asked to initialise
    bool frames;     // ended in the frame view
  };
  // The third case in steps: the renderer works, initialize throws, the cloud address is fetched
  // once and opened, the player refuses it, and the frame view remains. In the first case the
  // manager is never asked to initialise, because there would be nothing to show its video.
  const Case cases[] = {
      {"renderer fails: straight to HTTP", true, false, true, false, false},
      {"initialize fails: the cloud address", false, true, true, true, false},
      {"initialize and the player fail: frames", false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rendererFails = c.rendererFails;
    failInit = c.initFails;
    playerOpens = c.playerOpens;
    log->clear();
    // The backend keeps its request list across the cases, so each one is judged by the increase.
    const int before = streamUrlRequests();
    CameraViewerState& s = open(QVariantMap{{"cameraId", "cam-1"}});
    load();
    EXPECT_EQ(log->contains("initialize"), c.webrtc);
    EXPECT_FALSE(s.useWebRTC() && s.renderersInitialized());
    EXPECT_EQ(streamUrlRequests() - before, 1);
    EXPECT_TRUE(log->contains("open rtsp://127.0.0.1:9/cam"));
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.useFrames(), c.frames);
    EXPECT_EQ(s.player() != nullptr, !c.frames);
    if (s.player()) {
      // The cast holds because realPlayer is false here, so the port makes nothing but scripted
      // players.
      auto* p = static_cast<ViewerScriptedPlayer*>(s.player());
      EXPECT_TRUE(p->looping);
      EXPECT_EQ(p->volume, 1.0);
    }
    // The id was applied after the role check, before any route.
    ASSERT_FALSE(log->isEmpty());
    // Checks the exact order: the frame notifier comes first and its connection second, ahead of
    // all streaming attempts, so frames are available as the last resort.
    EXPECT_EQ(log->first(), "notifierFor cam-1");
    EXPECT_EQ(log->at(1), "ensureConnected");
    viewer.reset();
  }
}

TEST_F(CameraViewerControl, RepeatedErrorNotificationsStartTheHttpRouteOnce) {
  CameraViewerState& s = open(QVariantMap{{"cameraId", "cam-1"}});
  load();
  ASSERT_TRUE(log->contains("startStream cam-1"));
  ASSERT_TRUE(s.useWebRTC());
  CameraViewerBody body(&s);
  // The scripted manager stays in connecting after startStream, so the body shows the waiting
  // text.
  EXPECT_EQ(body.shown(), CameraViewerShown::webrtcConnecting);
  EXPECT_EQ(body.shownText(), texts().text(tx::camerasViewerConnectingP2p));
  // The notifications come back to back, before the HTTP route has had time to finish, so the
  // viewer must remember that it has already started it.
  for (int i = 0; i < 3; ++i) link->set(CameraStreamState::error);
  ASSERT_TRUE(driveUntil(clock, [&] { return s.player() != nullptr; }));
  // The player alone does not prove that a second attempt is not on its way; the extra time would
  // let its request appear in the count.
  settle();
  EXPECT_EQ(streamUrlRequests(), 1);
  EXPECT_FALSE(s.useWebRTC());
  EXPECT_EQ(body.shown(), CameraViewerShown::player);
}

TEST_F(CameraViewerControl, AHostThatEndsTheStreamLeavesWebrtcUnavailable) {
  CameraViewerState& s = open(QVariantMap{{"cameraId", "cam-1"}});
  load();
  CameraViewerBody body(&s);
  // Delivers the stream and the streaming state together, as when the host's video comes in.
  link->arrive();
  EXPECT_EQ(body.shown(), CameraViewerShown::webrtcVideo);
  EXPECT_NE(s.renderer().source(), nullptr);
  // The toggles: video flips its track flag, audio only its icon.
  body.videoToggle()->click();
  EXPECT_FALSE(link->videoEnabled());
  EXPECT_EQ(body.videoToggle()->property("iconName").toString(), "video-off");
  body.audioToggle()->click();
  EXPECT_EQ(body.audioToggle()->property("iconName").toString(), "mic");
  // Going idle after streaming is an ended call, not an error: unlike the error state, it must
  // start neither the HTTP route nor the frame view, as the last two checks confirm.
  link->set(CameraStreamState::idle);
  settle();
  EXPECT_EQ(body.shown(), CameraViewerShown::webrtcUnavailable);
  EXPECT_EQ(body.shownText(), texts().text(tx::camerasViewerWebrtcUnavailable));
  EXPECT_EQ(streamUrlRequests(), 0);
  EXPECT_FALSE(s.useFrames());
}

TEST_F(CameraViewerControl, ARefusedOrMissingAddressEndsInTheFrameView) {
  struct Case {
    const char* name;
    FakeReply reply;
  };
  // The product's player: it refuses the address itself.
  realPlayer = true;
  // Three ways to end up without a playable address: a scheme the player rejects, a successful
  // reply that lacks the field, and a failed request. Each must end in the frame view without
  // leaving a player behind.
  const Case cases[] = {
      {"another scheme", okReply(QJsonObject{{"url", "file:///etc/passwd"}})},
      {"no url", okReply(QJsonObject{})},
      {"a failing request", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500)},
  };
  // Skips WebRTC, so each case goes straight to the request for the address.
  rendererFails = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/cameras/cam-1/stream-url", c.reply);
    CameraViewerState& s = open(QVariantMap{{"cameraId", "cam-1"}});
    load();
    ASSERT_TRUE(driveUntil(clock, [&] { return !s.loading(); }));
    EXPECT_TRUE(s.useFrames());
    EXPECT_EQ(s.player(), nullptr);
    CameraViewerBody body(&s);
    EXPECT_EQ(body.shown(), CameraViewerShown::frames);
    viewer.reset();
  }
}

TEST_F(CameraViewerControl, DisposalReleasesInOrderAndAClosedViewerChangesNothing) {
  open(QVariantMap{{"cameraId", "cam-1"}});
  rendererFails = false;
  load();
  // An error after startStream brings up the HTTP player while the manager and renderer are still
  // held, so disposal has all of them to release.
  link->set(CameraStreamState::error);
  ASSERT_TRUE(driveUntil(clock, [&] { return viewer->player() != nullptr; }));
  ASSERT_NE(viewer->player(), nullptr);
  log->clear();
  viewer.reset();
  // The listener goes before stopStream, so a state change caused by stopping cannot reach a
  // viewer that is being destroyed. The renderer comes last, after the stream it may still show
  // has been stopped.
  EXPECT_EQ(*log, (QStringList{"player released", "listener removed", "stopStream", "renderer released"}));

  // Closed while the manager still initialises: the route ends quietly.
  auto hold = Completer<bool>();
  CameraViewerPorts p = ports();
  p.makeManager = [this, hold] {
    auto m = std::make_unique<ViewerScriptedLink>(log);
    m->holdInit = hold;
    // The initialisation fails once it is released. With an open viewer that failure leads to a
    // request for the cloud address, so a closed one that still reacted would be noticed.
    m->failInit = true;
    link = m.get();
    return m;
  };
  viewer = std::make_unique<CameraViewerState>(p);
  viewer->setArguments(QVariantMap{{"cameraId", "cam-1"}});
  viewer->start();
  settle();
  fireAndForget(viewer->load(), "test.viewer.load");
  settle();
  ASSERT_TRUE(log->contains("initialize"));
  // Destroys the viewer while its load is suspended in the manager's initialize. The log is
  // cleared afterwards to drop the entries of the disposal itself.
  viewer.reset();
  log->clear();
  const int before = backend.requests().size();
  // Resumes the waiting coroutine, which now throws with its viewer and manager gone. An unchanged
  // request count and an empty log show that nothing continued from there.
  hold.complete(true);
  settle();
  EXPECT_EQ(backend.requests().size(), before);
  EXPECT_TRUE(log->isEmpty()) << log->join(",").toStdString();
}
