/*
 * Runs the local camera host in one process with a fake stream hub and, where pictures matter, a
 * WebRTC viewer, and follows streams from the request to the release of the webcam. The viewer
 * asks for a camera and offers; the host opens the webcam through the capture function the fixture
 * installs, answers and sends frames. The host is a shared instance, and its capture function or
 * provider is set before it is initialized. Its time limits follow the app clock, which tests move
 * by hand, while media and sockets need real time, so a wait has to use the right one.
 */
#include "realtime/background_task.h"
#include "support/fake_camera_stream_hub.h"
#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/shared/services/signalr/camera_signalr_service.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>

namespace {

// Cameras of the given labels, opened as the test provider's colours in turn.
class LabelledCameras final : public CaptureDeviceProvider {
public:
  explicit LabelledCameras(QStringList labels) : m_labels(std::move(labels)) {}
  QList<CaptureDevice> microphones() override { return {}; }
  // The id carries the position in the full list, so it shows which label a published camera came
  // from even when others before it were left out.
  QList<CaptureDevice> cameras() override {
    QList<CaptureDevice> out;
    for (qsizetype i = 0; i < m_labels.size(); ++i) out.append({QStringLiteral("dev-%1").arg(i), m_labels[i]});
    return out;
  }
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString&) override { return nullptr; }
  // Opens the green test camera whatever id is asked for. The tests that use this provider look at
  // what is published, not at pictures.
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString&, QSize size, int fps) override {
    return m_colours.openCamera(QStringLiteral("green"), size, fps);
  }

private:
  QStringList m_labels;
  TestCaptureProvider m_colours;
};

