// Face recognition on the test webcams and the fake clock, with a scripted
// recogniser; the alerts go through the notification service to the fake
// backend's "/notification/push" and "/notification/email".

#include "cameras_world.h"

#include "core/services/cameras/background_face_detection_service.h"
#include "features/cameras/presentation/controller/camera_ai_config_state.h"
#include "features/cameras/presentation/controller/face_recognition_loop.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace {

FaceDetectionResult seen(std::optional<QString> label, double confidence, bool match) {
  FaceDetectionResult f;
  f.x1 = 0.2;
  f.y1 = 0.2;
  f.x2 = 0.4;
  f.y2 = 0.5;
  f.label = std::move(label);
  f.confidence = confidence;
  f.isMatch = match;
  return f;
}

class FaceLoopWorld : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    backend.on("POST", "/notification/push", okReply());
    backend.on("POST", "/notification/email", okReply());
    backend.on("GET", "/pictures/byLabelAndType",
               okReply(QJsonObject{{"pictures", QJsonArray{}}}));
    feed = std::make_unique<LocalCameraFeed>(provider.openCamera("green", CamerasScreenState::captureSize, 30));
    QString error;
    ASSERT_TRUE(feed->start(&error)) << error.toStdString();
    makeLoop();
  }
  void TearDown() override {
    loop.reset();
    ai.reset();
    if (feed) feed->release();
    feed.reset();
    CamerasWorld::TearDown();
  }
  void makeLoop() {
    loop.reset();
    ai = std::make_unique<CameraAiConfigState>([this] { return QList<CameraItem>{desk}; });
    FaceRecognitionLoop::Sources sources;
    sources.localCameras = [this] { return QList<CameraItem>{desk}; };
    sources.allCameras = [this] { return QList<CameraItem>{desk}; };
    sources.renderer = [this](const QString& id) -> VideoRenderer* {
      return id == "green" && feed ? feed->renderer() : nullptr;
    };
    sources.publish = [this](const QString& id, const QList<FaceDetectionResult>& faces) { drawn[id] = faces; };
    loop = std::make_unique<FaceRecognitionLoop>(*ai, std::move(sources));
    loop->setRecognizer([this](QByteArray jpeg, QStringList labels) -> QCoro::Task<QList<FaceDetectionResult>> {
      ++recognitions;
      askedLabels = labels;
      lastJpeg = jpeg;
      if (slowBy.count() > 0) co_await delay(slowBy);
      QList<FaceDetectionResult> answer = script;  // a copy: the script stays for the next pass
      co_return answer;
    });
    loop->setReload([this]() -> QCoro::Task<bool> {
      ++reloads;
      if (reloadFails) throw std::runtime_error("helper gone");
      co_return true;
    });
    drawn.clear();
  }
  // Watches Ann on the webcam, for Bob by push.
  void watchAnn(bool push = true, bool email = false) {
    ai->toggleLabel("green", "Ann");
    ai->toggleRecipient("green", "u2", "Bob");
    ai->toggleRecipientLabel("green", "u2", "Ann");
    if (push) ai->toggleChannel("green", "u2", "push");
    if (email) ai->toggleChannel("green", "u2", "email");
  }
  // On, with a frame of the webcam at hand.
  void switchOn() {
    loop->setOn(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loop->timerRunning(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed->renderer()->framesRendered() > 0; }, 10000));
    ASSERT_TRUE(runTask(loop->runPass()));  // the loop starts watching the renderer
    QTest::qWait(150);
    recognitions = 0;
  }
  int alerts() const {
    return int(backend.requestsTo("/notification/push").size() + backend.requestsTo("/notification/email").size());
  }
  // One pass of its own, after any pass a tick started.
  void pass() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loop->isRecognizing(); }, 10000));
    const int before = loop->passesRun();
    ASSERT_TRUE(runTask(loop->runPass(), Millis(10000)));
    ASSERT_EQ(loop->passesRun(), before + 1);
  }

  TestCaptureProvider provider;
  std::unique_ptr<LocalCameraFeed> feed;
  CameraItem desk = [] {
    CameraItem c = CameraItem::local("green", "Desk cam", 0, "Desk");
    c.id = "l-green";
    return c;
  }();
  std::unique_ptr<CameraAiConfigState> ai;
  std::unique_ptr<FaceRecognitionLoop> loop;
  QMap<QString, QList<FaceDetectionResult>> drawn;
  QList<FaceDetectionResult> script;
  QStringList askedLabels;
  QByteArray lastJpeg;
  Millis slowBy{0};
  int recognitions = 0;
  int reloads = 0;
  bool reloadFails = false;
};

}  // namespace

