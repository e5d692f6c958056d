// Background detection on the test webcams, a scripted vision helper, the
// fake clock and the fake backend: what opens and when, which faces count,
// who is alerted and how often, channels that fail, overlapping starts,
// slow cycles, and an account switch that takes everything down.

#include "support/test_world.h"
#include "support/stand_in_recognizer.h"

#include "core/runtime/async.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/face_detection_notification_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/auth/auth_storage.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

namespace {

// Answers each command with responses.json[command].
const char* kAlertsHelper = R"(import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
for line in sys.stdin:
    c = json.loads(line)
    with open(os.path.join(here, "responses.json")) as f:
        answer = json.load(f).get(c["command"], {"error": "no answer scripted"})
    answer["id"] = c["id"]
    print(json.dumps(answer), flush=True)
)";

// The test colours under ids of the test's own choosing.
class NamedWebcams final : public CaptureDeviceProvider {
public:
  explicit NamedWebcams(QList<CaptureDevice> devices) : m_devices(std::move(devices)) {}
  QList<CaptureDevice> microphones() override { return {}; }
  QList<CaptureDevice> cameras() override { return m_devices; }
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString&) override { return nullptr; }
  // The id must match exactly, capitals included, so a caller that passes the lower-cased id from
  // the settings gets no track. Every known id opens the same green picture.
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& id, QSize size, int fps) override {
    for (const CaptureDevice& d : m_devices)
      if (d.id == id) return m_colours.openCamera(QStringLiteral("green"), size, fps);
    return nullptr;
  }

private:
  QList<CaptureDevice> m_devices;
  TestCaptureProvider m_colours;
};

// The test webcams, counting how often they were listed.
class CountedWebcams final : public CaptureDeviceProvider {
public:
  // The counter is shared because the provider is moved into the service, while the test still has
  // to read the count.
  explicit CountedWebcams(std::shared_ptr<std::atomic<int>> listed) : m_listed(std::move(listed)) {}
  QList<CaptureDevice> microphones() override { return {}; }
  // Counts listings only; opening a webcam leaves the number alone.
  QList<CaptureDevice> cameras() override {
    ++*m_listed;
    return m_colours.cameras();
  }
  std::unique_ptr<WebRtcCaptureTrack> openMicrophone(const QString&) override { return nullptr; }
  std::unique_ptr<WebRtcCaptureTrack> openCamera(const QString& id, QSize size, int fps) override {
    return m_colours.openCamera(id, size, fps);
  }

private:
  std::shared_ptr<std::atomic<int>> m_listed;
  TestCaptureProvider m_colours;
};

// The box and `isMatch` are the same for every face, so label and confidence alone decide what a
// test sees. The label is a JSON value so that it can also be null.
QJsonObject face(const QJsonValue& label, double confidence) {
  return QJsonObject{{"bbox", QJsonObject{{"x1", 0.1}, {"y1", 0.1}, {"x2", 0.4}, {"y2", 0.5}}},
                     {"label", label},
                     {"confidence", confidence},
                     {"isMatch", true}};
}