// A viewer of the test: the viewer's hub client and a receive-only peer
// connection that offers as soon as it asked for the stream.
class TestViewer {
public:
  // Blocks until the hub is connected or ten seconds have passed. A constructor cannot hold a
  // fatal assertion, so the result goes to connected for the test to check.
  TestViewer() {
    CameraViewer::CameraSignalRService::Handlers h;
    h.onStreamResponse = [this](const QString&, bool accepted, const QJsonObject& p) {
      // The flag prints as 1 or 0, so an accepted request is logged as "1 {...}".
      responses << QStringLiteral("%1 %2").arg(accepted).arg(QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact)));
    };
    h.onAnswer = [this](const QString&, const QJsonObject& p) {
      const QJsonObject sdp = p.value("sdp").toObject();
      // There is no peer until watch() has asked for the stream; an answer before that has nothing
      // to apply to.
      if (!peer) return;
      // Counts answers as they arrive. hasAnswer follows later, once the description is applied,
      // so the two can differ for a while.
      ++answers;
      WebRtcSessionDescription answer{sdp.value("type").toString(), sdp.value("sdp").toString()};
      fireAndForget(apply(peer.get(), answer, &hasAnswer), QStringLiteral("test.viewer_answer"));
    };
    h.onIceCandidate = [this](const QString&, const QJsonObject& p) {
      const QJsonObject c = p.value("candidate").toObject();
      WebRtcIceCandidate candidate{c.value("candidate").toString(), c.value("sdpMid").toString(),
                                   c.value("sdpMLineIndex").toInt(-1)};
      // A candidate can overtake the answer or arrive while it is being applied. Until the remote
      // description is in place it is kept in early, in order.
      if (hasAnswer && peer)
        peer->addIceCandidate(candidate);
      else
        early << candidate;
    };
    // These two do nothing, but they are set so that no handler is left empty.
    h.onStreamEnd = [](const QString&, const QJsonObject&) {};
    h.onConnectionState = [](bool) {};
    BackgroundTask<> up(hub.connect(h));
    connected = up.wait(10000) && up.value();
  }

  static QCoro::Task<> apply(WebRtcPeerConnection* peer, WebRtcSessionDescription answer, bool* applied) {
    // The peer can be destroyed during the await. The viewer owns both the peer and the flag that
    // applied points to, so a vanished peer means that the flag may be gone too and must not be
    // written.
    QPointer<WebRtcPeerConnection> guard(peer);
    co_await peer->setRemoteDescription(answer);
    if (guard) *applied = true;
  }

  // Asks for the camera and, without waiting for the host, offers.
  bool watch(const QString& cameraId) {
    // The request has to reach the hub before the offer, but the host's reply is not awaited: the
    // offer may come while the webcam is still opening. Returns true once the offer is sent, which
    // says nothing about an answer.
    BackgroundTask<> asked(hub.requestStream(cameraId));
    if (!asked.wait(10000) || !asked.value()) return false;
    peer = std::make_unique<WebRtcPeerConnection>(PeerConnectionConfiguration());
    // The transceiver and the data channel are added before the offer is created, so that the
    // offer describes both.
    peer->addReceiveOnlyTransceiver("video");
    peer->createDataChannel("camera-control");
    // Connected before setLocalDescription, which starts the gathering; candidates found before
    // the handler is there would be lost. The peer is the context object, so the handler goes with
    // it.
    QObject::connect(peer.get(), &WebRtcPeerConnection::iceCandidate, peer.get(), [this, cameraId](const WebRtcIceCandidate& c) {
      const QJsonObject payload{{"candidate", QJsonObject{{"candidate", c.candidate}, {"sdpMid", c.sdpMid}, {"sdpMLineIndex", c.sdpMLineIndex}}}};
      fireAndForget(hub.sendIceCandidate(cameraId, payload), QStringLiteral("test.viewer_candidate"));
    });
    QObject::connect(peer.get(), &WebRtcPeerConnection::trackAdded, peer.get(), [this](const WebRtcRemoteTrack& t) {
      if (t.kind != "video") return;
      renderer = peer->remoteVideo(t.id);
      if (!renderer) return;
      renderer->setTargetSize(QSize(160, 120));
      QObject::connect(renderer, &VideoRenderer::frame, renderer, [this](const QImage& image) {
        last = image;
        ++frames;
      });
    });
    const auto offer = runTask(peer->createOffer(), Millis(10000));
    if (!offer) return false;
    if (!runTask(peer->setLocalDescription(*offer), Millis(10000))) return false;
    // The description sits one level down, under "sdp", in the same shape onAnswer reads.
    const QJsonObject payload{{"sdp", QJsonObject{{"sdp", offer->sdp}, {"type", offer->type}}}};
    BackgroundTask<> sent(hub.sendOffer(cameraId, payload));
    return sent.wait(10000) && sent.value();
  }
  // Call it once hasAnswer is true; earlier it does nothing and keeps the list. The exchange
  // empties the list first, so a second call adds no candidate twice.
  void flushEarly() {
    if (hasAnswer && peer)
      for (const auto& c : std::exchange(early, {})) peer->addIceCandidate(c);
  }
  // Tells the hub and leaves the peer open, so a host that stops afterwards did so because of the
  // message.
  bool end(const QString& cameraId) {
    BackgroundTask<> ended(hub.sendStreamEnd(cameraId));
    return ended.wait(10000) && ended.value();
  }

  // Declared before peer and therefore destroyed after it, because the peer's candidate handler
  // sends through it.
  CameraViewer::CameraSignalRService hub;
  std::unique_ptr<WebRtcPeerConnection> peer;
  QPointer<VideoRenderer> renderer;
  QImage last;
  int frames = 0;
  int answers = 0;
  bool hasAnswer = false;
  bool connected = false;
  QStringList responses;
  QVector<WebRtcIceCandidate> early;
};