TEST_F(FaceLoopWorld, WhatIsDrawnAndWhoIsAlerted) {
  struct Case {
    const char* what;
    QList<FaceDetectionResult> faces;
    bool backgroundAi;
    bool anyChannel;
    int alerts;
    QStringList drawnLabels;
  };
  const Case cases[] = {
      {"exactly the threshold", {seen("Ann", 0.5, true)}, true, true, 1, {"Ann"}},
      {"just below it", {seen("Ann", 0.49, true)}, true, true, 0, {"Ann"}},
      {"two faces one recipient watches", {seen("Ann", 0.9, true), seen("Ann", 0.8, true)}, true, true, 1, {"Ann", "Ann"}},
      {"every channel off", {seen("Ann", 0.9, true)}, true, false, 0, {"Ann"}},
      {"Background AI off", {seen("Ann", 0.9, true)}, false, true, 0, {"Ann"}},
      {"an unwatched label and an unknown face",
       {seen("Cy", 0.9, true), seen(std::nullopt, 0.9, false), seen("Ann", 0.9, false)}, true, true, 0,
       {"Unknown", "Unknown"}},
  };
  for (const Case& k : cases) {
    makeLoop();
    watchAnn(k.anyChannel);
    if (!k.backgroundAi) ai->setBackgroundAiEnabled(false);
    script = k.faces;
    backend.clearLog();
    switchOn();
    pass();
    EXPECT_EQ(recognitions, 1) << k.what;
    EXPECT_EQ(askedLabels, QStringList{"Ann"}) << k.what;
    EXPECT_TRUE(lastJpeg.startsWith("\xFF\xD8")) << k.what;
    QStringList labels;
    for (const FaceDetectionResult& f : drawn.value("green")) labels << f.label.value_or("");
    EXPECT_EQ(labels, k.drawnLabels) << k.what;
    EXPECT_EQ(alerts(), k.alerts) << k.what;
  }
}

TEST_F(FaceLoopWorld, AnAlertCarriesTheCameraAndTheFaceAndRespectsTheCooldown) {
  watchAnn(true, true);
  script = {seen("Ann", 0.876, true)};
  switchOn();
  for (int i = 0; i < 5; ++i) {
    pass();
    clock.advance(Millis(59000));
  }
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 1) << "five sightings within the cooldown";
  EXPECT_EQ(backend.requestsTo("/notification/email").size(), 1);
  const QJsonObject body = backend.requestsTo("/notification/push").first().json();
  EXPECT_EQ(body.value("message").toString(), "Ann was detected on " + desk.name + " (88%)")
      << "the camera's name";
  clock.advance(Millis(6000));
  pass();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "five minutes after the alert";
}

TEST_F(FaceLoopWorld, AFailedDeliveryTakesNoCooldown) {
  watchAnn();
  script = {seen("Ann", 0.9, true)};
  backend.enqueue("POST", "/notification/push", FakeReply::raw(500));
  switchOn();
  pass();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 1);
  pass();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "tried again at the next pass";
  pass();
  EXPECT_EQ(backend.requestsTo("/notification/push").size(), 2) << "delivered: now the cooldown holds";

  // A recipient whose channels were all off is alerted as soon as one is on.
  makeLoop();
  watchAnn(false);
  backend.clearLog();
  switchOn();
  pass();
  EXPECT_EQ(alerts(), 0);
  ai->toggleChannel("green", "u2", "email");
  pass();
  EXPECT_EQ(alerts(), 1);
}

TEST_F(FaceLoopWorld, ACameraWithoutLabelsIsNotRecognised) {
  ai->toggleRecipient("green", "u2", "Bob");
  script = {seen("Ann", 0.9, true)};
  switchOn();
  drawn.insert("green", {seen("Old", 0.9, true)});
  pass();
  EXPECT_EQ(recognitions, 0);
  ASSERT_TRUE(drawn.contains("green"));
  EXPECT_TRUE(drawn.value("green").isEmpty()) << "its faces are emptied at every pass";
}

TEST_F(FaceLoopWorld, ACapitalisedDeviceIdFindsTheLabelsSavedForIt) {
  desk.localDeviceId = "Green";
  makeLoop();
  backend.on("PUT", "/api/cameras/*", okReply());
  ai->toggleLabel(CameraAiConfigState::cameraKey(desk), "Ann");
  ASSERT_TRUE(runTask(ai->save()));
  makeLoop();
  ASSERT_TRUE(runTask(ai->loadConfig()));
  script = {seen("Ann", 0.9, true)};
  // The renderer answers the device id as the platform gives it.
  FaceRecognitionLoop::Sources sources;
  sources.localCameras = [this] { return QList<CameraItem>{desk}; };
  sources.renderer = [this](const QString& id) -> VideoRenderer* { return id == "Green" ? feed->renderer() : nullptr; };
  sources.publish = [this](const QString& id, const QList<FaceDetectionResult>& faces) { drawn[id] = faces; };
  loop = std::make_unique<FaceRecognitionLoop>(*ai, std::move(sources));
  loop->setRecognizer([this](QByteArray, QStringList labels) -> QCoro::Task<QList<FaceDetectionResult>> {
    ++recognitions;
    askedLabels = labels;
    QList<FaceDetectionResult> answer = script;
    co_return answer;
  });
  loop->setReload([]() -> QCoro::Task<bool> { co_return true; });
  switchOn();
  pass();
  EXPECT_EQ(askedLabels, QStringList{"Ann"});
  EXPECT_EQ(drawn.value("Green").size(), 1);
}

