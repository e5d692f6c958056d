// Vision requests on a fake helper that answers what the test scripted and
// records what it was sent: the picture as sent, the model and its token,
// answers of every shape, the queue, the model choice and the embeddings.

#include "support/test_world.h"
#include "support/stand_in_recognizer.h"

#include "core/config/app_paths.h"
#include "core/services/vision/face_embedding_store.h"
#include "core/config/build_settings.h"
#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/storage/preferences.h"
#include "core/utils/python_executor.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace {

// Answers each command with responses.json[command] and logs what it got.
const char* kScriptedHelper = R"(import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "starts.log"), "a") as f:
    f.write("%d\n" % os.getpid())
for line in sys.stdin:
    c = json.loads(line)
    with open(os.path.join(here, "commands.jsonl"), "a") as f:
        f.write(line)
    with open(os.path.join(here, "responses.json")) as f:
        answer = json.load(f).get(c["command"], {"error": "no answer scripted"})
    answer["id"] = c["id"]
    print(json.dumps(answer), flush=True)
)";

// A negative quality leaves the writer's default. For a JPEG the transformation is recorded beside
// the pixels, which are stored unturned.
QByteArray encoded(const QImage& image, const char* format, int quality = -1,
                   QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  writer.setTransformation(transform);
  writer.write(image);
  return bytes;
}

QImage canvas(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  // On a canvas of 1280 x 720 the mark is 320 wide and 90 high.
  for (int x = 0; x < w / 4; ++x)
    for (int y = 0; y < h / 8; ++y) image.setPixel(x, y, qRgb(200, 0, 0));  // a mark in the top left
  return image;
}

class FaceRecognitionTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    script = dir.filePath("scripted_helper.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kScriptedHelper);
    f.close();
    PythonFaceRecognitionBridge::setScriptSource(script);
    ASSERT_TRUE(placeStandInRecognizer());
    helperDir = QFileInfo(PythonFaceRecognitionBridge::scriptCopyPath()).absolutePath();
    QDir().mkpath(helperDir);
    respond(QJsonObject{});
  }
  // The bridge is reached through static calls, so its process would otherwise outlive the fixture
  // and its temporary folder.
  void TearDown() override { PythonFaceRecognitionBridge::resetProcess(); }
  // The helper reads this file again for each command, so answers can change while it runs. The
  // file is replaced as a whole: a command left out is answered with an error.
  void respond(const QJsonObject& answers) {
    QFile f(QDir(helperDir).filePath("responses.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(answers).toJson());
  }
  // Lists the commands in the order the helper got them, over the whole test. The log is not
  // emptied between steps, which is why tests look at the last entry. No log file means that no
  // command arrived.
  QList<QJsonObject> commands() const {
    QFile f(QDir(helperDir).filePath("commands.jsonl"));
    QList<QJsonObject> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    return out;
  }
  // The script writes this log as it starts, before it reads any command, so even an unused helper
  // is noticed.
  bool helperStarted() const { return QFileInfo::exists(QDir(helperDir).filePath("starts.log")); }
  // Replaces the user's whole model list along with the choice, so models from an earlier call are
  // gone unless they are passed again.
  void chooseModel(const QString& taskKey, const QString& id, const QJsonArray& userModels) {
    Preferences::instance().setString("local_ai_active_model_" + taskKey, id);
    Preferences::instance().setString("local_ai_user_models_v1",
                                      QString::fromUtf8(QJsonDocument(userModels).toJson(QJsonDocument::Compact)));
  }
  static QJsonObject model(const QString& id, const QString& url, const QString& task, bool gated = false,
                           const QJsonArray& modalities = QJsonArray{"image"}) {
    return QJsonObject{{"id", id}, {"url", url}, {"gated", gated}, {"modalities", modalities}, {"tasks", QJsonArray{task}}};
  }
  static QJsonObject face(double confidence, const QJsonValue& label, const QJsonValue& match) {
    QJsonObject f{{"bbox", QJsonObject{{"x1", 0.1}, {"y1", 0.2}, {"x2", 0.3}, {"y2", 0.4}}}, {"label", label},
                  {"confidence", confidence}};
    // An undefined match leaves the key out, while a null one is written as null.
    if (!match.isUndefined()) f["isMatch"] = match;
    return f;
  }
  QString script;
  QString helperDir;
};

TEST_F(FaceRecognitionTest, PicturesAreScaledBeforeTheyAreSent) {
  const QByteArray wide = encoded(canvas(1280, 720), "png");
  const QByteArray small = encoded(canvas(640, 480), "png");
  const QByteArray notAnImage("just some bytes, no picture");
  // Stored 1280 x 720 and shown turned a quarter: it is sent upright.
  const QByteArray turned = encoded(canvas(1280, 720), "jpeg", 95, QImageIOHandler::TransformationRotate90);
  struct Case {
    const char* what;
    QByteArray given;
    bool unchanged;
    QSize size;
    QPoint mark;  // where the red mark of the top left ends up
  };
  // The width is brought to 720: 1280 x 720 shrinks by 0.5625 to 720 x 405. The turned JPEG is 720
  // x 1280 when upright, so it keeps its size and is only encoded anew. Its mark, 320 x 90 as
  // stored, becomes 90 x 320 in the top right corner, x from 630 to 719, which holds the point
  // (715, 5).
  const std::vector<Case> cases = {
      {"a 720p frame", wide, false, QSize(720, 405), QPoint(5, 5)},
      {"a small PNG", small, true, QSize(640, 480), QPoint()},
      {"bytes that are no picture", notAnImage, true, QSize(), QPoint()},
      {"an EXIF-turned JPEG", turned, false, QSize(720, 1280), QPoint(715, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray sent = runTask(FaceRecognitionService::scaleDown(c.given)).value_or(QByteArray());
    if (c.unchanged) {
      EXPECT_EQ(sent, c.given);
      continue;
    }
    QBuffer buffer;
    buffer.setData(sent);
    // The reader does not apply a stored rotation unless told to, so size and mark come out right
    // only if the pixels themselves were turned.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), c.size);
    ASSERT_FALSE(image.isNull());
    // JPEG loses some colour, so the red is tested against limits and not for its exact value of
    // 200.
    EXPECT_GT(qRed(image.pixel(c.mark)), 150);
    EXPECT_LT(qGreen(image.pixel(c.mark)), 100);
  }
  // What reaches the helper is that picture, in Base64.
  respond(QJsonObject{{"detect_and_recognize", QJsonObject{{"faces", QJsonArray{}}}}});
  // The fallback list holds one face, so a call that yields no result fails the check and does not
  // pass for an empty answer.
  EXPECT_TRUE(runTask(FaceRecognitionService::detectAndRecognize(wide), Millis(20000)).value_or(QList<FaceDetectionResult>{{}}).isEmpty());
  ASSERT_EQ(commands().size(), 1);
  const QJsonObject sent = commands().first();
  EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(sent.value("image").toString().toLatin1())).size(), QSize(720, 405));
  EXPECT_FALSE(sent.contains("labels"));
}

// One malformed face discards the whole list: the second case holds a valid Ann and still gives 0.
// Numbers sent as text are not converted, and an error outweighs any faces that come with it.
TEST_F(FaceRecognitionTest, FaceAnswersOfEveryShape) {
  struct Case {
    const char* what;
    QJsonObject answer;
    std::optional<QStringList> labels;
    int faces;
  };
  const std::optional<QStringList> any;
  const QJsonObject fullBox{{"x1", 0}, {"y1", 0}, {"x2", 1}, {"y2", 1}};
  const QJsonObject textCorner{{"x1", "0"}, {"y1", 0}, {"x2", 1}, {"y2", 1}};
  const std::vector<Case> cases = {
      Case{"two faces, one unknown",
           QJsonObject{{"faces", QJsonArray{face(0.9, "Ann", true), face(0.2, QJsonValue::Null, QJsonValue::Null)}}},
           QStringList{"Ann"}, 2},
      Case{"no faces key", QJsonObject{}, any, 0},
      Case{"a face without confidence spoils the answer",
           QJsonObject{{"faces", QJsonArray{face(0.9, "Ann", true), QJsonObject{{"bbox", fullBox}}}}}, any, 0},
      Case{"a box corner as text spoils the answer",
           QJsonObject{{"faces", QJsonArray{QJsonObject{{"bbox", textCorner}, {"confidence", 1}}}}}, any, 0},
      Case{"faces that are no list", QJsonObject{{"faces", "none"}}, any, 0},
      Case{"an error", QJsonObject{{"error", "boom"}, {"faces", QJsonArray{face(1, "Ann", true)}}}, any, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    respond(QJsonObject{{"detect_and_recognize", c.answer}});
    const QList<FaceDetectionResult> faces =
        runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img"), c.labels), Millis(20000)).value_or(QList<FaceDetectionResult>{});
    EXPECT_EQ(faces.size(), c.faces);
    // A missing key reads as an empty list here, so a call without labels compares as 0.
    EXPECT_EQ(commands().last().value("labels").toArray().size(), c.labels ? c.labels->size() : 0);
  }
  // The first answer once more, this time without labels in the request, to look at the fields of
  // each face.
  respond(QJsonObject{{"detect_and_recognize", cases[0].answer}});
  const QList<FaceDetectionResult> faces =
      runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img")), Millis(20000)).value_or(QList<FaceDetectionResult>{});
  ASSERT_EQ(faces.size(), 2);
  EXPECT_EQ(faces[0].label, QString("Ann"));
  EXPECT_TRUE(faces[0].isMatch);
  EXPECT_DOUBLE_EQ(faces[0].x2, 0.3);
  // A null label becomes no label, and a null match counts as no match.
  EXPECT_EQ(faces[1].label, std::nullopt);
  EXPECT_FALSE(faces[1].isMatch);
  // copyWith changes the label and carries the confidence over.
  EXPECT_EQ(faces[0].copyWith(QString("Unknown")).label, QString("Unknown"));
  EXPECT_DOUBLE_EQ(faces[0].copyWith(QString("Unknown")).confidence, 0.9);
}

TEST_F(FaceRecognitionTest, WithoutAnInterpreterNothingStarts) {
  PythonSearch nowhere;
  // With the system's interpreters ruled out and a program folder that was never made, the search
  // finds nothing.
  nowhere.useSystem = false;
  nowhere.programDir = dir.filePath("empty");
  PythonExecutor::setSearch(nowhere);
  EXPECT_TRUE(runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img")), Millis(20000))
                  .value_or(QList<FaceDetectionResult>{{}})
                  .isEmpty());
  // The fallback is the opposite of what is expected, so a call that never finishes fails the
  // test. The checks below and in the other tests do the same.
  EXPECT_FALSE(runTask(FaceRecognitionService::reloadFaces(), Millis(20000)).value_or(true));
  EXPECT_TRUE(runTask(FaceRecognitionService::detectObjects(QByteArray("img")), Millis(20000))
                  .value_or(QList<ObjectDetectionResult>{{}})
                  .isEmpty());
  EXPECT_FALSE(helperStarted());
  EXPECT_FALSE(runTask(FaceRecognitionService::isAvailable()).value_or(true));
}

TEST_F(FaceRecognitionTest, WithoutAModelTheSystemsOpenCvTellsFacesApartAndAChosenPackMustBeHad) {
  // Takes away the recogniser that SetUp put there.
  ASSERT_TRUE(QFile::remove(QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx")));
  const QJsonObject ada{{"bbox", QJsonObject{{"x1", 0.2}, {"y1", 0.2}, {"x2", 0.5}, {"y2", 0.6}}}, {"label", "Ada"}, {"confidence", 0.9}, {"isMatch", true}};
  respond(QJsonObject{{"detect_and_recognize", QJsonObject{{"faces", QJsonArray{ada}}}},
                      {"reload_faces", QJsonObject{{"success", true}}},
                      {"ping", QJsonObject{{"ok", true}, {"recognizer", "lbph"}}}});
  // No pack chosen: no download, the helper's own recogniser.
  EXPECT_TRUE(runTask(FaceRecognitionService::isAvailable(), Millis(20000)).value_or(false));
  EXPECT_TRUE(runTask(FaceRecognitionService::helperAnswers(), Millis(20000)).value_or(false));
  EXPECT_EQ(runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img")), Millis(20000))
                .value_or(QList<FaceDetectionResult>{})
                .size(),
            1);
  // Ends the helper used so far and removes its start log, so that helperStarted below reports new
  // starts only.
  PythonFaceRecognitionBridge::resetProcess();
  QFile::remove(QDir(helperDir).filePath("starts.log"));

  // A pack chosen that cannot be fetched: nothing recognises, nothing starts.
  QJsonObject chosen = BuildSettings::instance().overrides();
  // The backend has no reply for this address, so the pack cannot be fetched. The helper's
  // scripted answers stay as they were, so the change from one face to none comes from the
  // settings alone.
  chosen.insert("faceModelsPackUrl", backend.url("/models/missing.zip").toString());
  chosen.insert("faceModelsPackSha256", QString(64, u'0'));
  BuildSettings::instance().setOverrides(chosen);
  EXPECT_FALSE(runTask(FaceRecognitionService::isAvailable(), Millis(20000)).value_or(true));
  EXPECT_FALSE(runTask(FaceRecognitionService::reloadFaces(), Millis(20000)).value_or(true));
  EXPECT_TRUE(runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img")), Millis(20000))
                  .value_or(QList<FaceDetectionResult>{{}})
                  .isEmpty());
  EXPECT_FALSE(helperStarted());

  // Its model once here is used.
  ASSERT_TRUE(placeStandInRecognizer());
  // The settings still name the pack that cannot be fetched. The model file on disk is enough, and
  // the same scripted face comes back.
  EXPECT_TRUE(runTask(FaceRecognitionService::isAvailable(), Millis(20000)).value_or(false));
  EXPECT_EQ(runTask(FaceRecognitionService::detectAndRecognize(QByteArray("img")), Millis(20000))
                .value_or(QList<FaceDetectionResult>{})
                .size(),
            1);
}

// Both pings say ok, so the result turns on whether a recogniser is named. The last part uses a
// script that exits before it reads any command.
TEST_F(FaceRecognitionTest, AHelperThatCannotStartOrTellFacesApartDoesNotAnswer) {
  const struct {
    const char* label;
    QJsonObject ping;
    bool answers;
  } cases[] = {
      {"it names what tells faces apart", QJsonObject{{"ok", true}, {"recognizer", "lbph"}}, true},
      {"its OpenCV has no face module", QJsonObject{{"ok", true}, {"recognizer", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh helper, so an answer from the case before cannot be reused.
    PythonFaceRecognitionBridge::resetProcess();
    respond(QJsonObject{{"ping", c.ping}});
    EXPECT_EQ(runTask(FaceRecognitionService::helperAnswers(), Millis(20000)).value_or(!c.answers), c.answers);
  }
  // The running helper has to go first, or it would go on answering in place of the broken script.
  PythonFaceRecognitionBridge::resetProcess();
  const QString broken = dir.filePath("broken_helper.py");
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("import sys\nsys.stderr.write('No module named cv2\\n')\nsys.exit(1)\n");
  f.close();
  PythonFaceRecognitionBridge::setScriptSource(broken);
  EXPECT_FALSE(runTask(FaceRecognitionService::helperAnswers(), Millis(20000)).value_or(true));
}

TEST_F(FaceRecognitionTest, TheTokenGoesOnlyToHuggingFaceOverHttps) {
  // The spaces around the token are deliberate: the expected values below have none, so it must be
  // trimmed when read.
  store->seed("local_ai_hf_token", "  hf_secret  ");
  struct Case {
    const char* what;
    QString url;
    bool gated;
    std::optional<QString> token;
  };
  // The host has to be one of the two names or lie beneath it. The look-alike starts with the real
  // name but belongs to example.org, so comparing only the start of the host would hand it the
  // token. Even the right host gets nothing over plain http or for a model that is not gated.
  const std::vector<Case> cases = {
      {"gated on Hugging Face", "https://huggingface.co/org/m/resolve/main/m.onnx", true, QString("hf_secret")},
      {"gated on the short host", "https://cdn-lfs.hf.co/m.onnx", true, QString("hf_secret")},
      {"gated elsewhere", "https://models.example.org/m.onnx", true, std::nullopt},
      {"a look-alike host", "https://huggingface.co.example.org/m.onnx", true, std::nullopt},
      {"plain http", "http://huggingface.co/m.onnx", true, std::nullopt},
      {"not gated", "https://huggingface.co/m.onnx", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelEntry entry;
    entry.id = "m";
    entry.url = c.url;
    entry.gated = c.gated;
    // The fallback "?" equals neither the token nor nullopt, so a call without a result fails
    // every case.
    EXPECT_EQ(runTask(FaceRecognitionService::tokenFor(entry)).value_or(QString("?")), c.token);
  }
  // The command carries the model and its token.
  chooseModel("object_detection", "det", QJsonArray{model("det", cases[0].url, "object_detection", true)});
  // The label is a number and there is no confidence. Objects are read more leniently than faces:
  // 7 becomes the text "7" and the missing confidence becomes 0, where a face without one spoils
  // the whole answer.
  respond(QJsonObject{{"detect_objects", QJsonObject{{"objects", QJsonArray{QJsonObject{
                                                         {"bbox", QJsonObject{{"x1", 0}, {"y1", 0}, {"x2", 0.5}, {"y2", 1}}},
                                                         {"label", 7}}}}}}});
  const QList<ObjectDetectionResult> objects =
      runTask(FaceRecognitionService::detectObjects(QByteArray("img")), Millis(20000)).value_or(QList<ObjectDetectionResult>{});
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(objects[0].label, "7");
  EXPECT_DOUBLE_EQ(objects[0].confidence, 0);
  const QJsonObject sent = commands().last();
  EXPECT_EQ(sent.value("model_id").toString(), "det");
  EXPECT_EQ(sent.value("model_url").toString(), cases[0].url);
  EXPECT_EQ(sent.value("hf_token").toString(), "hf_secret");
  // A gated model with no token stored sends none.
  store->seed("local_ai_hf_token", "   ");
  (void)runTask(FaceRecognitionService::detectObjects(QByteArray("img")), Millis(20000));
  // A token of spaces alone trims to nothing, and then the key is left out and not sent empty.
  EXPECT_FALSE(commands().last().contains("hf_token"));
}

TEST_F(FaceRecognitionTest, SegmentationAndMeshesNeedAModelAndTheirFiles) {
  // Answers are scripted before any model is chosen, so only the missing choice can explain the
  // empty results that follow.
  respond(QJsonObject{{"segment", QJsonObject{{"mask_png", QString::fromLatin1(QByteArray("PNG").toBase64())}, {"area", 0}}},
                      {"image_to_3d", QJsonObject{{"mesh_path", dir.filePath("missing.obj")}, {"vertices", 8.9}}}});
  // The fallback holds a value, so a call that does not finish is not mistaken for one that found
  // no model.
  EXPECT_EQ(runTask(FaceRecognitionService::segment(QByteArray("img")), Millis(20000)).value_or(SegmentationResult{}).has_value(), false);
  EXPECT_EQ(runTask(FaceRecognitionService::imageTo3d(QByteArray("img")), Millis(20000)).value_or(Mesh3DResult{}).has_value(), false);
  EXPECT_TRUE(commands().isEmpty()) << "no model, no command";

  chooseModel("segmentation", "seg", QJsonArray{model("seg", "https://example.org/seg.onnx", "segmentation"),
                                                model("mesh", "https://example.org/mesh.onnx", "image_to_3d")});
  // chooseModel sets the choice for one task only, so the second task's choice is stored directly.
  // Both models are already in the list.
  Preferences::instance().setString("local_ai_active_model_image_to_3d", "mesh");
  const std::optional<SegmentationResult> mask =
      runTask(FaceRecognitionService::segment(QByteArray("img"), std::array<double, 2>{0.25, 0.75}), Millis(20000)).value_or(std::nullopt);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->maskPng, QByteArray("PNG"));
  // An area of 0 still gives a result, one that calls itself empty, which differs from having no
  // result at all.
  EXPECT_TRUE(mask->isEmpty()) << "a mask of area 0";
  EXPECT_EQ(commands().last().value("point").toArray(), (QJsonArray{0.25, 0.75}));
  // The helper did answer, but the mesh file it names does not exist, so there is no result.
  EXPECT_FALSE(runTask(FaceRecognitionService::imageTo3d(QByteArray("img")), Millis(20000)).value_or(std::nullopt));

  // An empty file will do, as the result depends on the file being there and not on what it holds.
  QFile mesh(dir.filePath("mesh.obj"));
  ASSERT_TRUE(mesh.open(QIODevice::WriteOnly));
  mesh.close();
  respond(QJsonObject{{"image_to_3d", QJsonObject{{"mesh_path", mesh.fileName()}, {"vertices", 8.9}, {"faces", QJsonValue::Null}, {"kind", "mesh"}}}});
  const std::optional<Mesh3DResult> built = runTask(FaceRecognitionService::imageTo3d(QByteArray("img")), Millis(20000)).value_or(std::nullopt);
  ASSERT_TRUE(built);
  // The count is cut off and not rounded: 8.9 gives 8. A null count gives 0.
  EXPECT_EQ(built->vertices, 8);
  EXPECT_EQ(built->faces, 0);
  EXPECT_EQ(built->kind, "mesh");
}

TEST_F(FaceRecognitionTest, AFailingJobDoesNotHoldTheQueue) {
  // The first answer holds text where a list is expected, so the detection comes to nothing and
  // the job behind it must still run.
  respond(QJsonObject{{"detect_objects", QJsonObject{{"objects", "broken"}}},
                      {"reload_faces", QJsonObject{{"count", 3}, {"success", true}}}});
  // Filled when the detection ends, so an empty outer optional means it is still under way.
  auto objects = std::make_shared<std::optional<QList<ObjectDetectionResult>>>();
  fireAndForget(
      [](std::shared_ptr<std::optional<QList<ObjectDetectionResult>>> out) -> QCoro::Task<> {
        // A named local stays in the coroutine's frame until the await is over, even if the call
        // keeps only a reference to it.
        const QByteArray picture("img");
        *out = co_await FaceRecognitionService::detectObjects(picture);
      }(objects),
      "test");
  EXPECT_TRUE(runTask(FaceRecognitionService::reloadFaces(), Millis(20000)).value_or(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return objects->has_value(); }, 20000));
  EXPECT_TRUE((*objects)->isEmpty());
  QStringList order;
  for (const QJsonObject& c : commands()) order << c.value("command").toString();
  // The detection was started first and reached the helper first, so the reload waited its turn.
  EXPECT_EQ(order, QStringList({"detect_objects", "reload_faces"}));
}

// The chosen id is looked up when it changes and the outcome is then kept, even when nothing was
// found. The loop chooses a different id in each case, so each one is looked up afresh.
TEST_F(FaceRecognitionTest, TheModelChoiceIsKeptUntilAnotherIsChosen) {
  const QJsonArray models{model("a", "https://example.org/a.onnx", "object_detection"),
                          model("text-only", "https://example.org/t.onnx", "object_detection", false, QJsonArray{"text"}),
                          model("other-task", "https://example.org/o.onnx", "segmentation")};
  struct Case {
    const char* what;
    QString chosen;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases = {
      {"a model for the task", "a", QString("a")},
      {"one without images", "text-only", std::nullopt},
      {"one for another task", "other-task", std::nullopt},
      {"one missing from the catalogue", "ghost", std::nullopt},
      {"nothing chosen", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseModel("object_detection", c.chosen, models);
    const std::optional<ModelEntry> entry = VisionModelSelection::forTask(ModelTask::objectDetection);
    EXPECT_EQ(entry ? std::optional<QString>(entry->id) : std::nullopt, c.expected);
  }
  chooseModel("object_detection", "ghost", models);
  EXPECT_FALSE(VisionModelSelection::forTask(ModelTask::objectDetection));
  // The catalogue now has the model, but the id is the same as before, so the earlier outcome of
  // no model stands.
  chooseModel("object_detection", "ghost", QJsonArray{model("ghost", "https://example.org/g.onnx", "object_detection")});
  EXPECT_FALSE(VisionModelSelection::forTask(ModelTask::objectDetection)) << "kept until another is chosen";
  // This id did find a model in the loop above, but another choice came in between, so it is
  // looked up again and the list is now empty.
  chooseModel("object_detection", "a", QJsonArray{});
  EXPECT_FALSE(VisionModelSelection::forTask(ModelTask::objectDetection)) << "a is gone from the catalogue";
}

TEST_F(FaceRecognitionTest, EmbeddingsAreReadAgainWhenTheFileChanges) {
  const QString path = FaceEmbeddingStore::file();
  // No file has been written yet, and that reads as no embeddings, not as an error.
  EXPECT_TRUE(FaceEmbeddingStore::instance().load().isEmpty());
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Each write sets a later modification time than the one before, here 10, 20, 30 and 40 seconds
  // ahead. Writes in quick succession could otherwise carry the same time and look like an
  // unchanged file.
  const auto write = [&](const QByteArray& text, int secondsAhead) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // Opened again only to set the time, after the text has been written out, so that no later
    // write can move it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead), QFileDevice::FileModificationTime);
  };
  write(R"({"Ann":[[1,0.5],[0,1]]})", 10);
  FaceEmbeddingStore::Embeddings read = FaceEmbeddingStore::instance().load();
  ASSERT_EQ(read.value("Ann").size(), 2);
  EXPECT_FLOAT_EQ(read.value("Ann")[0][1], 0.5f);
  write(R"({"Bob":[[2]]})", 20);
  read = FaceEmbeddingStore::instance().load();
  // The new file replaces what was read before: Ann is gone and not merged with Bob.
  EXPECT_EQ(read.keys(), QStringList({"Bob"}));
  write(R"({"Bob":[["x"]]})", 30);
  // One value that is no number discards everything, and the embeddings read earlier are not kept
  // in its place.
  EXPECT_TRUE(FaceEmbeddingStore::instance().load().isEmpty()) << "a value of another shape";
  write("not json", 40);
  EXPECT_TRUE(FaceEmbeddingStore::instance().load().isEmpty());
}

}  // namespace