class CameraHostWorld : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}, {"iceLocalAddresses", "127.0.0.1"}}; }

  // The hub learns which user a token stands for, and the registry is served, before anyone signs
  // in or connects. Two accounts are known, so that one can ask for the other's camera.
  void SetUp() override {
    TestWorld::SetUp();
    streams.setUserForToken("access-1", "u1");
    streams.setUserForToken("access-u2", "u2");
    streams.serveRegistry();
    signIn("u1");
  }

  LocalCameraHostService& host() { return LocalCameraHostService::instance(); }

  // The host on "pc-1" with the test webcams, opened small and counted.
  bool startHost(const QString& userId = "u1") {
    // Replaces the host's way of opening webcams. The count rises before the delay, so a test can
    // see that an opening has begun while the track does not exist yet.
    host().setCapture([this](CameraItem camera) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
      ++captures;
      // The delay runs on the app clock, so a test ends it with advance(). With zero the webcam
      // opens without a pause.
      if (captureDelay.count() > 0) co_await delay(captureDelay);
      auto track = colours.openCamera(camera.localDeviceId.value_or(QString()), QSize(320, 240), 30);
      // The weak pointer turns null when the host destroys the track, which is what allReleased()
      // looks for; the list itself keeps no webcam open.
      opened << QPointer<WebRtcCaptureTrack>(track.get());
      co_return track;
    });
    return runTask(host().initialize("pc-1", "Desk", userId), Millis(15000)) && host().isInitialized();
  }
  QString camera(const QString& webcam) const { return streams.cameraIdOf("pc-1", webcam); }
  // Every webcam the host opened is released again.
  bool allReleased() const {
    // An empty list counts as released as well, so a test first makes sure that a webcam was
    // opened.
    for (const auto& t : opened)
      if (t) return false;
    return true;
  }
  // The host's replies to stream requests, as the hub saw them.
  QList<QJsonArray> replies() const {
    QList<QJsonArray> out;
    for (const HubInvocation& inv : streams.hub().invocations())
      if (inv.target == "RespondToCameraStreamRequest") out << inv.arguments;
    return out;
  }
  // Moves the app clock in steps, letting the hub speak so that neither
  // side takes the silence for a lost connection.
  void advance(Millis total, Millis step = Millis(100)) {
    // Advancing 4100 ms in steps of 100 takes 41 steps and pings at 0, 2000 and 4000. The short
    // real wait in each step lets timers that came due and socket traffic run before the clock
    // moves on. One big jump would skip the pings between.
    for (Millis done(0); done < total; done += step) {
      clock.advance(step);
      if (done.count() % 2000 == 0) streams.hub().ping();
      QCoreApplication::processEvents();
      QTest::qWait(2);
    }
  }
  static bool waitFor(const std::function<bool()>& done, int ms = 15000) { return QTest::qWaitFor(done, ms); }
  // Compares which side of a threshold the centre pixel is on, since encoded video does not keep
  // exact colours: (255, 0) asks for red above 150 and green at most 100. Blue is not looked at,
  // and without a frame the answer is false.
  bool centreIs(const TestViewer& v, int red, int green) const {
    if (v.last.isNull()) return false;
    const QRgb c = v.last.pixel(v.last.width() / 2, v.last.height() / 2);
    return (qRed(c) > 150) == (red > 150) && (qGreen(c) > 100) == (green > 100);
  }

  FakeCameraStreamHub streams{backend};
  TestCaptureProvider colours;
  int captures = 0;
  Millis captureDelay{0};
  QList<QPointer<WebRtcCaptureTrack>> opened;
};