// Two kinds of time run here. The fake clock drives timer ticks and cooldowns, while webcam frames
// and the helper process take real time and are waited for with `qWaitFor`.
class BackgroundDetectionTest : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }

  void SetUp() override {
    TestWorld::SetUp();
    const QString script = dir.filePath("alerts_helper.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kAlertsHelper);
    // Closed here so that the whole script is on disk before the bridge is given its path.
    f.close();
    PythonFaceRecognitionBridge::setScriptSource(script);
    ASSERT_TRUE(placeStandInRecognizer());
    // The helper looks for responses.json in its own folder, and it runs from the bridge's copy of
    // the script, so the answers belong beside the copy and not beside the file written above.
    helperDir = QFileInfo(PythonFaceRecognitionBridge::scriptCopyPath()).absolutePath();
    QDir().mkpath(helperDir);
    // The helper opens responses.json for every command. Without the file its `open()` would raise
    // an error and end the process.
    faces({});
    // The helper's probe runs once; the calls made meanwhile get nothing.
    ASSERT_TRUE(runTask(FaceRecognitionService::isAvailable(), Millis(20000)).value_or(false));
    backend.on("POST", "/notification/push", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("POST", "/notification/email", FakeReply::json(QJsonObject{{"success", true}}));
    signIn("u1");
  }
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }

  // Takes effect from the next recognition without a restart, since the helper reads the file anew
  // for each command. Call it between cycles, not during one. The file is closed when the function
  // returns.
  void faces(const QJsonArray& found) {
    QFile f(QDir(helperDir).filePath("responses.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(QJsonObject{{"detect_and_recognize", QJsonObject{{"faces", found}}}}).toJson());
  }
  // The users' and cooldown maps are keyed by camera like the labels. Leaving out the users gives
  // detection without alerts.
  static void settings(AIConfigStorage::LabelsByCamera labels, AIConfigStorage::UsersByCamera users = {},
                       AIConfigStorage::NumberByCamera cooldowns = {}, bool enabled = true) {
    taskResult(AIConfigStorage::saveConfig(labels, {}, cooldowns, users, enabled));
  }
  static BackgroundFaceDetectionService& detection() { return BackgroundFaceDetectionService::instance(); }

  // Started, and every opened webcam has given a frame.
  void start() {
    // Use this only where webcams are expected to open: with none open the wait below compares 0
    // with 0 and passes at once.
    ASSERT_TRUE(runTask(detection().startIfConfigured(), Millis(10000)));
    ASSERT_TRUE(QTest::qWaitFor([] { return detection().webcamsWithFrames() == int(detection().openDeviceIds().size()); },
                                30000));
  }
  // One timer tick, and the cycle it started run to its end.
  void cycle(Millis step = BackgroundFaceDetectionService::detectionInterval) {
    // Both counters are read before the clock moves, because the tick happens inside `advance` and
    // raises `cyclesRun` there.
    const int before = detection().cyclesFinished();
    const int started = detection().cyclesRun();
    clock.advance(step);
    // A skipped tick starts no cycle, so waiting for one to finish could only time out or catch
    // the end of an earlier one.
    if (detection().cyclesRun() == started) return;  // the tick skipped
    ASSERT_TRUE(QTest::qWaitFor([&] { return detection().cyclesFinished() > before; }, 20000));
  }
  QStringList messages(const QString& path) const {
    QStringList out;
    for (const RecordedRequest& r : backend.requestsTo(path)) out << r.json().value("message").toString();
    return out;
  }
  QString helperDir;
};

// Opening webcams depends on the switch and on there being labels at all; taking stills depends on
// a label for one of this computer's webcams. Hence all three webcams open and two cycles run here
// without a single still.
TEST_F(BackgroundDetectionTest, WhatOpensAndWhatIsCaptured) {
  // The labels name a webcam that exists, so only the `enabled` flag can be what keeps detection
  // from starting.
  settings({{"red", {"Ann"}}}, {}, {}, false);
  ASSERT_TRUE(runTask(detection().startIfConfigured()));
  EXPECT_FALSE(detection().isRunning()) << "the switch is off";
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 0);

  // Labels only for cameras of other computers: the webcams open and the
  // timer runs, but no still is taken.
  settings({{"local_other-computer", {"Ann"}}, {"rtsp-door", {"Bo"}}});
  start();
  EXPECT_TRUE(detection().isRunning());
  EXPECT_EQ(detection().openDeviceIds(), (QStringList{"blue", "green", "red"}));
  EXPECT_TRUE(detection().watchedCameras().isEmpty());
  cycle();
  cycle();
  EXPECT_EQ(detection().cyclesRun(), 2);
  EXPECT_EQ(detection().stillsTaken(), 0);

  runTask(detection().stop());
  EXPECT_FALSE(detection().isRunning());
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 0) << "the webcams are released";
}

