// Detector runners: the pure steps as tables, and whole runs against the
// TLS fake backend with runner scripts it serves with their digests, run by
// Python for real. Each script appends its name and arguments to a record
// when it starts, so a script that never started leaves no line.

#include "runner_support.h"

#include "support/peer_addresses.h"
#include "support/test_world.h"

#include "core/services/cameras/ai_model_dto.h"
#include "core/services/cameras/detector_runner_args.h"
#include "core/services/cameras/local_ai_model_runner.h"
#include "core/runtime/async.h"
#include "demo_camera_ai.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr Millis kRunLimit{60000};

QString sha(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString base64Url(const QByteArray& text) {
  return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A runner script: declares `options`, records its start, prints a CRLF and
// a LF line, waits while the file `waitFor` is absent (when given), and
// exits with `code`.
QByteArray script(const QString& name, const QStringList& options, int code = 0, bool waitForever = false) {
  QByteArray s = "import argparse, json, os, sys, time\n"
                 "p = argparse.ArgumentParser()\n";
  for (const QString& o : options) s += "p.add_argument(\"" + o.toUtf8() + "\")\n";
  s += "p.parse_known_args()\n"
       "with open(os.path.join(os.environ['FAKE_DETECTOR_MARKERS'], 'started.txt'), 'a') as f:\n"
       "    f.write(json.dumps(['" + name.toUtf8() + "'] + sys.argv[1:]) + '\\n')\n"
       "sys.stdout.write('" + name.toUtf8() + " says hi\\r\\n')\n"
       "sys.stdout.flush()\n"
       "sys.stderr.write('" + name.toUtf8() + " warns\\n')\n"
       "sys.stderr.flush()\n";
  if (waitForever) s += "while True:\n    time.sleep(0.05)\n";
  s += "sys.exit(" + QByteArray::number(code) + ")\n";
  return s;
}

struct Outcome {
  bool finished = false;
  QString error;
  QStringList statuses;
  QString output;
};

}  // namespace

TEST(DetectorRunnerArgsTest, NamesFromTheBackendAreMadeSafe) {
  struct Case {
    QString in;
    QString safe;
    std::optional<QString> file;
  };
  const QList<Case> cases = {
      {"Front Door v1.2", "Front_Door_v1.2", "Front_Door_v1.2"},
      {"../../.bashrc", ".._.._.bashrc", ".._.._.bashrc"},
      {"..", "..", std::nullopt},
      {".", ".", std::nullopt},
      {"a/b", "a_b", "a_b"},
      {"C:\\x", "C__x", "C__x"},
      {"", "model", "model"},
      {"caméra", "cam_ra", "cam_ra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(DetectorRunnerArgs::safeName(c.in), c.safe);
    EXPECT_EQ(DetectorRunnerArgs::safeFileName(c.in), c.file);
  }
}

TEST(DetectorRunnerArgsTest, FileNamesFromAddresses) {
  struct Case {
    QString url;
    QString name;
  };
  const QList<Case> cases = {
      {"https://h.test/models/weights.onnx", "weights.onnx"},
      {"https://h.test/models/", "fallback.bin"},
      {"https://h.test/blob/" + base64Url("store|models/best.pt"), "best.pt"},
      {"https://h.test/blob/" + base64Url("x|../../y"), "y"},
      {"https://h.test/blob/" + base64Url("x|trailing/"), base64Url("x|trailing/")},
      {"https://h.test/blob/" + base64Url("plain words"), base64Url("plain words")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_EQ(DetectorRunnerArgs::fileNameFromUrl(c.url, "fallback.bin"), c.name);
  }
}

TEST(DetectorRunnerArgsTest, LabelKeysAndPlatformsByWholeWords) {
  EXPECT_EQ(DetectorRunnerArgs::labelInfoFromKey("object::car::red"), (std::pair<QString, QString>{"object", "car::red"}));
  EXPECT_EQ(DetectorRunnerArgs::labelInfoFromKey("person"), (std::pair<QString, QString>{"unknown", "person"}));
  EXPECT_EQ(DetectorRunnerArgs::safeName("object_car::red"), "object_car__red");

  struct Case {
    QString os;
    bool onLinux;
    bool onWindows;
  };
  const QList<Case> cases = {
      {"linux", true, false},      {"Linux", true, false},      {" linux-x64 ", true, false},
      {"linux64", true, false},    {"darwin", false, false},    {"macos", false, false},
      {"Windows", false, true},    {"win64", false, true},      {"windows-x64", false, true},
      {"win", false, true},        {"linuxish", false, false},  {"notwindows", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os.toStdString());
    EXPECT_EQ(DetectorRunnerArgs::osMatches(c.os, "linux"), c.onLinux);
    EXPECT_EQ(DetectorRunnerArgs::osMatches(c.os, "windows"), c.onWindows);
  }
}

TEST(DetectorRunnerArgsTest, CommandLinesFromSamplesAndDeclaredOptions) {
  const QStringList sources{"rtsp://cam-a/live", "rtsp://cam-b/live"};
  struct Case {
    const char* label;
    QString script;
    std::optional<QString> sample;
    QStringList sources;
    QStringList args;
  };
  const QList<Case> cases = {
      {"placeholders, quotes and a camera option in the sample",
       "p.add_argument('--source')\n",
       "--source {camera2} --weights \"{MODEL_PATH}\" {camera7} {labels} '{{pictures}}' \"a \\\"b\\\"\"",
       sources,
       {"--source", "rtsp://cam-b/live", "--weights", "/m/model.onnx", "rtsp://cam-a/live", "{labels}", "/m/pictures",
        "a \\\"b\\\"", "--camera", "rtsp://cam-a/live", "--camera", "rtsp://cam-b/live"}},
      {"declared model, pictures and camera options; the sample holds the camera option",
       "parser.add_argument(\"--model\", required=True)\nparser.add_argument('--pictures-dir')\n"
       "parser.add_argument(\"--camera-url\", '--cam', help='x')\nparser.add_argument(\"--model\")\n",
       "--camera-url {camera}",
       sources,
       {"--camera-url", "rtsp://cam-a/live", "--model", "/m/model.onnx", "--pictures-dir", "/m/pictures"}},
      {"no options declared, no sample", "print('hello --model')\n", std::nullopt, sources,
       {"--camera", "rtsp://cam-a/live", "--camera", "rtsp://cam-b/live"}},
      {"camera placeholders without sources stay", "", "{camera} {camera2}", {}, {"{camera}", "{camera2}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunnerArgumentProfile profile = DetectorRunnerArgs::profileOf(DetectorRunnerArgs::declaredOptions(c.script));
    EXPECT_EQ(DetectorRunnerArgs::buildArgs(c.sample, profile, "/m/model.onnx", "/m/pictures", c.sources), c.args);
  }
  EXPECT_EQ(DetectorRunnerArgs::shownArgs({"--camera", "rtsp://admin:s3cret@cam/live"}),
            "--camera rtsp://«redacted»@cam/live");
}

class DetectorRunnerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(markers.isValid());
    env.set("HOME", home.path());
    env.unset("HALVIX_PYTHON_PATH");
    env.set("FAKE_DETECTOR_MARKERS", markers.path());
    signIn("u1");
  }

  QString serve(const QString& path, const QByteArray& bytes) {
    backend.on("GET", path, FakeReply::raw(200, bytes, "application/octet-stream"));
    return backend.url(path).toString();
  }
  QJsonObject runner(const QString& name, int order, const QString& path, const QByteArray& bytes) {
    return QJsonObject{{"order", order},        {"runnerName", name},   {"runnerFileUrl", serve(path, bytes)},
                       {"sha256", sha(bytes)}, {"fileSizeBytes", bytes.size()}};
  }
  AiModelDto model(const QJsonArray& linuxRunners, const QJsonObject& extra = {}) {
    QJsonObject m{{"id", "m-7"},
                  {"modelName", "Gate watch"},
                  {"modelBaseUrl", serve("/m/weights.onnx", modelBytes)},
                  {"fileSizeBytes", modelBytes.size()},
                  {"detectorRunners", QJsonArray{QJsonObject{{"os", "linux"}, {"runners", linuxRunners}},
                                                 QJsonObject{{"Os", "darwin"}, {"Runners", QJsonArray{runner("mac", 0, "/r/mac.py", script("mac", {}))}}},
                                                 QJsonObject{{"os", "windows"}, {"runners", QJsonArray{runner("win", 0, "/r/win.py", script("win", {}))}}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return AiModelDto::fromMap(m);
  }
  Outcome run(const AiModelDto& dto, const QStringList& labels = {},
              LocalAiModelRunner::PicturesSource pictures = {}, std::function<void(LocalAiModelRunner&)> during = {}) {
    auto out = std::make_shared<Outcome>();
    LocalAiModelRunner runner(
        sources, dto, [out](const QString& piece) { out->output += piece; },
        [out](const QString& status) { out->statuses << status; }, labels, std::move(pictures));
    auto done = std::make_shared<bool>(false);
    fireAndForget(collect(runner, out, done), QStringLiteral("test.detector"));
    if (during) during(runner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, static_cast<int>(kRunLimit.count())));
    out->finished = *done;
    return *out;
  }
  static QCoro::Task<> collect(LocalAiModelRunner& runner, std::shared_ptr<Outcome> out, std::shared_ptr<bool> done) {
    try {
      co_await runner.runDetectorRunners();
    } catch (const DetectorRunError& e) {
      out->error = e.message();
    }
    *done = true;
  }
  // Each started script: its name, then its arguments.
  QList<QStringList> started() const {
    QList<QStringList> out;
    QFile f(markers.filePath("started.txt"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.trimmed().isEmpty()) continue;
      QStringList args;
      for (const QJsonValue& v : QJsonDocument::fromJson(line).array()) args << v.toString();
      out << args;
    }
    return out;
  }
  void forgetStarts() { QFile::remove(markers.filePath("started.txt")); }
  QString folderOf(const AiModelDto& dto) const {
    return LocalAiModelRunner(sources, dto, {}, {}, {}).modelFolder();
  }
  // Every file under the home folder.
  QStringList filesInHome() const {
    QStringList out;
    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      out << it.next();
    return out;
  }

  const QByteArray modelBytes = QByteArray("ONNX") + QByteArray(60, 'w');
  const QStringList sources{"rtsp://cam-a/live", "/dev/video0"};
  ScopedEnv env;
  QTemporaryDir home;
  QTemporaryDir markers;
};

TEST_F(DetectorRunnerTest, ARunLaysOutTheModelAndRunsThisPlatformsScriptsInOrder) {
  const QByteArray first = script("first", {"--model", "--pictures-dir", "--camera-url"});
  const QByteArray second = script("second", {});
  QJsonObject firstEntry = runner("first", 2, "/r/first.py", first);
  firstEntry.insert("runnerParametersSample", "--camera-url {camera2} --weights \"{MODEL_PATH}\" {labels}");
  const QJsonArray runners{runner("second", 5, "/r/second.py", second), firstEntry,
                           runner("requirements", 1, "/r/requirements.txt", "opencv-python\nnumpy\n"),
                           runner("upper", 0, "/r/detect.PY", script("upper", {}))};
  const AiModelDto dto = model(runners);
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "front door pixels";
  const QByteArray carPicture = QByteArray("JPEGDATA") + QByteArray(40, 'c');
  serve("/pics/car-1.jpeg", carPicture);
  const QString carUrl = backend.url("/pics/car-1.jpeg").toString();
  auto pictures = [png, carUrl](QString userId, QString label, QString type) -> QCoro::Task<QList<DetectorPicture>> {
    QList<DetectorPicture> out;
    EXPECT_EQ(userId, "u1");
    if (label == "car::red" && type == "object") {
      DetectorPicture car;
      car.id = "p1";
      car.label = label;
      car.type = type;
      car.url = carUrl;
      car.shape = "polygon";
      car.colorHex = "#ff0000";
      car.opacity = 0.5;
      car.imageWidth = 640;
      car.imageHeight = 480;
      car.points = {QPointF(1, 2), QPointF(3.5, 4)};
      out << car;
    } else if (label == "front door" && type == "unknown") {
      DetectorPicture drawn;
      drawn.label = label;
      drawn.type = type;
      drawn.base64 = QString::fromLatin1(png.toBase64());
      DetectorPicture bare = drawn;
      bare.base64.reset();
      out << drawn << bare << bare;
    }
    co_return out;
  };
  const Outcome out = run(dto, {"object::car::red", "front door", "::nothing"}, pictures);
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(out.error, "");

  const QString folder = folderOf(dto);
  EXPECT_EQ(folder, QDir(home.path()).filePath("halvix/Gate_watch_latest_m-7"));
  const QString modelFile = folder + "/model/weights.onnx";
  const QString picturesDir = folder + "/pictures";
  const QList<QStringList> starts = started();
  ASSERT_EQ(starts.size(), 2);
  EXPECT_EQ(starts[0], (QStringList{"first", "--camera-url", "/dev/video0", "--weights", modelFile, "{labels}",
                                    "--model", modelFile, "--pictures-dir", picturesDir}));
  EXPECT_EQ(starts[1], (QStringList{"second", "--camera", "rtsp://cam-a/live", "--camera", "/dev/video0"}));
  EXPECT_TRUE(QFile::exists(folder + "/runners/requirements.txt"));
  EXPECT_TRUE(QFile::exists(folder + "/runners/detect.PY"));
  EXPECT_TRUE(backend.requestsTo("/r/mac.py").isEmpty()) << "darwin is never taken";
  EXPECT_TRUE(backend.requestsTo("/r/win.py").isEmpty());

  const int firstRun = int(out.statuses.indexOf("Running first"));
  EXPECT_EQ(out.statuses.first(), "Preparing folders");
  EXPECT_GE(firstRun, 1);
  EXPECT_EQ(out.statuses.value(firstRun - 1).left(14), "Using Python: ");
  EXPECT_EQ(out.statuses.value(firstRun + 1), "Running second");
  EXPECT_TRUE(out.output.contains("first says hi\r\n")) << out.output.toStdString();
  EXPECT_TRUE(out.output.contains("second warns\n"));

  QFile car(picturesDir + "/object_car__red/p1.jpeg");
  ASSERT_TRUE(car.open(QIODevice::ReadOnly));
  EXPECT_EQ(car.readAll(), carPicture);
  QFile carMeta(picturesDir + "/object_car__red/metadata.json");
  ASSERT_TRUE(carMeta.open(QIODevice::ReadOnly));
  EXPECT_EQ(carMeta.readAll(),
            "{\"label\":\"car::red\",\"type\":\"object\",\"items\":[{\"id\":\"p1\",\"label\":\"car::red\","
            "\"type\":\"object\",\"file\":\"" + (picturesDir + "/object_car__red/p1.jpeg").toUtf8() +
                "\",\"shape\":\"polygon\",\"colorHex\":\"#ff0000\",\"opacity\":0.5,\"imageWidth\":640.0,"
                "\"imageHeight\":480.0,\"points\":[{\"x\":1.0,\"y\":2.0},{\"x\":3.5,\"y\":4.0}]}]}");

  const QString door = picturesDir + "/unknown_front_door";
  QFile drawn(door + "/front_door_1.png");
  ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
  EXPECT_EQ(drawn.readAll(), png);
  EXPECT_FALSE(QFile::exists(door + "/front_door_3.jpg")) << "a picture with nothing to write writes nothing";
  QFile doorMeta(door + "/metadata.json");
  ASSERT_TRUE(doorMeta.open(QIODevice::ReadOnly));
  const QJsonArray items = QJsonDocument::fromJson(doorMeta.readAll()).object().value("items").toArray();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[2].toObject().value("file").toString(), door + "/front_door_3.jpg");
  EXPECT_TRUE(items[2].toObject().value("imageWidth").isNull());
  EXPECT_FALSE(QDir(picturesDir + "/_nothing").exists());
}

// Without a source of its own, a run asks the pictures service for each
// label's pictures and lays them out as it does any.
TEST_F(DetectorRunnerTest, WithoutASourceTheLabelsPicturesComeFromTheBackend) {
  const AiModelDto dto = model(QJsonArray{runner("only", 0, "/r/only.py", script("only", {}))});
  const QByteArray picture = QByteArray("JPEGDATA") + QByteArray(40, 'g');
  serve("/pics/gate-1.jpg", picture);
  backend.on("GET", "/pictures/byLabelAndType",
             FakeReply::json(QJsonObject{{"pictures", QJsonArray{QJsonObject{
                                              {"id", "g1"}, {"label", "gate"}, {"type", "object"},
                                              {"imageUrl", backend.url("/pics/gate-1.jpg").toString()}}}}}));
  const Outcome out = run(dto, {"object::gate"});
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(out.error, "");
  const QList<RecordedRequest> asked = backend.requestsTo("/pictures/byLabelAndType");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first().query.queryItemValue("label"), "gate");
  QFile gate(folderOf(dto) + "/pictures/object_gate/g1.jpg");
  ASSERT_TRUE(gate.open(QIODevice::ReadOnly));
  EXPECT_EQ(gate.readAll(), picture);
}

// A picture's address is the record's, whoever chose it: one that leads
// into this computer or its network never lands, however the name answers.
TEST_F(DetectorRunnerTest, PicturesComeOnlyThroughThePeerCheck) {
  PeerAddresses::Rig rig(backend);
  const AiModelDto dto = model(QJsonArray{runner("only", 0, "/r/only.py", script("only", {}))});
  const QByteArray picture = QByteArray("JPEGDATA") + QByteArray(40, 'p');
  int n = 0;
  for (const PeerAddresses::Case& c : PeerAddresses::cases(rig.lan.port())) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("shot%1").arg(++n);
    const QString at = QStringLiteral("/pics/%1.jpg").arg(id);
    rig.arrange(c, backend, at, FakeReply::raw(200, picture, "image/jpeg"));
    auto pictures = [link = rig.link(at), id](QString, QString label, QString type) -> QCoro::Task<QList<DetectorPicture>> {
      DetectorPicture p;
      p.id = id;
      p.label = label;
      p.type = type;
      p.url = link;
      co_return QList<DetectorPicture>{p};
    };
    const Outcome out = run(dto, {"object::gate"}, pictures);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, "");
    QFile landed(folderOf(dto) + "/pictures/object_gate/" + id + ".jpg");
    EXPECT_EQ(landed.open(QIODevice::ReadOnly) && landed.readAll() == picture, c.reached);
    EXPECT_EQ(rig.lookups(), 1) << "the name was looked up again, or not at all";
    EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the user's network was reached";
  }
}

// The model and runner addresses come with the model's record: both files,
// and the HEAD asked of a copy already here, go through the peer check.
TEST_F(DetectorRunnerTest, ModelAndRunnerFilesComeOnlyThroughThePeerCheck) {
  PeerAddresses::Rig rig(backend);
  const QByteArray only = script("only", {});
  int n = 0;
  for (const PeerAddresses::Case& c : PeerAddresses::cases(rig.lan.port())) {
    for (const bool isModel : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (isModel ? " / the model" : " / the runner"));
      const QString at = QStringLiteral("/peer/%1/%2").arg(++n).arg(isModel ? "weights.onnx" : "only.py");
      const QByteArray bytes = isModel ? modelBytes : only;
      rig.arrange(c, backend, at, FakeReply::raw(200, bytes, "application/octet-stream"));
      QJsonObject onlyRunner = runner("only", 0, "/r/only.py", only);
      QJsonObject extra{{"id", QStringLiteral("m-peer-%1").arg(n)}};
      if (isModel)
        extra.insert("modelBaseUrl", rig.link(at));
      else
        onlyRunner.insert("runnerFileUrl", rig.link(at));
      const Outcome out = run(model(QJsonArray{onlyRunner}, extra));
      ASSERT_TRUE(out.finished);
      EXPECT_EQ(out.error.isEmpty(), c.reached) << out.error.toStdString();
      EXPECT_EQ(rig.lookups(), 1) << "the name was looked up again, or not at all";
      EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the user's network was reached";
    }
  }

  // A copy of another length: the server's length is asked with HEAD, only
  // where the check lets it.
  const AiModelDto dto = model(QJsonArray{runner("only", 0, "/r/only.py", only)},
                               {{"id", "m-peer-head"}, {"modelBaseUrl", rig.link("/peer/head/weights.onnx")}});
  const auto keepCopy = [&] {
    QDir().mkpath(folderOf(dto) + "/model");
    QFile copy(folderOf(dto) + "/model/weights.onnx");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(5, 'x'));
  };
  rig.lan.on("HEAD", "/*", FakeReply::raw(200).withHeader("Content-Length", "5"));
  backend.on("HEAD", "/peer/head/weights.onnx", FakeReply::raw(200).withHeader("Content-Length", "5"));
  struct HeadCase {
    const char* name;
    QList<QList<QHostAddress>> lookups;
    int heads;  // reaching the public server
  };
  const HeadCase heads[] = {{"a public address", {PeerAddresses::hostAddresses({"93.184.216.34"})}, 1},
                            {"loopback", {PeerAddresses::hostAddresses({"127.0.0.1"})}, 0},
                            {"the LAN", {PeerAddresses::hostAddresses({"10.1.2.3"})}, 0}};
  for (const HeadCase& h : heads) {
    SCOPED_TRACE(h.name);
    backend.clearLog();
    keepCopy();
    rig.resolver.answers.insert(QStringLiteral("localhost"), h.lookups);
    (void)run(dto);
    int asked = 0;
    for (const RecordedRequest& r : backend.requestsTo("/peer/head/weights.onnx")) asked += r.method == "HEAD";
    EXPECT_EQ(asked, h.heads);
    EXPECT_TRUE(rig.lan.requests().isEmpty()) << "the user's network was reached";
  }
}