TEST_F(CameraHostWorld, APublishedWebcamIsWatchedInItsColourUntilTheStreamEnds) {
  ASSERT_TRUE(startHost());
  EXPECT_TRUE(host().hubConnected());
  ASSERT_EQ(host().cameras().size(), 3);
  for (const CameraItem& c : host().cameras()) {
    // The registry's ids have replaced the local ones by the time the host is initialized.
    EXPECT_TRUE(c.id.startsWith("cam-")) << c.id.toStdString();
    EXPECT_EQ(c.hostDeviceId, "pc-1");
  }
  const QList<QJsonObject> published = streams.published("u1");
  ASSERT_EQ(published.size(), 3);
  EXPECT_EQ(published[0].value("cameraType"), "local");
  EXPECT_EQ(published[0].value("localVendor"), "System");
  EXPECT_EQ(published[0].value("hostDeviceName"), "Desk");

  TestViewer viewer;
  ASSERT_TRUE(viewer.connected);
  const QString red = camera("red");
  ASSERT_TRUE(viewer.watch(red));
  ASSERT_TRUE(waitFor([&] { return viewer.hasAnswer; }));
  // Needs the applied answer from the wait above; without this call the candidates that came early
  // would never reach the peer.
  viewer.flushEarly();
  // QJsonObject keeps its keys sorted, so the compact text can be compared as a whole.
  EXPECT_EQ(viewer.responses.value(0), "1 {\"cameraId\":\"" + red + "\",\"cameraName\":\"Test camera (red)\"}");
  ASSERT_TRUE(waitFor([&] { return viewer.frames > 0; }, 20000)) << viewer.peer->connectionState().toStdString();
  // Counts from a frame that already arrived, so the time to connect does not lower the rate. At
  // least three seconds are measured by real time: 60 frames in 3000 ms would give exactly 20.
  const int before = viewer.frames;
  QElapsedTimer window;
  window.start();
  ASSERT_TRUE(waitFor([&] { return window.elapsed() >= 3000; }, 5000));
  const double rate = (viewer.frames - before) * 1000.0 / static_cast<double>(window.elapsed());
  EXPECT_GE(rate, 20.0) << "frames a second at the viewer";
  EXPECT_TRUE(centreIs(viewer, 255, 0));
  // A stream is keyed by the viewer's user id and the camera id, joined with a dash.
  EXPECT_EQ(host().streamKeys(), QStringList{"u1-" + red});
  EXPECT_TRUE(host().isHosting());

  ASSERT_TRUE(viewer.end(red));
  // The viewer's peer is still open here, so it is the stream end and not a lost connection that
  // stops the host.
  ASSERT_TRUE(waitFor([&] { return !host().isHosting(); }, 5000));
  EXPECT_TRUE(allReleased());
  ASSERT_TRUE(viewer.end(red)) << "a stream end for a camera not streaming changes nothing";
}

TEST_F(CameraHostWorld, RequestsTheHostCannotServeAreRefusedBeforeAnyCapture) {
  ASSERT_TRUE(startHost());
  const QString red = camera("red");
  // The host runs for u1, so a request from u2 is refused for its sender although the camera
  // exists.
  streams.asViewer("u2", "RequestCameraStream", red);
  const QList<int> hostConnections = streams.deviceConnections("pc-1");
  ASSERT_EQ(hostConnections.size(), 1);
  // Sent straight to the host's connection, past the hub's own look-up of the camera. The sender
  // is allowed this time, and the id alone is the reason to refuse.
  streams.hub().sendEventTo(hostConnections[0], "ReceiveCameraStreamRequest", {"u1", "local_red", QJsonObject()});
  ASSERT_TRUE(waitFor([&] { return replies().size() == 2; }, 10000));
  EXPECT_EQ(replies()[0], (QJsonArray{"u2", false, QJsonObject{{"reason", "Request denied"}}}));
  EXPECT_EQ(replies()[1], (QJsonArray{"u1", false, QJsonObject{{"reason", "Camera not found on this device"}}}))
      << "cameras go by the registry's ids once it listed them";
  EXPECT_EQ(captures, 0);
  EXPECT_FALSE(host().isHosting());
}

