/*
 * Runs the shared camera frame service against a fake hub and watches what comes out: the bytes in
 * a camera's notifier and the messages on the snack bar. Tests sign in, connect and send hub
 * events; these arrive later through the event loop, so a test waits for a visible result instead
 * of reading at once. A good event sent last shows that the ones before it were handled. The
 * message texts are read back from the crash reporter's breadcrumbs, which may hold earlier ones,
 * so tests compare what came after a count taken first.
 */
#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/services/message_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

namespace {

class CameraFrames : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    window.resize(400, 300);
    MessageService::setMessenger(new InWindowMessenger(&window));
  }
  // The messenger was given a pointer to window, which is destroyed with the fixture, so it is
  // taken out before that.
  void TearDown() override { MessageService::setMessenger(nullptr); }

  CameraFrameService& frames() { return CameraFrameService::instance(); }

  // Starts the connect without awaiting it and polls the service, so a connect that fails shows as
  // false after ten seconds.
  bool connectFrames() {
    fireAndForget(frames().ensureConnected(), QStringLiteral("test.frames"));
    return QTest::qWaitFor([this] { return frames().connected(); }, 10000);
  }
  // The texts the snack bar showed, in order.
  static QStringList shown() {
    // Gives the whole list since the reporter began collecting. Callers keep its size and cut the
    // earlier part off with mid().
    QStringList texts;
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
      if (b.category == u"ui.message") texts << b.message;
    return texts;
  }
  void send(const QString& event, const QJsonArray& arguments) { deviceHub.sendEvent(event, arguments); }
  bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

  QWidget window;
  FakeHub deviceHub{backend, QStringLiteral("/SignalRConnectionHub")};
};

// Strict means that missing padding, a space, a foreign character or a misplaced "=" refuses the
// whole text instead of skipping a part. With no comma the full text is read; with several, what
// stands before the last is ignored even if it would decode, as "aGk=,aGVsbG8=" shows. Nothing
// after the comma is no frame, while three zero bytes are one.
TEST(CameraFrameDecoding, TheTextAfterTheLastCommaIsStrictBase64) {
  const std::vector<std::pair<QString, std::optional<QByteArray>>> cases = {
      {"aGVsbG8=", QByteArray("hello")},
      {"data:image/jpeg;base64,aGVsbG8=", QByteArray("hello")},
      {"a,b,aGk=", QByteArray("hi")},
      {"aGVsbG8", std::nullopt},
      {"aGV*bG8=", std::nullopt},
      {"data:image/jpeg;base64,", std::nullopt},
      {"aGVs bG8=", std::nullopt},
      {"data:image/png;base64,AAAA", QByteArray(3, '\0')},
      {"====", std::nullopt},
      {"AA=A", std::nullopt},
      {"aGk=,aGVsbG8=", QByteArray("hello")},
      {"aGVsbG8=,", std::nullopt},
      {QString::fromUtf8("aGVsbG\u00e9="), std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(CameraFrameService::decodeFrame(text), bytes) << text.toStdString();
}

TEST_F(CameraFrames, FramesFromTheHubReachTheCamerasNotifierAndBadOnesAreDropped) {
  signIn("u1");
  ASSERT_TRUE(connectFrames());
  // Asked for before any frame came: the notifier exists from the first request on, and the same
  // pointer later shows the new value.
  FrameNotifier* cam = frames().notifierFor("cam-1");
  send("updateCameraFrame", {QJsonObject{{"cameraId", "cam-1"}, {"frameData", "data:image/png;base64,AQID"}}});
  ASSERT_TRUE(waitFor([cam] { return cam->value() == QByteArray("\x01\x02\x03"); }));

  send("updateCameraFrame", {QJsonObject{{"cameraId", "cam-1"}, {"frameData", "not base64!"}}});
  // The camera's id may come as cameraId or as deviceId. This one does name cam-1, so it is the
  // empty data that must leave the old frame in place.
  send("updateCameraFrame", {QJsonObject{{"deviceId", "cam-1"}, {"frameData", ""}}});
  // Another camera's frame after the bad ones: once it is in, they were read.
  send("updateCameraFrame", {QJsonObject{{"deviceId", "cam-2"}, {"frameData", "BAU="}}});
  FrameNotifier* other = frames().notifierFor("cam-2");
  ASSERT_TRUE(waitFor([other] { return other->value() == QByteArray("\x04\x05"); }));
  EXPECT_EQ(cam->value(), QByteArray("\x01\x02\x03"));
}

TEST_F(CameraFrames, OfflineAndBackOnlineAreToldOnceEachByTheCamerasName) {
  backend.on("GET", "/cameras",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"cameras", QJsonArray{QJsonObject{{"cameraId", "cam-7"}, {"name", "Porch"}}}}}}}));
  signIn("u1");
  ASSERT_TRUE(connectFrames());
  // Taken after the connect, so that messages from signing in or connecting do not count below.
  const QStringList before = shown();
  send("updateCameraAliveStatusInfo", {QJsonObject{{"cameraId", "cam-9"}, {"status", true}}});  // never offline
  send("updateCameraAliveStatusInfo", {QJsonObject{{"cameraId", "cam-7"}, {"status", false}}});
  // Any value but the boolean true reads as offline. The camera is offline already, so this
  // repeats the state and adds no message.
  send("updateCameraHeartbeat", {QJsonObject{{"cameraId", "cam-7"}, {"Status", "true"}}});  // not the boolean: offline
  send("updateCameraHeartbeat", {QJsonObject{{"deviceId", "cam-7"}, {"Status", true}}});
  ASSERT_TRUE(waitFor([&] { return shown().size() >= before.size() + 2; }));
  // A last report that changes nothing, then a frame that shows everything before it was read.
  send("updateCameraAliveStatusInfo", {QJsonObject{{"cameraId", "cam-7"}, {"status", true}}});
  send("updateCameraFrame", {QJsonObject{{"cameraId", "cam-7"}, {"frameData", "AA=="}}});
  FrameNotifier* cam = frames().notifierFor("cam-7");
  ASSERT_TRUE(waitFor([cam] { return !cam->value().isEmpty(); }));
  // Five status reports give two messages, because a message follows a change of state and not a
  // report.
  EXPECT_EQ(shown().mid(before.size()), (QStringList{"Camera Porch went offline", "Camera Porch is back online"}));
}