TEST_F(DetectorRunnerTest, FilesOfTheSameLengthAreNotFetchedAgain) {
  const QJsonArray runners{runner("only", 0, "/r/only.py", script("only", {}))};
  ASSERT_EQ(run(model(runners)).error, "");
  ASSERT_EQ(backend.requestsTo("/m/weights.onnx").size(), 1);

  struct Case {
    const char* label;
    QJsonValue fileSize;
    std::optional<qint64> headLength;
    int gets;
    int heads;
  };
  const QList<Case> cases = {
      {"same length as fileSizeBytes", modelBytes.size(), std::nullopt, 0, 0},
      {"another length, the server's length matches", modelBytes.size() + 1, modelBytes.size(), 0, 1},
      {"another length, the server's length differs", modelBytes.size() + 1, modelBytes.size() + 9, 1, 1},
      {"no length, no answer to HEAD", QJsonValue(), std::nullopt, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    backend.clearLog();
    if (c.headLength)
      backend.on("HEAD", "/m/weights.onnx", FakeReply::raw(200).withHeader("Content-Length", QByteArray::number(*c.headLength)));
    else
      backend.on("HEAD", "/m/weights.onnx", FakeReply::raw(404));
    QJsonObject extra{{"fileSizeBytes", c.fileSize}};
    const Outcome out = run(model(runners, extra));
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(backend.requestsTo("/m/weights.onnx").size(), c.gets + c.heads);
    int heads = 0;
    for (const RecordedRequest& r : backend.requestsTo("/m/weights.onnx")) heads += r.method == "HEAD";
    EXPECT_EQ(heads, c.heads);
  }
}

TEST_F(DetectorRunnerTest, AnUnverifiedRunnerNeverStarts) {
  const QByteArray good = script("guarded", {});
  struct Case {
    const char* label;
    std::function<void(QJsonObject&)> spoil;
    QString error;
  };
  const QString http = QStringLiteral("http://127.0.0.1:%1/r/guarded.py").arg(backend.port());
  const QList<Case> cases = {
      {"wrong digest", [&](QJsonObject& r) { r["sha256"] = sha("something else"); },
       "Runner \"guarded\" does not match its SHA-256 digest and is not run."},
      {"no digest", [](QJsonObject& r) { r.remove("sha256"); },
       "Runner \"guarded\" comes without a SHA-256 digest and is not run."},
      {"an http address", [&](QJsonObject& r) { r["runnerFileUrl"] = http; },
       "refusing a non-HTTPS download source: " + http},
      {"a short file", [&](QJsonObject& r) { r["fileSizeBytes"] = good.size() + 10; },
       QStringLiteral("downloaded file is too small (%1 B < %2 B) — truncated or an error page").arg(good.size()).arg(good.size() + 10)},
  };
  for (const bool cached : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (cached ? ", cached from an earlier run" : ", fresh"));
      QDir(QDir(home.path()).filePath("halvix")).removeRecursively();
      if (cached) {
        ASSERT_EQ(run(model(QJsonArray{runner("guarded", 0, "/r/guarded.py", good)})).error, "");
        ASSERT_EQ(started().size(), 1);
      }
      forgetStarts();
      QJsonObject entry = runner("guarded", 0, "/r/guarded.py", good);
      c.spoil(entry);
      const Outcome out = run(model(QJsonArray{entry}));
      EXPECT_TRUE(started().isEmpty()) << "the script started";
      // A fresh file that failed its download is not kept, so nothing is left to run.
      const bool keptNothing = !cached && (QString(c.label) != "no digest");
      EXPECT_EQ(out.error, keptNothing ? "Missing model or detector runner files" : c.error);
    }
  }
}