TEST_F(FaceLoopWorld, APassSlowerThanTheTickDropsTicks) {
  watchAnn();
  script = {seen("Ann", 0.9, true)};
  switchOn();
  const int before = loop->passesRun();
  slowBy = Millis(1300);
  // A pass makes its picture off the UI thread before it asks the recognizer;
  // time moves on only once a started pass is waiting there, so the pass ends
  // when the script says however slow the machine.
  const auto step = [&] {
    clock.advance(Millis(250));
    QTest::qWait(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognitions >= loop->passesRun() - before; }, 5000));
  };
  for (int i = 0; i < 6; ++i) step();
  EXPECT_TRUE(loop->isRecognizing());
  EXPECT_EQ(loop->passesRun(), before + 1);
  EXPECT_GE(loop->ticksDropped(), 2);
  for (int i = 0; i < 4; ++i) step();
  EXPECT_GE(loop->passesRun(), before + 2) << "the next tick after the pass runs again";
}

TEST_F(FaceLoopWorld, TheButtonAndTheSwitchHandTheWorkOver) {
  auto& detector = BackgroundFaceDetectionService::instance();
  using Mode = FaceRecognitionLoop::Mode;
  watchAnn();
  detector.setNotificationsEnabled(false);
  struct Step {
    const char* what;
    std::function<void()> act;
    Mode mode;
    bool alertsFlag;
    bool timerRuns;
  };
  const Step steps[] = {
      {"the start", [] {}, Mode::off, false, false},
      {"button on", [&] { loop->setOn(true); }, Mode::watching, false, true},
      {"Background AI on", [&] { loop->applyBackgroundDetectionEnabled(true); }, Mode::handedOver, true, false},
      {"Background AI off", [&] { loop->applyBackgroundDetectionEnabled(false); }, Mode::watching, false, true},
      {"button off", [&] { loop->setOn(false); }, Mode::off, false, false},
      {"Background AI on while off", [&] { loop->applyBackgroundDetectionEnabled(true); }, Mode::off, true, false},
      {"button on again: the detector stops", [&] { loop->setOn(true); }, Mode::watching, false, true},
  };
  for (const Step& s : steps) {
    s.act();
    QTest::qWait(50);
    EXPECT_EQ(loop->mode(), s.mode) << s.what;
    EXPECT_EQ(detector.notificationsEnabled(), s.alertsFlag) << s.what;
    EXPECT_TRUE(QTest::qWaitFor([&] { return loop->timerRunning() == s.timerRuns; }, 3000)) << s.what;
    if (s.mode == Mode::watching) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !detector.isRunning(); }, 3000)) << s.what;
    }
  }
}

TEST_F(FaceLoopWorld, FacePicturesAreSyncedOncePerStart) {
  // No labels: nothing synced, nothing reloaded.
  loop->setOn(true);
  QTest::qWait(100);
  EXPECT_FALSE(loop->picturesSynced());
  EXPECT_EQ(reloads, 0);
  EXPECT_TRUE(backend.requestsTo("/pictures/byLabelAndType").isEmpty());
  loop->setOn(false);

  // Labels without pictures on this computer: fetched and the recogniser reloaded.
  watchAnn();
  loop->setOn(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loop->picturesSynced(); }, 5000));
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(backend.requestsTo("/pictures/byLabelAndType").isEmpty());
  loop->setOn(false);
  EXPECT_FALSE(loop->picturesSynced());

  // A failing reload leaves the flag clear; the loop runs anyway and the next start retries.
  reloadFails = true;
  loop->setOn(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reloads == 2; }, 5000));
  QTest::qWait(50);
  EXPECT_FALSE(loop->picturesSynced());
  EXPECT_TRUE(QTest::qWaitFor([&] { return loop->timerRunning(); }, 3000));
  loop->setOn(false);
  reloadFails = false;
  loop->setOn(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loop->picturesSynced(); }, 5000));
  EXPECT_EQ(reloads, 3);
}
