/*
 * Checks the hub protocol of camera streaming from both ends: how raw event arguments become
 * payloads, and how the host and viewer clients connect, retry, invoke and close against a fake
 * hub. The fixture's handlers write events and connection states to logs, which the tests compare
 * with the requests the backend saw. Both clients use the same backend, so request counts add up
 * across them within a test. Two flags make negotiation or the token refresh fail and can change
 * while a client runs. Where retries depend on time, the app clock is driven forward until the
 * task is done.
 */
#include "realtime/background_task.h"
#include "support/fake_camera_stream_hub.h"
#include "support/test_world.h"

#include "core/services/cameras/camera_signalr_service.h"
#include "core/shared/services/signalr/camera_hub_events.h"
#include "core/shared/services/signalr/camera_signalr_service.h"
#include "core/services/cameras/cameras_service.h"

#include <QJsonDocument>

namespace {

using CameraHub::Event;
using CameraHub::Side;

std::string showArgs(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); }

// A payload may come as an object or as a string holding the JSON of one. Arrays, numbers, broken
// text, null and undefined give an empty object, so handlers do not have to tell these apart.
TEST(CameraHubEvents, PayloadsAreAlwaysFreshObjects) {
  const QJsonObject sdp{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "v=0"}}}};
  const std::vector<std::pair<QJsonValue, QJsonObject>> cases = {
      {sdp, sdp},
      {QString::fromUtf8(QJsonDocument(sdp).toJson()), sdp},
      {"[1,2]", {}},
      {"42", {}},
      {"{not json", {}},
      {QJsonArray{1}, {}},
      {7, {}},
      {QJsonValue::Null, {}},
      {QJsonValue::Undefined, {}},
  };
  for (const auto& [value, payload] : cases) EXPECT_EQ(CameraHub::toPayload(value), payload) << showArgs({value});
}