TEST_F(DetectorRunnerTest, AnHttpModelAddressIsRefused) {
  const QString http = QStringLiteral("http://127.0.0.1:%1/m/weights.onnx").arg(backend.port());
  const Outcome out = run(model(QJsonArray{runner("only", 0, "/r/only.py", script("only", {}))}, {{"modelBaseUrl", http}}));
  EXPECT_EQ(out.error, "Missing model or detector runner files");
  EXPECT_TRUE(out.statuses.contains("Download exception for Base model: refusing a non-HTTPS download source: " + http));
  EXPECT_TRUE(backend.requestsTo("/m/weights.onnx").isEmpty());
  EXPECT_TRUE(started().isEmpty());
}

TEST_F(DetectorRunnerTest, NamesFromTheBackendWriteOnlyInsideTheModelFolder) {
  struct Case {
    const char* label;
    std::optional<QString> fileName;
    QString urlPath;
    QString lands;  // inside the runners folder
  };
  const QList<Case> cases = {
      {"../../.bashrc", "../../.bashrc", "/r/a.py", ".._.._.bashrc"},
      {"..", "..", "/r/b.py", "dots"},
      {"a/b", "a/b", "/r/c.py", "a_b"},
      {"C:\\x", "C:\\x", "/r/d.py", "C__x"},
      {"an address naming x|../../y", std::nullopt, "/r/" + base64Url("x|../../y"), "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QJsonObject entry = runner("dots", 0, c.urlPath, script("dots", {}));
    if (c.fileName) entry.insert("fileName", *c.fileName);
    // None of those names ends in ".py": a script beside them lets the run go on.
    const AiModelDto dto = model(QJsonArray{entry, runner("ok", 1, "/r/ok.py", script("ok", {}))});
    auto pictures = [this](QString, QString label, QString type) -> QCoro::Task<QList<DetectorPicture>> {
      DetectorPicture p;
      p.id = "../../../escaped";
      p.label = label;
      p.type = type;
      p.url = backend.url("/pics/shot.p%5Cng").toString();
      co_return QList<DetectorPicture>{p};
    };
    serve("/pics/shot.p%5Cng", "picture bytes");
    const Outcome out = run(dto, {"../..::../x"}, pictures);
    EXPECT_EQ(out.error, "");
    const QString folder = folderOf(dto);
    EXPECT_TRUE(QFile::exists(folder + "/runners/" + c.lands));
    for (const QString& file : filesInHome()) EXPECT_TRUE(file.startsWith(folder + "/")) << file.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/pictures/.._.._.._x/.._.._.._escaped.p_ng"))
        << filesInHome().join("\n").toStdString();
  }
}

TEST_F(DetectorRunnerTest, ACancelDuringTheSecondRunnerEndsTheRunQuietly) {
  const QJsonArray runners{runner("one", 1, "/r/one.py", script("one", {})),
                           runner("two", 2, "/r/two.py", script("two", {}, 0, true)),
                           runner("three", 3, "/r/three.py", script("three", {}))};
  const Outcome out = run(model(runners), {}, {}, [this](LocalAiModelRunner& r) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return started().size() == 2; }, int(kRunLimit.count())));
    r.cancel();
  });
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.statuses.last(), "Runner cancelled");
  ASSERT_EQ(started().size(), 2);
  EXPECT_EQ(started()[1].first(), "two");
}