TEST_F(CameraHostWorld, AnOfferThatComesWhileTheWebcamOpensIsAnswered) {
  // Set before the host starts, though it is read at each opening.
  captureDelay = Millis(4000);
  ASSERT_TRUE(startHost());
  TestViewer viewer;
  const QString green = camera("green");
  ASSERT_TRUE(viewer.watch(green));
  ASSERT_TRUE(waitFor([&] { return captures == 1; }));
  // The 200 ms are real time and do not move the app clock, so the opening cannot end here; the
  // offer has time to reach the host first.
  QTest::qWait(200);
  EXPECT_EQ(viewer.answers, 0) << "the webcam is still opening";
  // Just past the 4000 ms of the delay. The viewer does not offer again, so an answer now shows
  // that the host kept the early offer.
  advance(Millis(4100));
  ASSERT_TRUE(waitFor([&] { return viewer.hasAnswer; }));
  viewer.flushEarly();
  ASSERT_TRUE(waitFor([&] { return viewer.frames > 5; }, 20000));
  EXPECT_TRUE(centreIs(viewer, 0, 255));
}

TEST_F(CameraHostWorld, AStreamWithoutAnOfferLetsTheWebcamGo) {
  ASSERT_TRUE(startHost());
  TestViewer viewer;
  const QString blue = camera("blue");
  // Asks through the hub client alone: no peer is made and no offer follows.
  BackgroundTask<> asked(viewer.hub.requestStream(blue));
  ASSERT_TRUE(asked.wait(10000) && asked.value());
  ASSERT_TRUE(waitFor([&] { return captures == 1 && host().isHosting(); }));
  // The host still streams after 29 seconds and has to stop by 30.5 in all, so the time allowed
  // for an offer lies between the two.
  advance(Millis(29000));
  EXPECT_TRUE(host().isHosting());
  advance(Millis(1500));
  ASSERT_TRUE(waitFor([&] { return !host().isHosting(); }, 5000));
  EXPECT_TRUE(allReleased());
}

TEST_F(CameraHostWorld, AViewerThatVanishesWithoutAStreamEndLetsTheWebcamGo) {
  ASSERT_TRUE(startHost());
  TestViewer viewer;
  const QString red = camera("red");
  ASSERT_TRUE(viewer.watch(red));
  ASSERT_TRUE(waitFor([&] { return viewer.hasAnswer; }));
  viewer.flushEarly();
  ASSERT_TRUE(waitFor([&] { return viewer.frames > 0; }, 20000));
  // Closes the media side without a stream end. The viewer's hub client stays connected, so the
  // hub has no lost viewer to report either.
  viewer.peer->close();
  viewer.peer.reset();
  // The host's connection hears nothing more and fails.
  ASSERT_TRUE(waitFor([&] { return !host().isHosting(); }, 40000));
  EXPECT_TRUE(allReleased());
}