// A camera the list does not name, or a list that cannot be read, is "a
// camera": never its id.
TEST_F(CameraFrames, ACameraWithoutANameIsToldAsACamera) {
  // The name is two blanks, which counts as no name.
  backend.on("GET", "/cameras",
             FakeReply::json(QJsonObject{{"success", true},
                                         {"data", QJsonObject{{"cameras", QJsonArray{QJsonObject{{"cameraId", "cam-3"}, {"name", "  "}}}}}}}));
  signIn("u1");
  ASSERT_TRUE(connectFrames());
  const QStringList before = shown();
  send("updateCameraAliveStatusInfo", {QJsonObject{{"cameraId", "cam-3"}, {"status", false}}});
  ASSERT_TRUE(waitFor([&] { return shown().size() >= before.size() + 1; }));
  // From here on the list answers with an error, and the message for cam-4 still has to come.
  backend.on("GET", "/cameras", FakeReply::json(QJsonObject{{"success", false}}, 500));
  send("updateCameraAliveStatusInfo", {QJsonObject{{"cameraId", "cam-4"}, {"status", false}}});
  ASSERT_TRUE(waitFor([&] { return shown().size() >= before.size() + 2; }));
  EXPECT_EQ(shown().mid(before.size()), (QStringList{"A camera went offline", "A camera went offline"}));
}

TEST_F(CameraFrames, ConcurrentCallersShareOneConnect) {
  signIn("u1");
  fireAndForget(frames().ensureConnected(), QStringLiteral("test.frames"));
  fireAndForget(frames().ensureConnected(), QStringLiteral("test.frames"));
  // The calls run up to their first wait before they return, so the connect is already under way
  // here and the second caller has found it.
  EXPECT_TRUE(frames().isConnecting());
  ASSERT_TRUE(QTest::qWaitFor([this] { return frames().connected() && !frames().isConnecting(); }, 10000));
  // A call on a connected service succeeds at once and must not negotiate again, which the two
  // counts below would show.
  ASSERT_TRUE(runTask(frames().ensureConnected()));
  EXPECT_EQ(deviceHub.negotiations().size(), 1);
  EXPECT_EQ(deviceHub.handshakes(), 1);
}

TEST_F(CameraFrames, NotifiersOutliveADisconnectAndTheNextConnectIsNew) {
  signIn("u1");
  ASSERT_TRUE(connectFrames());
  // The pointer has to stay valid across the disconnect, with its last frame: code that holds it
  // does not ask again after a reconnect.
  FrameNotifier* cam = frames().notifierFor("cam-1");
  EXPECT_EQ(frames().notifierFor("cam-1"), cam);
  send("updateCameraFrame", {QJsonObject{{"cameraId", "cam-1"}, {"frameData", "AQ=="}}});
  ASSERT_TRUE(waitFor([cam] { return !cam->value().isEmpty(); }));

  ASSERT_TRUE(runTask(frames().disconnect()));
  EXPECT_FALSE(frames().connected());
  EXPECT_EQ(frames().notifierFor("cam-1"), cam);
  EXPECT_EQ(cam->value(), QByteArray("\x01"));
  // Waits until the hub has seen the old connection go, so that the second handshake belongs to a
  // new one.
  ASSERT_TRUE(QTest::qWaitFor([this] { return deviceHub.openConnections() == 0; }, 5000));

  ASSERT_TRUE(connectFrames());
  EXPECT_EQ(deviceHub.handshakes(), 2);
}

TEST_F(CameraFrames, WithoutAUserNothingConnectsAndTheNextCallTriesAgain) {
  // Having no user is not an error: the task completes, but no connection comes of it.
  ASSERT_TRUE(runTask(frames().ensureConnected()));
  EXPECT_FALSE(frames().connected());
  // A connect still marked as running would make later callers join one that has already ended.
  EXPECT_FALSE(frames().isConnecting());
  EXPECT_TRUE(deviceHub.negotiations().isEmpty());
}

}  // namespace
