// Running a detector now from its detail page on a scripted runner: the
// failure table, the sources handed to the runner, the labels it gets, its
// output as it arrives, cancel, and a page closed mid-run.

#include "detector_world.h"

#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

#include <QLoggingCategory>

namespace {

class DetectorRunTest : public DetectorWorld {
protected:
  void SetUp() override {
    DetectorWorld::SetUp();
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply({{"items", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}},
                                             QJsonObject{{"label", "Bob"}, {"type", "face"}}}}}));
  }
  void cameras(const QJsonArray& list) { backend.on("GET", "/cameras", listReply(list)); }
  // The camera's record as its owner (`owner`, the signed-in "u1" unless
  // given) stored it.
  static QJsonObject detailJson(const QString& cameraId, const QString& url, const QJsonArray& labels,
                                const QString& modelId = "m1", const QString& owner = "u1") {
    QJsonObject d{{"id", "d-" + cameraId},
                  {"camera", QJsonObject{{"id", cameraId}, {"name", cameraId}, {"streamUrl", url}, {"userId", owner}}},
                  {"labels", labels}};
    if (!modelId.isEmpty()) d.insert("model", QJsonObject{{"id", modelId}, {"modelName", "Faces"}});
    return d;
  }
  static QJsonObject detailLabel(const QString& label, const QString& type, const QString& labelId = {}) {
    return QJsonObject{{"label", label}, {"type", type}, {"labelId", labelId}};
  }
  void run() { ASSERT_TRUE(runTask(detail->runDetectorNow(), Millis(10000))); }
  DetectorRunRequest lastRequest() { return runLog->requests.isEmpty() ? DetectorRunRequest{} : runLog->requests.last(); }
  void recordRequests() {
    // The world's factory, recording what the runner was made with.
    AiModelDetailPorts ports = detailPorts({{"cam-a", "Desk cam"}});
    auto inner = ports.makeRunner;
    ports.makeRunner = [this, inner](DetectorRunRequest r) {
      runLog->requests.append(r);
      return inner(std::move(r));
    };
    detail = std::make_unique<AiModelDetailState>(model(), unavailable, ports);
    detail->start();
    settle();
  }
  void tick(const QStringList& ids, const QList<LabelType>& labels = {{"Anna", "face"}}) {
    for (const QString& id : ids) detail->setCameraTicked(id, true);
    for (const LabelType& l : labels) detail->toggleLabel(l);
  }
};

}  // namespace

TEST_F(DetectorRunTest, FailuresShowTheirLineAndTheFailureSnack) {
  cameras({camera("c1", "Porch"), camera("c2", "Yard"), webcam("l1", "Desk", "cam-a", "Desk cam")});
  details.insert("c1", {detailJson("c1", "rtsp://x/1", {detailLabel("Anna", "face")})});
  details.insert("c2", {detailJson("c2", "rtsp://x/2", {}, "")});  // no model: never matches
  struct Case {
    const char* what;
    QStringList cameras;
    std::function<void()> arrange;
    QString line;
  };
  const Case cases[] = {
      {"a server camera without this model", {"c2"}, [] {}, texts().text(tx::camerasRunModelNotAssigned, "Faces", "Yard")},
      {"details fail", {"c1"}, [this] { failingDetails = true; }, QString()},
      {"the runner fails", {"c1"}, [this] { script.failure = "Runner \"r\" exited with code 3"; },
       "Runner \"r\" exited with code 3"},
      {"no user", {"c1"}, [this] { signIn(""); }, texts().text(tx::camerasMissingUserInfo)},
  };
  for (const Case& c : cases) {
    signIn("u1");
    failingDetails = false;
    script = {};
    recordRequests();
    tick(c.cameras);
    c.arrange();
    run();
    ASSERT_TRUE(detail->detectorError()) << c.what;
    if (!c.line.isEmpty()) {
      EXPECT_EQ(*detail->detectorError(), c.line) << c.what;
    }
    EXPECT_EQ(detail->detectorOutput(), texts().text(tx::camerasErrorDetail, *detail->detectorError())) << c.what;
    EXPECT_TRUE(detail->showDetectorOutput()) << c.what;
    EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasDetectorRunFailed)) << c.what;
    EXPECT_FALSE(detail->detectorRunning()) << c.what;
    EXPECT_EQ(detail->selectedCameraIds().size(), c.cameras.size()) << "the form stays";
  }

  // Nothing ticked: no run starts.
  signIn("u1");
  recordRequests();
  run();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSelectCameraToRun));
  tick({"c1"}, {});
  run();
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasSelectLabelToRunDetector));
  EXPECT_FALSE(detail->showDetectorOutput());

  // Output came first: a line break before the failure line.
  script = ScriptedRun{{"one ", "two"}, QString("boom"), false};
  tick({}, {{"Anna", "face"}});
  run();
  EXPECT_EQ(detail->detectorOutput(), "one two\n" + texts().text(tx::camerasErrorDetail, "boom"));
}