// The host needs a sender, a camera and a payload, the first two not empty; too few arguments drop
// the event, while extra ones are ignored. Event names match in any case, and a number as camera
// becomes its text, 5 to "5". An unreadable payload does not drop the event but arrives as an
// empty object.
TEST(CameraHubEvents, EachSideReadsTheArgumentsItsHandlersTake) {
  const QJsonObject p{{"x", 1}};
  const QJsonObject pWithCam{{"x", 1}, {"cameraId", "own"}};
  // The fields of Event are the sender, the camera, the accepted flag and the payload. No value in
  // read means that no handler is called.
  struct Case {
    Side side;
    QString event;
    QJsonArray args;
    std::optional<Event> read;
  };
  // For the viewer the camera goes into the payload and not into the event's own field. In an
  // answer a cameraId already in the payload wins over the argument, so "own" stays; in candidates
  // and stream ends the argument wins, so "own" becomes "cam". An answer may lack the camera or
  // have an empty one, the other two may not. Accepted takes the boolean true; the text "true"
  // reads as a refusal.
  const std::vector<Case> cases = {
      // host: sender, camera and payload, or nothing
      {Side::host, "ReceiveCameraStreamRequest", {"u1", "cam", p}, Event{"u1", "cam", false, p}},
      {Side::host, "ReceiveCameraStreamRequest", {"u1", "cam"}, std::nullopt},
      {Side::host, "ReceiveCameraStreamRequest", {"", "cam", p}, std::nullopt},
      {Side::host, "ReceiveCameraStreamRequest", {QJsonValue::Null, "cam", p}, std::nullopt},
      {Side::host, "ReceiveCameraStreamRequest", {"u1", "", p}, std::nullopt},
      {Side::host, "ReceiveCameraOffer", {"u1", "cam"}, std::nullopt},
      {Side::host, "receivecameraoffer", {"u1", 5, "{\"x\":1}"}, Event{"u1", "5", false, p}},
      {Side::host, "ReceiveCameraAnswer", {"u1", "cam", "[]"}, Event{"u1", "cam", false, {}}},
      {Side::host, "ReceiveCameraIceCandidate", {"u1", "cam", p, "extra"}, Event{"u1", "cam", false, p}},
      {Side::host, "ReceiveCameraStreamEnd", {"u1", "", p}, std::nullopt},
      {Side::host, "ReceiveCameraStreamResponse", {"u1", true, p}, std::nullopt},
      // viewer: stream response
      {Side::viewer, "ReceiveCameraStreamResponse", {"h", true, p}, Event{"h", {}, true, p}},
      {Side::viewer, "ReceiveCameraStreamResponse", {"h", "true", p}, Event{"h", {}, false, p}},
      {Side::viewer, "ReceiveCameraStreamResponse", {"h", true}, std::nullopt},
      {Side::viewer, "ReceiveCameraStreamResponse", {"", true, p}, std::nullopt},
      // viewer: answer, with or without the camera id
      {Side::viewer, "ReceiveCameraAnswer", {"h", p}, Event{"h", {}, false, p}},
      {Side::viewer, "ReceiveCameraAnswer", {"h", "cam", p}, Event{"h", {}, false, QJsonObject{{"x", 1}, {"cameraId", "cam"}}}},
      {Side::viewer, "ReceiveCameraAnswer", {"h", "cam", pWithCam}, Event{"h", {}, false, pWithCam}},
      {Side::viewer, "ReceiveCameraAnswer", {"h", "", p}, Event{"h", {}, false, p}},
      {Side::viewer, "ReceiveCameraAnswer", {"h"}, std::nullopt},
      // viewer: candidates and ends carry the second argument's camera
      {Side::viewer, "ReceiveCameraIceCandidate", {"h", "cam", pWithCam}, Event{"h", {}, false, QJsonObject{{"x", 1}, {"cameraId", "cam"}}}},
      {Side::viewer, "ReceiveCameraIceCandidate", {"h", "cam", "[1]"}, Event{"h", {}, false, QJsonObject{{"cameraId", "cam"}}}},
      {Side::viewer, "ReceiveCameraStreamEnd", {"h", "cam", 3}, Event{"h", {}, false, QJsonObject{{"cameraId", "cam"}}}},
      {Side::viewer, "ReceiveCameraStreamEnd", {"h", "cam"}, std::nullopt},
      {Side::viewer, "ReceiveCameraIceCandidate", {"h", "", p}, std::nullopt},
      {Side::viewer, "ReceiveCameraStreamRequest", {"u1", "cam", p}, std::nullopt},
      {Side::viewer, "ReceiveCameraOffer", {"u1", "cam", p}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The side matters because one name is read in two ways: ReceiveCameraAnswer with three
    // arguments fills the camera field for the host and the payload for the viewer.
    const std::optional<Event> got = CameraHub::readEvent(c.side, c.event, c.args);
    EXPECT_EQ(got, c.read) << (c.side == Side::host ? "host " : "viewer ") << c.event.toStdString() << " "
                           << showArgs(c.args);
  }
}

TEST(CameraHubEvents, NullArgumentsAreRefusedByName) {
  EXPECT_EQ(CameraHub::nullArgumentError("SendCameraOffer", {"cam", QJsonValue::Null}),
            "Null argument not supported for SendCameraOffer");
  // Empty text, an empty object, false and 0 are values and pass; null alone is refused.
  EXPECT_EQ(CameraHub::nullArgumentError("X", {"", QJsonObject(), false, 0}), std::nullopt);
}

class CameraHubWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    streams.setUserForToken("access-1", "u1");
    // The token a refresh hands out belongs to the same user, so a client that starts again with
    // it is still u1 to the hub.
    streams.setUserForToken("access-2", "u1");
    // Counts before it decides, so refused refreshes are in the number too.
    backend.on("POST", "/token/refresh", [this](const RecordedRequest&) {
      ++refreshes;
      if (refuseRefresh) return refusal();
      return refreshAnswer(QStringLiteral("access-2"));
    });
    // Asked for each request, so a test can switch the refusal on and off under a running client.
    // No value lets the request go on to its normal answer.
    backend.setFilter([this](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (refuseNegotiation && r.path == u"/CameraStreamHub/negotiate") return FakeReply::raw(503);
      return std::nullopt;
    });
  }

  // The five recorders are matched by position, so their order has to be that of the fields in
  // Handlers. Each writes one line of kind, sender, camera and payload.
  CameraHost::CameraSignalRService::Handlers hostHandlers() {
    const auto rec = [this](const char* what) {
      return [this, what](const QString& s, const QString& c, const QJsonObject& p) {
        // One arg call with all four texts fills them in a single pass, so a percent sign in an id
        // or payload is not taken for a place to fill.
        hostLog << QStringLiteral("%1 %2 %3 %4").arg(what, s, c, QJsonDocument(p).toJson(QJsonDocument::Compact));
      };
    };
    return {rec("request"), rec("offer"), rec("answer"), rec("ice"), rec("end")};
  }
  // Viewer handlers get no camera argument; the camera shows up as cameraId within the logged
  // payload.
  CameraViewer::CameraSignalRService::Handlers viewerHandlers() {
    const auto rec = [this](const char* what) {
      return [this, what](const QString& s, const QJsonObject& p) {
        viewerLog << QStringLiteral("%1 %2 %3").arg(what, s, QJsonDocument(p).toJson(QJsonDocument::Compact));
      };
    };
    CameraViewer::CameraSignalRService::Handlers h;
    h.onStreamResponse = [this](const QString& s, bool ok, const QJsonObject& p) {
      viewerLog << QStringLiteral("response %1 %2 %3").arg(s).arg(ok).arg(QJsonDocument(p).toJson(QJsonDocument::Compact));
    };
    h.onAnswer = rec("answer");
    h.onIceCandidate = rec("ice");
    h.onStreamEnd = rec("end");
    h.onConnectionState = [this](bool up) { viewerStates << up; };
    return h;
  }
  // Starts the connect and returns at once, so a test can start a viewer beside it and wait for
  // both. Connection states go to hostStates through a listener tied to listenerOwner.
  BackgroundTask<> connectHost(CameraHost::CameraSignalRService& host, const QString& deviceId = "pc-1") {
    return BackgroundTask<>(host.connect(deviceId, hostHandlers(), &listenerOwner, [this](bool up) { hostStates << up; }));
  }

  FakeCameraStreamHub streams{backend};
  QObject listenerOwner;
  int refreshes = 0;
  bool refuseRefresh = false;
  bool refuseNegotiation = false;
  QStringList hostLog, viewerLog;
  QList<bool> hostStates, viewerStates;
};