// The settings key "Local_Red" has to find the webcam "red", so neither the prefix nor the
// capitals may count. A face is published from a confidence of 0.5 up, and only if its label is on
// that camera's list.
TEST_F(BackgroundDetectionTest, WhichFacesArePublished) {
  settings({{"Local_Red", {"Ann", "Bo"}}}, {}, {}, true);
  start();
  EXPECT_EQ(detection().watchedCameras(), QStringList{"red"});
  struct Case {
    const char* what;
    QJsonArray found;
    int published;
  };
  const Case cases[] = {
      {"exactly the threshold", {face("Ann", 0.5)}, 1},
      {"just below it", {face("Ann", 0.49)}, 0},
      {"unknown, however sure", {face("Unknown", 0.99)}, 0},
      {"no label", {face("", 0.99), face(QJsonValue::Null, 0.99), face("  ", 0.99)}, 0},
      {"a label nobody watches", {face("Cy", 0.99)}, 0},
      {"two watched faces", {face("Bo", 0.7), face("Ann", 0.6)}, 2},
  };
  for (const Case& c : cases) {
    faces(c.found);
    cycle();
    // `value("red")` gives an empty list for a missing key too. This check makes sure that a count
    // of 0 means a finished cycle without faces to publish.
    ASSERT_TRUE(detection().detections().value().contains("red")) << c.what;
    EXPECT_EQ(detection().detections().value().value("red").size(), c.published) << c.what;
  }
  // Six rows make six cycles with one still each; the two unwatched webcams, though open, add
  // none.
  EXPECT_EQ(detection().stillsTaken(), int(std::size(cases))) << "only the watched webcam is captured";
  EXPECT_FALSE(detection().detections().value().contains("green"));
  EXPECT_TRUE(backend.requestsTo("/notification/push").isEmpty()) << "nobody is alerted";
}

// u2 watches both faces but hears about Bo alone, who comes first in the list although Ann's
// confidence is higher. "U3" is the same person as "u3", so the second entry brings neither
// another push nor its e-mail, and u4 has no channel. The "Side" webcam has no name and is
// reported as "Camera".
TEST_F(BackgroundDetectionTest, EachWatcherHearsOnceAboutTheFirstFaceTheyWatch) {
  // The webcam's id has capitals; its settings are stored lower-cased.
  auto webcams = std::make_unique<NamedWebcams>(QList<CaptureDevice>{{"USB-Cam", "Front door"}, {"Side", ""}});
  // Set before `start()`, which opens the webcams through it.
  detection().setCaptureProvider(std::move(webcams));
  settings({{"usb-cam", {"Ann", "Bo"}}, {"side", {"Bo"}}},
           {{"usb-cam",
             {UserNotificationConfig("u2", "Two", {"Ann", "Bo"}, true, false, true),
              UserNotificationConfig("u3", "Three", {"Bo"}, false, false, true),
              UserNotificationConfig("U3", "Again", {"Bo"}, true, false, true),
              UserNotificationConfig("u4", "No channel", {"Ann"})}},
            {"side", {UserNotificationConfig("u2", "Two", {"Bo"}, false, false, true)}}});
  start();
  // 0.875 is 87.5 %, which the messages round up to 88 %.
  faces({face("Bo", 0.875), face("Ann", 0.9)});
  cycle();
  EXPECT_EQ(detection().detections().value().value("USB-Cam").size(), 2);
  // The webcams' cycles run side by side: their alerts come in either order.
  QStringList pushed;
  QByteArray toTwo;
  for (const RecordedRequest& r : backend.requestsTo("/notification/push")) {
    pushed << r.json().value("userId").toString() + ": " + r.json().value("message").toString();
    // u2 gets a push for each of the two cameras, so the body is picked by camera name as well as
    // by user.
    if (r.body.contains("Front door") && r.json().value("userId").toString() == QLatin1String("u2")) toTwo = r.body;
  }
  pushed.sort();
  EXPECT_EQ(pushed, (QStringList{"u2: Bo was detected on Camera (88%)", "u2: Bo was detected on Front door (88%)",
                                 "u3: Bo was detected on Front door (88%)"}));
  // Compared byte for byte, so the order of the keys counts too; a `QJsonObject` would lose it by
  // sorting them.
  EXPECT_EQ(toTwo, QByteArray(R"j({"userId":"u2","topic":"Face Detection Alert","message":"Bo was detected on Front door (88%)","settings":{"apns-push-type":"alert"}})j"));
  const QList<RecordedRequest> mails = backend.requestsTo("/notification/email");
  ASSERT_EQ(mails.size(), 1);
  EXPECT_EQ(mails[0].body, QByteArray(R"j({"userId":"u2","subject":"Face Detection Alert","message":"Bo was detected on Front door (88%)"})j"));

  cycle();
  // Still the three pushes of the first cycle: the same faces were found again, but each watcher's
  // cooldown is running.
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 3) << "within the cooldown";
}