// The host offers its webcam through the account's servers, loads them again
// when their credentials are due, keeps what worked when that load fails, and
// uses the public STUN server only when the account has none.
TEST_F(CameraHostWorld, AStreamIsOfferedThroughTheAccountsIceServers) {
  // Starts from the present overrides and adds one entry, so that the fixture's own settings stay.
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert("publicStunUrl", "stun:127.0.0.1:3479");
  BuildSettings::instance().setOverrides(settings);
  int loads = 0;
  // The expiry is fixed when serve() is called, not when the host asks. The counter is held by
  // reference and the rest by value, because the handler runs after this call has returned.
  auto serve = [&](const QString& user, int minutesLeft) {
    const QJsonObject turn{{"urls", QJsonArray{"turn:127.0.0.1:3478?transport=udp"}}, {"username", user}, {"credential", "c"}};
    const QString expiry = clock.nowUtc().addSecs(minutesLeft * 60).toString(Qt::ISODate);
    backend.on("GET", "/Call/ice-config", [&loads, turn, expiry](const RecordedRequest&) {
      ++loads;
      return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray{turn}}, {"credentialExpiresAt", expiry}}}});
    });
  };
  ASSERT_TRUE(startHost());
  const QString blue = camera("blue");
  // n is the total of captures so far, not of this call. The list of servers stays filled after
  // the first stream, so it is the capture count that tells a new stream from the last one.
  auto streamOnce = [&](int n) {
    streams.asViewer("u1", "RequestCameraStream", blue);
    return waitFor([&] { return captures == n && !host().lastStreamIceServers().isEmpty(); });
  };
  auto username = [&] { return host().lastStreamIceServers().at(0).toObject().value("username").toString(); };

  serve("turn-1", 6);
  ASSERT_TRUE(streamOnce(1));
  EXPECT_EQ(username(), "turn-1");
  EXPECT_EQ(loads, 1);

  // The backend now offers turn-2, but nothing has moved the clock: turn-1 has six minutes left
  // and no request goes out.
  serve("turn-2", 6);
  ASSERT_TRUE(streamOnce(2));
  EXPECT_EQ(username(), "turn-1") << "credentials six minutes from their end are reused";
  EXPECT_EQ(loads, 1);

  // 360 seconds less 61 leaves 299, one second inside the five-minute limit, so the next stream
  // loads again.
  advance(Millis(61000));
  ASSERT_TRUE(streamOnce(3));
  EXPECT_EQ(username(), "turn-2") << "credentials within five minutes of their end are loaded again";

  EXPECT_EQ(loads, 2);

  backend.on("GET", "/Call/ice-config", [&loads](const RecordedRequest&) {
    ++loads;
    return FakeReply::raw(500);
  });
  // The expiry of turn-2 was set before the first advance, so 360 less 122 leaves 238 seconds and
  // a load is due. It is tried, which makes the third load, and fails.
  advance(Millis(61000));
  ASSERT_TRUE(streamOnce(4));
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(username(), "turn-2") << "a failed load keeps what worked";
}

TEST_F(CameraHostWorld, AnAccountWithoutIceServersStreamsThroughThePublicStunServer) {
  QJsonObject settings = BuildSettings::instance().overrides();
  settings.insert("publicStunUrl", "stun:127.0.0.1:3479");
  BuildSettings::instance().setOverrides(settings);
  // The answer is a success with an empty list, which is not the same as a failed load.
  backend.on("GET", "/Call/ice-config", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"iceServers", QJsonArray()}}}}));
  ASSERT_TRUE(startHost());
  streams.asViewer("u1", "RequestCameraStream", camera("red"));
  ASSERT_TRUE(waitFor([&] { return !host().lastStreamIceServers().isEmpty(); }));
  EXPECT_EQ(host().lastStreamIceServers(), (QJsonArray{QJsonObject{{"urls", "stun:127.0.0.1:3479"}}}));
}

TEST_F(CameraHostWorld, PhoneCamerasAreNotPublishedAndNamesCountOnlyPublishedOnes) {
  // Set before the host starts, because the webcams are listed and published while it initializes.
  host().setCaptureProvider(std::make_unique<LabelledCameras>(
      QStringList{"iPhone Camera", "FaceTime HD", "Desk Continuity Camera", "", "IPAD back"}));
  ASSERT_TRUE(startHost());
  const QList<QJsonObject> published = streams.published("u1");
  ASSERT_EQ(published.size(), 2);
  EXPECT_EQ(published[0].value("name"), "FaceTime HD");
  // Positions count after the phones are left out: "FaceTime HD" is second in the list, hence
  // dev-1, but gets index 0.
  EXPECT_EQ(published[0].value("localIndex"), 0);
  EXPECT_EQ(published[0].value("localDeviceId"), "dev-1");
  // A webcam without a label is named by its index plus one, here 1 + 1. The label itself stays
  // empty, and the model takes the made-up name.
  EXPECT_EQ(published[1].value("name"), "Camera 2");
  EXPECT_EQ(published[1].value("localLabel"), "");
  EXPECT_EQ(published[1].value("localModel"), "Camera 2");
  EXPECT_EQ(published[1].value("localIndex"), 1);
  // The words match anywhere in the label and in any case; an empty label is no phone.
  const std::vector<std::pair<QString, bool>> labels = {
      {"iPhone", true}, {"my IPHONE 15", true}, {"iPad Pro", true}, {"Continuity", true}, {"Integrated Webcam", false}, {"", false}};
  for (const auto& [label, phone] : labels) EXPECT_EQ(LocalCameraHostService::isPhoneCamera(label), phone) << label.toStdString();
}