TEST_F(CameraHubWorld, TheHostConnectsUnderItsDeviceIdEncoded) {
  signIn("u1");
  // An unescaped "&" or "=" would split the id into further parameters, and a bare "%" would read
  // as the start of an escape. Without a device the url has no query at all.
  const std::vector<std::pair<QString, QString>> cases = {
      {"", QString()},
      {"pc 1/é&x=%", "deviceId=pc%201%2F%C3%A9%26x%3D%25"},
  };
  for (const auto& [device, query] : cases) EXPECT_EQ(CameraHub::hubUrl(device).query(QUrl::FullyEncoded), query);
  EXPECT_EQ(CameraHub::hubUrl().path(), "/CameraStreamHub");

  CameraHost::CameraSignalRService host;
  auto task = connectHost(host, "pc 1/é&x=%");
  ASSERT_TRUE(task.wait(10000));
  ASSERT_TRUE(task.value()) << task.error().toStdString();
  EXPECT_TRUE(host.isConnected());
  EXPECT_EQ(hostStates, QList<bool>{true});
  ASSERT_EQ(streams.hub().upgrades().size(), 1);
  // The hub gets the id back as it was before encoding.
  EXPECT_EQ(streams.deviceOf(1), "pc 1/é&x=%");
  EXPECT_EQ(streams.userOf(1), "u1");
}