TEST_F(DetectorRunTest, SourcesAndLabelsHandedToTheRunner) {
  QJsonObject desk = webcam("l1", "Desk", "cam-a", "Desk cam");
  desk.insert("localIndex", 2);
  QJsonObject bare = webcam("l2", "Bare", "", "");
  cameras({camera("c1", "Porch"), camera("c2", "Yard"), camera("c3", "Gate"), desk});
  backend.on("GET", "/cameras/*", okReply({{"url", "rtsp://token@x/3"}}));
  details.insert("c1", {detailJson("c1", " rtsp://same ", {detailLabel("Anna", "face")})});
  details.insert("c2", {detailJson("c2", "rtsp://same", {detailLabel("", "", "face::Bob")})});
  details.insert("c3", {detailJson("c3", "", {detailLabel("Carl", "face")})});
  details.insert(LocalCameras::hashCameraId("l1"), {detailJson("l1", "", {})});
  recordRequests();
  tick({"c1", "c2", "c3", "l1"}, {{"Anna", "face"}});
  run();
  ASSERT_FALSE(runLog->requests.isEmpty()) << detail->detectorOutput().toStdString();
  EXPECT_EQ(lastRequest().sources, (QStringList{"rtsp://same", "rtsp://same", "rtsp://token@x/3", "cam-a", "2"}))
      << "a URL given twice stays twice; the webcam gives its device id, then its index";
  EXPECT_EQ(lastRequest().labels, QStringList{"face::Anna"}) << "the ticked keys the assignments list";

  // Ticked keys that none lists: the ticked ones.
  detail->toggleLabel({"Anna", "face"});
  detail->toggleLabel({"Zed", "face"});
  run();
  EXPECT_EQ(lastRequest().labels, QStringList{"face::Zed"});

  // The table of one camera's source.
  struct Case {
    const char* what;
    std::optional<QString> url;
    QJsonObject camera;
    QString source;
  };
  QJsonObject indexOnly = webcam("l3", "I", "", "");
  indexOnly.insert("localIndex", 4);
  const Case cases[] = {
      {"the details' URL, trimmed", QString(" rtsp://d "), desk, "rtsp://d"},
      {"a webcam's device id", std::nullopt, desk, "cam-a"},
      {"a webcam's label", std::nullopt, webcam("l", "L", "", " Desk cam "), "Desk cam"},
      {"a webcam with nothing", std::nullopt, bare, "0"},
      {"a server camera's stream URL", QString(""), camera("c3", "Gate"), "rtsp://token@x/3"},
  };
  for (const Case& c : cases) {
    std::optional<CameraAiModelAssignmentDetailsDto> d;
    if (c.url) d = CameraAiModelAssignmentDetailsDto::fromMap(detailJson("x", *c.url, {}));
    std::optional<CameraItem> cam = CameraItem::fromMap(c.camera);
    QString uid = "u1";
    EXPECT_EQ(taskResult(AiModelDetailState::resolveCameraSource(d, cam, uid)), c.source) << c.what;
  }
  // Someone else's camera (shared with this user), or one whose record names
  // no owner: the record's address, one on the owner's network, is not
  // connected to; the backend's address for this user is.
  for (const QString& owner : {QStringLiteral("owner-9"), QString()}) {
    const auto d = CameraAiModelAssignmentDetailsDto::fromMap(detailJson("c3", "rtsp://192.168.1.40/live", {}, "m1", owner));
    std::optional<CameraItem> cam = CameraItem::fromMap(camera("c3", "Gate"));
    QString uid = "u1";
    EXPECT_EQ(taskResult(AiModelDetailState::resolveCameraSource(d, cam, uid)), "rtsp://token@x/3") << owner.toStdString();
  }
  const QList<CameraItem> locals = {CameraItem::fromMap(indexOnly), CameraItem::fromMap(desk),
                                    CameraItem::fromMap(webcam("l4", "D", "cam-a", "")),
                                    CameraItem::fromMap(webcam("l5", "E", "", "Lab")), CameraItem::fromMap(bare),
                                    CameraItem::fromMap(camera("c9", "Net"))};
  EXPECT_EQ(AiModelDetailState::localCameraSources(locals), (QStringList{"4", "2", "cam-a", "Lab"}));
}