TEST_F(DetectorRunnerTest, AFailingRunnerStopsTheRun) {
  const QJsonArray runners{runner("one", 1, "/r/one.py", script("one", {}, 3)),
                           runner("two", 2, "/r/two.py", script("two", {}))};
  const Outcome out = run(model(runners));
  EXPECT_EQ(out.error, "Runner \"one\" exited with code 3");
  ASSERT_EQ(started().size(), 1);
}

// The demo backend's detector, as scripts/run --demo offers it: its
// assignment names a model whose Linux runner runs on each camera.
TEST_F(DetectorRunnerTest, TheDemoDetectorRunsOnEachCamera) {
  addDemoCameraAi(backend);
  PendingCall call(ApiClient::request("/api/cameras/demo-cam-1/ai-models"));
  const ApiOutcome& answer = call.wait();
  ASSERT_TRUE(answer.response && answer.response->data) << answer.message.toStdString();
  const QJsonObject assignment = answer.response->data->value("value").toArray().first().toObject();
  const AiModelDto dto = AiModelDto::fromMap(assignment.value("details").toObject().value("model").toObject());
  const Outcome out = run(dto);
  EXPECT_EQ(out.error, "");
  for (const QString& camera : sources) {
    EXPECT_TRUE(out.output.contains("camera " + camera + ": 1 person, 0 cars, 1 package")) << out.output.toStdString();
    EXPECT_TRUE(out.output.contains("camera " + camera + ": done"));
  }
  EXPECT_TRUE(out.statuses.contains("Running Gate watch"));
}