TEST_F(CameraHubWorld, HostEventsReachTheirHandlersAndShortOnesNone) {
  signIn("u1");
  CameraHost::CameraSignalRService host;
  auto task = connectHost(host);
  ASSERT_TRUE(task.wait(10000) && task.value());
  // The first event lacks its payload and the second belongs to the viewer. Both go out before the
  // good ones, so a line for either would stand in the log by the time three good lines are there.
  streams.hub().sendEvent("ReceiveCameraOffer", {"v1", "cam"});
  streams.hub().sendEvent("ReceiveCameraStreamResponse", {"v1", true, QJsonObject()});
  streams.hub().sendEvent("ReceiveCameraStreamRequest", {"v1", "cam", QJsonObject()});
  // The payload is sent as text and has to reach the handler as an object.
  streams.hub().sendEvent("ReceiveCameraOffer", {"v1", "cam", "{\"sdp\":{\"type\":\"offer\"}}"});
  streams.hub().sendEvent("ReceiveCameraStreamEnd", {"v1", "cam", QJsonObject()});
  ASSERT_TRUE(QTest::qWaitFor([this] { return hostLog.size() >= 3; }, 5000));
  // Leaves room for a surplus call to show up, since the wait above already ends at three.
  QTest::qWait(50);
  EXPECT_EQ(hostLog, (QStringList{"request v1 cam {}", R"(offer v1 cam {"sdp":{"type":"offer"}})", "end v1 cam {}"}));
}

class CameraHubInsecure : public CameraHubWorld {
protected:
  QJsonObject extraSettings() const override { return {{"apiBaseUrl", "http://api.example.test"}}; }
};