TEST_F(DetectorRunTest, AWebcamWithoutAssignmentRunsOnItsLocalSource) {
  cameras({webcam("l1", "Desk", "cam-a", "Desk cam")});
  recordRequests();
  tick({"l1"});
  run();
  EXPECT_EQ(lastRequest().sources, QStringList{"cam-a"});
  EXPECT_EQ(lastRequest().labels, QStringList{"face::Anna"});
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasDetectorRunCompleted));
}

TEST_F(DetectorRunTest, OutputCancelAndAClosedPage) {
  cameras({webcam("l1", "Desk", "cam-a", "Desk cam")});
  recordRequests();
  tick({"l1"});
  QStringList appended;
  QObject::connect(detail.get(), &AiModelDetailState::outputAppended, [&](const QString& c) { appended << c; });
  script = ScriptedRun{{"a", "b\n", "c"}, std::nullopt, true};
  bool done = false;
  QCoro::connect(detail->runDetectorNow(), detail.get(), [&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return detail->detectorOutput() == "ab\nc"; }, 5000));
  EXPECT_EQ(appended, (QStringList{"a", "b\n", "c"})) << "each chunk as received";
  EXPECT_TRUE(detail->detectorRunning());
  detail->cancelRun();
  EXPECT_EQ(detail->detectorStatus(), texts().text(tx::camerasCancellationRequested));
  EXPECT_TRUE(detail->cancelRequested());
  detail->cancelRun();
  EXPECT_EQ(runLog->cancels, 1) << "cancel is pressed once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasDetectorRunCompleted));
  EXPECT_FALSE(detail->detectorRunning());
  EXPECT_FALSE(detail->cancelRequested());
  EXPECT_FALSE(detail->detectorError());

  // The page goes during a run: the runner is cancelled, the snack still shows.
  runLog = std::make_shared<ScriptedRunLog>();
  recordRequests();
  tick({"l1"});
  snacks.shown.clear();
  QObject holder;
  QCoro::connect(detail->runDetectorNow(), &holder, [] {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !runLog->requests.isEmpty(); }, 5000));
  detail.reset();
  EXPECT_EQ(runLog->cancels, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runLog->finished; }, 5000));
  QTest::qWait(20);
  EXPECT_EQ(snacks.lastText(), texts().text(tx::camerasDetectorRunCompleted));
}

namespace {

QStringList& detectorRunCapturedLog() {
  static QStringList lines;
  return lines;
}

void detectorRunCapture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  detectorRunCapturedLog() << QString::fromLatin1(context.category ? context.category : "") + u' ' + message;
}

}  // namespace

TEST_F(DetectorRunTest, NoSourceReachesTheLogOrWhatThePageWrites) {
  cameras({camera("c1", "Porch"), camera("c2", "Yard")});
  backend.on("GET", "/cameras/*", okReply({{"url", "rtsp://viewer:tok-secret-2@x/2"}}));
  details.insert("c1", {detailJson("c1", "rtsp://viewer:tok-secret-1@x/1", {detailLabel("Anna", "face")})});
  details.insert("c2", {detailJson("c2", "", {})});
  recordRequests();
  tick({"c1", "c2"});
  script = ScriptedRun{{"out\n"}, QString("boom"), false};
  detectorRunCapturedLog().clear();
  QtMessageHandler previous = qInstallMessageHandler(detectorRunCapture);
  qputenv("QT_LOGGING_RULES", "*.debug=true");
  run();
  qInstallMessageHandler(previous);
  qunsetenv("QT_LOGGING_RULES");
  ASSERT_EQ(lastRequest().sources.size(), 2) << "both reached the runner";
  const QString written = detectorRunCapturedLog().join(u'\n') + detail->detectorOutput() +
                          detail->detectorError().value_or(QString()) + detail->detectorStatus().value_or(QString()) +
                          snacks.texts().join(u'\n');
  for (const char* secret : {"tok-secret-1", "tok-secret-2"}) EXPECT_FALSE(written.contains(QLatin1String(secret))) << secret;
}