TEST_F(CameraHostWorld, NoWebcamsPostsNothing) {
  // An empty list is not a failure: the host still has to report itself initialized, which
  // startHost() checks.
  host().setCaptureProvider(std::make_unique<LabelledCameras>(QStringList{}));
  ASSERT_TRUE(startHost());
  EXPECT_TRUE(backend.requestsTo("/cameras/local/upsert").isEmpty());
  EXPECT_TRUE(host().cameras().isEmpty());
}

TEST_F(CameraHostWorld, TheHeartbeatKeepsOneTimerAndTicksAtOnceWhenStarted) {
  ASSERT_TRUE(startHost());
  // Steps run in order on the same host, so ticks is the total so far and not the number a step
  // adds.
  struct Step {
    const char* what;
    std::function<void()> act;
    int ticks;
  };
  // A second timer would show after the first minute as 3 instead of 2, and a second start that
  // ticked at once would show as 2 instead of 1. The minutes use steps of 500 ms, which takes 120
  // rounds instead of 600.
  const std::vector<Step> steps = {
      {"started by initialize, one tick at once", [] {}, 1},
      {"a second start", [this] { host().startHeartbeat(); }, 1},
      {"a minute", [this] { advance(Millis(60000), Millis(500)); }, 2},
      {"stopped", [this] { host().stopHeartbeat(); }, 2},
      {"a minute stopped", [this] { advance(Millis(60000), Millis(500)); }, 2},
      {"started again", [this] { host().startHeartbeat(); }, 3},
      {"a minute more", [this] { advance(Millis(60000), Millis(500)); }, 4},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(host().heartbeatTicks(), s.ticks) << s.what;
  }
  EXPECT_TRUE(streams.hub().invocations().isEmpty()) << "a tick sends nothing";
}

TEST_F(CameraHostWorld, AnAccountSwitchEndsEveryStreamAndTheOldAccountIsRefusedAfterwards) {
  ASSERT_TRUE(startHost());
  TestViewer viewer;
  const QString red = camera("red");
  ASSERT_TRUE(viewer.watch(red));
  // Both have to hold before the switch, or there would be no running stream for it to end.
  ASSERT_TRUE(waitFor([&] { return viewer.hasAnswer && host().isHosting(); }));
  ASSERT_TRUE(waitFor([&] { return streams.deviceConnections("pc-1").size() == 1; }));

  // No stream end is sent and the viewer's peer stays open, so the change of account alone has to
  // release the webcam.
  signIn("u2", "access-u2");
  ASSERT_TRUE(waitFor([&] { return allReleased(); }, 5000));
  ASSERT_TRUE(waitFor([&] { return streams.deviceConnections("pc-1").isEmpty(); }, 5000)) << "the old host's hub closed";

  // The dashboard starts the host again for the new account, on the same webcams.
  ASSERT_TRUE(startHost("u2"));
  // The registry gives the same device and webcam the same id again. So the request below names a
  // camera the host has, and its refusal can only concern the sender.
  ASSERT_EQ(camera("red"), red);
  const int capturesBefore = captures;
  // The list also holds the replies given for the old account, so the wait below is for one more.
  const qsizetype before = replies().size();
  streams.asViewer("u1", "RequestCameraStream", red);
  ASSERT_TRUE(waitFor([&] { return replies().size() == before + 1; }, 10000));
  EXPECT_EQ(replies().last(), (QJsonArray{"u1", false, QJsonObject{{"reason", "Request denied"}}}));
  EXPECT_EQ(captures, capturesBefore);
  EXPECT_FALSE(host().isHosting());
}

}  // namespace