TEST_F(CameraHubInsecure, APlainHttpEndpointIsRefusedBeforeAnyTraffic) {
  signIn("u1");
  // Signing in may have made requests of its own; the log is emptied so that the check below sees
  // those of the two connects.
  backend.clearLog();
  const QString refusal = "Insecure SignalR URL: http://api.example.test. HTTPS is required for camera streaming.";
  CameraHost::CameraSignalRService host;
  auto hostTask = connectHost(host);
  ASSERT_TRUE(hostTask.wait());
  EXPECT_EQ(hostTask.error(), refusal);
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> viewerTask(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(viewerTask.wait());
  EXPECT_EQ(viewerTask.error(), refusal);
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(hostStates.isEmpty());
  // The address is checked before a connection object is made, so there is none to clean up or to
  // start again later.
  EXPECT_EQ(host.connection(), nullptr);
}

class CameraHubUpperCase : public CameraHubWorld {
protected:
  // The address is put together here because the port of the backend is known only at run time.
  QJsonObject extraSettings() const override {
    return {{"apiBaseUrl", QStringLiteral("HTTPS://127.0.0.1:%1").arg(backend.port())}};
  }
};

TEST_F(CameraHubUpperCase, AnUpperCaseSchemePasses) {
  signIn("u1");
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> task(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(task.wait(10000));
  EXPECT_TRUE(task.value()) << task.error().toStdString();
  EXPECT_TRUE(viewer.isConnected());
}

TEST_F(CameraHubWorld, WithoutAUserNothingConnectsAndInvokesFail) {
  CameraHost::CameraSignalRService host;
  auto hostTask = connectHost(host);
  // Connecting without a user is no failure: both tasks succeed, but they leave no connection and
  // report no state.
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> viewerTask(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(hostTask.wait() && viewerTask.wait());
  EXPECT_TRUE(hostTask.value() && viewerTask.value());
  EXPECT_TRUE(streams.hub().negotiations().isEmpty());
  EXPECT_TRUE(hostStates.isEmpty() && viewerStates.isEmpty());
  // The missing connection shows here, at the first call that needs it. It fails at once instead
  // of waiting for a connection that nobody started.
  BackgroundTask<> send(host.sendAnswer("v1", {}));
  BackgroundTask<> ask(viewer.requestStream("cam"));
  ASSERT_TRUE(send.wait() && ask.wait());
  EXPECT_EQ(send.error(), "Camera hub not connected");
  EXPECT_EQ(ask.error(), "Camera hub not connected");
}

TEST_F(CameraHubWorld, AFailedFirstStartIsRetriedAfterARefresh) {
  signIn("u1");
  // One refusal is queued, so it meets the first start, and the start after the refresh gets the
  // normal answer.
  backend.enqueue("POST", "/CameraStreamHub/negotiate", FakeReply::raw(503));
  CameraHost::CameraSignalRService host;
  auto hostTask = connectHost(host);
  ASSERT_TRUE(hostTask.wait(10000));
  EXPECT_TRUE(hostTask.value()) << hostTask.error().toStdString();
  EXPECT_EQ(refreshes, 1);
  // The failed first start is not reported: the listener hears of the connection once it is up.
  EXPECT_EQ(hostStates, QList<bool>{true});
  ASSERT_EQ(streams.hub().negotiations().size(), 2);
  // The second start has to ask for the token again; with the old one the refresh would have been
  // for nothing.
  EXPECT_EQ(streams.hub().negotiations().last().header("Authorization"), "Bearer access-2");

  backend.enqueue("POST", "/CameraStreamHub/negotiate", FakeReply::raw(503));
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> viewerTask(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(viewerTask.wait(10000));
  EXPECT_TRUE(viewerTask.value()) << viewerTask.error().toStdString();
  // Two from the host and two from the viewer, since the log runs through the whole test.
  EXPECT_EQ(backend.requestsTo("/CameraStreamHub/negotiate").size(), 4) << "refused once, then started";
  EXPECT_EQ(viewerStates, QList<bool>{true});
  EXPECT_TRUE(viewer.isConnected());
}

TEST_F(CameraHubWorld, AViewerWhoseRefreshFailsStartsOnceAndFailsWithTheFirstError) {
  signIn("u1");
  refuseRefresh = true;
  // With the refresh refused as well there is no new token, so a second start would not differ
  // from the first and is left out: one negotiation, and its error is what the caller gets.
  refuseNegotiation = true;
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> task(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(task.wait(10000));
  EXPECT_TRUE(task.failed());
  EXPECT_FALSE(task.error().isEmpty());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend.requestsTo("/CameraStreamHub/negotiate").size(), 1);
  EXPECT_EQ(viewerStates, QList<bool>{false});
  EXPECT_EQ(viewer.connection(), nullptr);
}

TEST_F(CameraHubWorld, AHostWhoseSecondStartFailsForgetsTheConnection) {
  signIn("u1");
  // The refresh works here, so the host does start a second time. Two negotiations still give one
  // report of false, and the connection object is dropped.
  refuseNegotiation = true;
  CameraHost::CameraSignalRService host;
  auto task = connectHost(host);
  ASSERT_TRUE(task.wait(10000));
  EXPECT_TRUE(task.failed());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(backend.requestsTo("/CameraStreamHub/negotiate").size(), 2);
  EXPECT_EQ(hostStates, QList<bool>{false});
  EXPECT_EQ(host.connection(), nullptr);
}

TEST_F(CameraHubWorld, AHostInvokeRestartsALostConnectionForItsBudget) {
  signIn("u1");
  CameraHost::CameraSignalRService host;
  auto connected = connectHost(host);
  ASSERT_TRUE(connected.wait(10000) && connected.value());
  // Set before the connections are closed; otherwise the client's own reconnect could get through,
  // and the disconnected state would not be reached.
  refuseNegotiation = true;
  streams.hub().closeAll();
  ASSERT_TRUE(driveUntil(clock, [&] { return host.connection()->state() == HubState::disconnected; }));
  EXPECT_EQ(hostStates.last(), false);
  // Taken after those reconnects have given up, so the difference below counts only what the
  // invoke starts.
  const qsizetype tries = backend.requestsTo("/CameraStreamHub/negotiate").size();
  const QDateTime began = clock.nowUtc();
  BackgroundTask<> send(host.respondToStreamRequest("v1", true, {{"cameraId", "cam"}}));
  // The app clock moves in steps of 40 ms, so the pauses between starts pass one after the other
  // and each start has real time to fail.
  ASSERT_TRUE(driveUntil(clock, [&] { return send.done(); }, 30000, Millis(40)));
  EXPECT_TRUE(send.failed());
  // Measured on the app clock: the invoke goes on for at least ten seconds before it gives up.
  EXPECT_GE(began.msecsTo(clock.nowUtc()), 10000);
  EXPECT_GT(backend.requestsTo("/CameraStreamHub/negotiate").size() - tries, 3) << "started as often as the budget allows";
  EXPECT_TRUE(streams.hub().invocations().isEmpty());

  // The same connection object starts again at the next invoke once the hub takes it.
  refuseNegotiation = false;
  // No new connect() is called: a connection lost after it was up is kept, unlike one whose first
  // connect failed.
  BackgroundTask<> again(host.respondToStreamRequest("v1", true, {{"cameraId", "cam"}}));
  ASSERT_TRUE(driveUntil(clock, [&] { return again.done(); }));
  EXPECT_TRUE(again.value()) << again.error().toStdString();
  // One invocation, not two: the call that failed was not kept back and sent later.
  ASSERT_EQ(streams.hub().invocations().size(), 1);
  EXPECT_EQ(streams.hub().invocations()[0].target, "RespondToCameraStreamRequest");
  EXPECT_EQ(streams.hub().invocations()[0].arguments, (QJsonArray{"v1", true, QJsonObject{{"cameraId", "cam"}}}));
}

TEST_F(CameraHubWorld, AViewerInvokeTriesThreeStartsWithGrowingPauses) {
  signIn("u1");
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> connected(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(connected.wait(10000) && connected.value());
  // As with the host, the refusal comes first so that the reconnects end in the disconnected
  // state.
  refuseNegotiation = true;
  streams.hub().closeAll();
  ASSERT_TRUE(driveUntil(clock, [&] { return viewer.connection()->state() == HubState::disconnected; }));
  EXPECT_EQ(viewerStates.last(), false);
  const qsizetype tries = backend.requestsTo("/CameraStreamHub/negotiate").size();
  const QDateTime began = clock.nowUtc();
  BackgroundTask<> ask(viewer.requestStream("cam"));
  // Steps of 20 ms keep the measured time close to the real pauses, which the bounds below depend
  // on.
  ASSERT_TRUE(driveUntil(clock, [&] { return ask.done(); }, 30000, Millis(20)));
  EXPECT_TRUE(ask.failed());
  EXPECT_NE(ask.error(), "Timed out waiting for camera hub connection") << "the last start's error";
  EXPECT_EQ(backend.requestsTo("/CameraStreamHub/negotiate").size() - tries, 3);
  // The pauses between the three starts add up to at least 2.1 seconds, and the upper bound shows
  // that the viewer gives up after its starts and does not use up ten seconds as the host does.
  EXPECT_GE(began.msecsTo(clock.nowUtc()), 2100);
  EXPECT_LT(began.msecsTo(clock.nowUtc()), 10000);
}

TEST_F(CameraHubWorld, ANullArgumentSendsNothing) {
  signIn("u1");
  CameraHost::CameraSignalRService host;
  auto connected = connectHost(host);
  ASSERT_TRUE(connected.wait(10000) && connected.value());
  // The host is connected, so the error can only come from the argument. It is found before
  // anything is sent, and the text names the hub method.
  BackgroundTask<> send(host.invoke("RespondToCameraStreamRequest", {"v1", QJsonValue::Null}));
  ASSERT_TRUE(send.wait());
  EXPECT_EQ(send.error(), "Null argument not supported for RespondToCameraStreamRequest");
  QTest::qWait(50);
  EXPECT_TRUE(streams.hub().invocations().isEmpty());
}

TEST_F(CameraHubWorld, TheHubRelaysBetweenAViewerAndTheHostOfTheCamera) {
  signIn("u1");
  // Served before the webcam is published, because the hub finds the host of a camera through the
  // registry.
  streams.serveRegistry();
  CameraHost::CameraSignalRService host;
  auto hostUp = connectHost(host, "pc-1");
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> viewerUp(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(hostUp.wait(10000) && viewerUp.wait(10000));
  ASSERT_TRUE(hostUp.value() && viewerUp.value());
  CameraItem webcam = CameraItem::local("red", "Red", 0, "Red");
  // Publishes one webcam for pc-1, the id the host connected under. Without this the camera would
  // have no id and the hub no device to pass the viewer's calls to.
  ASSERT_TRUE(runTask(CamerasService::syncLocal("u1", {webcam}, "pc-1", "Desk"), Millis(10000)));
  const QString cam = streams.cameraIdOf("pc-1", "red");
  ASSERT_FALSE(cam.isEmpty());

  // Waits for one call to finish before the next begins, which fixes the order of the lines in
  // both logs. A failure is noted and the exchange goes on.
  const auto run = [](QCoro::Task<> t) {
    BackgroundTask<> b(std::move(t));
    EXPECT_TRUE(b.wait(10000));
    EXPECT_TRUE(b.value()) << b.error().toStdString();
  };
  run(viewer.requestStream(cam));
  // The host addresses the viewer by user id, while the viewer addresses the camera and leaves it
  // to the hub to find the host.
  run(host.respondToStreamRequest("u1", true, {{"cameraId", cam}, {"cameraName", "Red"}}));
  run(viewer.sendOffer(cam, {{"sdp", QJsonObject{{"type", "offer"}}}}));
  // The host puts the camera id into the payload itself, because its calls carry nothing but the
  // user and the payload.
  run(host.sendAnswer("u1", {{"sdp", QJsonObject{{"type", "answer"}}}, {"cameraId", cam}}));
  run(host.sendIceCandidate("u1", {{"candidate", QJsonObject{{"candidate", "c"}}}, {"cameraId", cam}}));
  run(viewer.sendStreamEnd(cam));
  ASSERT_TRUE(QTest::qWaitFor([this] { return hostLog.size() >= 3 && viewerLog.size() >= 3; }, 5000));
  // The middle part of each line is the camera id that the hub added on the way, and the sender is
  // u1 on both sides because host and viewer share the account.
  EXPECT_EQ(hostLog, (QStringList{"request u1 " + cam + " {}", "offer u1 " + cam + R"( {"sdp":{"type":"offer"}})",
                                  "end u1 " + cam + " {}"}));
  // Keys come out sorted and not in the order they were written, so cameraId stands before sdp and
  // candidate.
  EXPECT_EQ(viewerLog, (QStringList{"response u1 1 {\"cameraId\":\"" + cam + "\",\"cameraName\":\"Red\"}",
                                    "answer u1 {\"cameraId\":\"" + cam + "\",\"sdp\":{\"type\":\"answer\"}}",
                                    "ice u1 {\"cameraId\":\"" + cam + "\",\"candidate\":{\"candidate\":\"c\"}}"}));
  const QList<HubInvocation> sent = streams.hub().invocations();
  EXPECT_EQ(sent[0].arguments, (QJsonArray{cam, QJsonObject()})) << "a stream request sends an empty object";
  EXPECT_EQ(sent.last().arguments, (QJsonArray{cam, QJsonObject()})) << "so does a stream end";
}

TEST_F(CameraHubWorld, DisposingTellsTheViewerButNoHostListener) {
  signIn("u1");
  CameraHost::CameraSignalRService host;
  auto hostUp = connectHost(host);
  CameraViewer::CameraSignalRService viewer;
  BackgroundTask<> viewerUp(viewer.connect(viewerHandlers()));
  ASSERT_TRUE(hostUp.wait(10000) && viewerUp.wait(10000));
  // Disposing drops the connection object on both sides, but the host's listener keeps true as its
  // last word, so code that follows the host must not wait for a false here.
  ASSERT_TRUE(runTask(host.dispose(), Millis(10000)));
  ASSERT_TRUE(runTask(viewer.dispose(), Millis(10000)));
  EXPECT_EQ(hostStates, QList<bool>{true});
  EXPECT_EQ(viewerStates, (QList<bool>{true, false}));
  EXPECT_EQ(host.connection(), nullptr);
  EXPECT_EQ(viewer.connection(), nullptr);
  // The hub notices the closing a little later than the clients, so the count is awaited.
  ASSERT_TRUE(QTest::qWaitFor([this] { return streams.hub().openConnections() == 0; }, 5000));
}

}  // namespace