// 7 minutes are 420000 ms, or 600 ticks of 700 ms, so a tick can fall exactly on the end of the
// cooldown. At tick 599 no alert may go out, at tick 600 it must.
TEST_F(BackgroundDetectionTest, TheCooldownIsExactAndOutlivesAStop) {
  settings({{"red", {"Ann"}}}, {{"red", {UserNotificationConfig("u2", "Two", {"Ann"}, false, false, true)}}},
           {{"red", 7}});  // 7 minutes: 600 ticks
  start();
  faces({face("Ann", 0.8)});
  cycle();
  ASSERT_EQ(backend.requestsTo("/notification/push").size(), 1);

  // The clock has not moved since the tick that sent the alert, so this is the alert's own time.
  const qint64 sent = clock.monotonicMs();

  // Restarted at the alert's time: its 600th tick falls exactly one
  // cooldown later.
  runTask(detection().stop());
  start();
  clock.advance(Millis(598 * 700));  // one cycle runs, the other ticks skip it
  // Waits for the one cycle begun during the long advance. While it is open the next tick would be
  // skipped, and the count of ticks would no longer fit.
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().cyclesFinished() == detection().cyclesRun(); }, 20000));
  // Tick 599, at 599 × 700 = 419300 ms after the alert.
  cycle();
  EXPECT_EQ(clock.monotonicMs() - sent, 7 * 60000 - 700);
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 1) << "the alert before the stop still counts";
  cycle();
  ASSERT_EQ(backend.requestsTo("/notification/push").size(), 2) << "exactly one cooldown later";
  // Uses the time recorded with the request, which shows that the alert belongs to tick 600
  // itself.
  EXPECT_EQ(backend.requestsTo("/notification/push")[1].monotonicMs - sent, 7 * 60000);
}

// A failed push records no alert time, so the second cycle tries again at once and not after a
// cooldown. The third sends nothing for another reason: after two failures the push channel rests.
// The green camera's watcher has SMS only, which sends no request.
TEST_F(BackgroundDetectionTest, AlertsThatReachNobodyAreTriedAgain) {
  backend.on("POST", "/notification/push", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 503));
  settings({{"red", {"Ann"}}, {"green", {"Ann"}}},
           {{"red", {UserNotificationConfig("u2", "Two", {"Ann"}, false, false, true)}},
            {"green", {UserNotificationConfig("u3", "Three", {"Ann"}, false, true, false)}}});
  start();
  faces({face("Ann", 0.8)});
  cycle();
  cycle();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "no alert time was recorded for a failed alert";
  cycle();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "push rests after two failures";
  EXPECT_TRUE(backend.requestsTo("/notification/email").isEmpty()) << "SMS goes nowhere";
  // The flags here stand for e-mail, push and SMS in that order, while `UserNotificationConfig`
  // takes e-mail, SMS and push.
  EXPECT_FALSE(taskResult(FaceDetectionNotificationService::sendFaceDetectionNotification("Camera", "Ann", false, false,
                                                                                          true, "u3", 0.9)))
      << "SMS counts as no delivery";
}

// One channel that gets through is enough for a result of true. Push fails twice and is left out
// of the third send, so the counts are 2 pushes against 3 e-mails.
TEST_F(BackgroundDetectionTest, AFailingChannelRestsWhileTheOthersAreTried) {
  backend.on("POST", "/notification/push", FakeReply::json(QJsonObject{{"success", false}}, 500));
  const auto send = [] {
    return taskResult(
        FaceDetectionNotificationService::sendFaceDetectionNotification(" Door ", "Ann", true, true, false, "u2", 0.125));
  };
  EXPECT_TRUE(send());
  EXPECT_TRUE(send());
  EXPECT_TRUE(send()) << "e-mail still delivers";
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2);
  EXPECT_EQ(backend.requestsTo("/notification/email").size(), 3);
  // The camera name goes into the message with its spaces untouched, and 0.125 is rounded up from
  // 12.5 % to 13 %.
  EXPECT_EQ(messages("/notification/email").first(), QString("Ann was detected on  Door  (13%)"));
  // At exactly the length of the rest the channel is still closed and opens 1 ms later, unlike the
  // alert cooldown, which ends on the exact millisecond.
  clock.advance(FaceDetectionNotificationService::channelRest);
  (void)send();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "still resting at exactly 300 s";
  clock.advance(Millis(1));
  (void)send();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 3) << "tried again after the rest";
  // Another label of the same recipient and camera is a channel of its own.
  EXPECT_TRUE(taskResult(
      FaceDetectionNotificationService::sendFaceDetectionNotification("door", "Bo", false, true, false, "u2", 0.5)) ==
              false);
  // Push answers 500 here as well, and it is the only channel asked for, so the send gives false,
  // but the request does go out.
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 4);
}

// The gate holds recognition open for as long as the test wants, so a cycle can be kept running
// over several ticks without depending on the helper's speed.
TEST_F(BackgroundDetectionTest, OverlappingStartsOpenEachWebcamOnceAndSlowCyclesMakeTicksSkip) {
  settings({{"red", {"Ann"}}, {"green", {"Ann"}}});
  auto listed = std::make_shared<std::atomic<int>>(0);
  detection().setCaptureProvider(std::make_unique<CountedWebcams>(listed));
  auto slow = std::make_shared<Completer<bool>>();
  int recognised = 0;
  detection().setRecognizer([slow, &recognised](QByteArray, QStringList) -> QCoro::Task<QList<FaceDetectionResult>> {
    ++recognised;
    // A coroutine's frame does not hold the lambda's captures, which live in the lambda object.
    // This local copy keeps the gate alive while the coroutine is suspended.
    const std::shared_ptr<Completer<bool>> gate = slow;
    (void)co_await gate->future();
    co_return QList<FaceDetectionResult>{};
  });
  // None of the three is awaited, so the second and third begin while the first is still opening
  // webcams.
  for (int i = 0; i < 3; ++i) fireAndForget(detection().startIfConfigured(), "test.start");
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().isRunning(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().webcamsWithFrames() == 3; }, 30000));
  EXPECT_EQ(listed->load(), 1) << "the later starts joined the first";
  EXPECT_EQ(detection().openDeviceIds().size(), 3);
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 3);

  clock.advance(Millis(700));
  // One cycle asks once for each watched webcam, red and green, and both calls now wait at the
  // gate. Blue is open but not watched.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognised == 2; }, 10000));
  EXPECT_EQ(detection().cyclesRun(), 1) << "one timer";
  // 1400 ms are two ticks. Both find the first cycle still running, so they are counted as skipped
  // and not made up for later.
  clock.advance(Millis(1400));
  EXPECT_EQ(detection().ticksSkipped(), 2);
  EXPECT_EQ(detection().cyclesRun(), 1);
  // Lets both waiting recognitions go. The gate stays complete, so later cycles pass it without
  // stopping.
  slow->complete(true);
  ASSERT_TRUE(QTest::qWaitFor([] { return detection().cyclesFinished() == 1; }, 10000));
  clock.advance(Millis(700));
  EXPECT_EQ(detection().cyclesRun(), 2);
}

TEST_F(BackgroundDetectionTest, AnAccountSwitchStopsDetectionAndAlertsNoOneOfTheOldAccount) {
  settings({{"red", {"Ann"}}}, {{"red", {UserNotificationConfig("u9", "Nine", {"Ann"}, true, false, true)}}});
  faces({face("Ann", 0.9)});
  start();
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 3);

  // Nothing is awaited between the sign-in and the checks below, so the webcams have to be
  // released within `signIn` itself.
  signIn("u2", "access-2", "refresh-2");
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 0) << "the branches went with the session";
  EXPECT_FALSE(detection().isRunning());
  // The settings belong to the account that saved them, so this start finds none for u2 and must
  // open nothing.
  ASSERT_TRUE(runTask(detection().startIfConfigured()));
  EXPECT_FALSE(detection().isRunning()) << "the new user has no settings";
  EXPECT_EQ(CaptureDeviceProvider::sharedCaptureCount(), 0);
  // Long enough for seven ticks of 700 ms: a timer left over from u1 would take stills of Ann and
  // alert u9. The real wait after it gives a late answer time to arrive.
  clock.advance(Millis(5000));
  QTest::qWait(200);
  EXPECT_TRUE(backend.requestsTo("/notification/push").isEmpty());
  EXPECT_TRUE(backend.requestsTo("/notification/email").isEmpty());
}

}  // namespace
