#pragma once

// What the picture-page tests share: a gallery that hands out the photo it
// is told, test photos drawn here, the model the user chose for a task, and
// a stand-in vision helper run by the real interpreter. The helper answers
// each command with what the test scripted for it in a JSON file (read
// afresh for every command), logs every command it got without its image,
// writes the OBJ text it is given for "image_to_3d" and replies its path, and
// exits when the script says "exit".

#include "support/test_world.h"
#include "support/stand_in_recognizer.h"

#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/gallery_picker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <functional>
#include <optional>
#include <stdexcept>

class TestGallery final : public GalleryPicker {
public:
  std::optional<QString> answer;
  int asks = 0;
  int width = 0;
  QCoro::Task<std::optional<QString>> pickImage(int maxWidth, int) override {
    ++asks;
    width = maxWidth;
    co_return std::optional<QString>(answer);
  }
};

inline const char* kScriptedHelper = R"(import json, os, sys, time
SCENARIO = %1
LOG = %2
print(json.dumps({"ready": True}), flush=True)
for line in sys.stdin:
    c = json.loads(line)
    name = c.get("command")
    with open(LOG, "a") as f:
        f.write(json.dumps({k: v for k, v in c.items() if k not in ("image", "id")}) + "\n")
    with open(SCENARIO) as f:
        scenario = json.load(f)
    reply = scenario.get(name, {"error": "nothing scripted for %s" % name})
    if reply == "exit":
        sys.exit(4)
    time.sleep(reply.pop("sleep", 0))
    if "obj" in reply:
        with open(reply["obj_path"], "w") as f:
            f.write(reply.pop("obj"))
        reply["mesh_path"] = reply.pop("obj_path")
    reply["id"] = c.get("id")
    print(json.dumps(reply), flush=True)
)";

class VisionPagesWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    auto picker = std::make_unique<TestGallery>();
    gallery = picker.get();
    GalleryPicker::setInstance(std::move(picker));
  }
  void TearDown() override {
    PythonFaceRecognitionBridge::resetProcess();
    GalleryPicker::setInstance(nullptr);
  }

  // The stand-in helper in place of the app's own.
  void useScriptedHelper() {
    const QString script = dir.filePath("scripted_helper.py");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QString::fromUtf8(kScriptedHelper).arg(pyText(scenarioPath()), pyText(logPath())).toUtf8());
    f.close();
    PythonFaceRecognitionBridge::setScriptSource(script);
    ASSERT_TRUE(placeStandInRecognizer());
    scriptReplies({});
  }
  void scriptReplies(const QJsonObject& replies) {
    QFile f(scenarioPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(replies).toJson());
  }
  // The commands the helper got, oldest first.
  QList<QJsonObject> commands() const {
    QFile f(logPath());
    QList<QJsonObject> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
  }
  QStringList commandNames() const {
    QStringList names;
    for (const QJsonObject& c : commands()) names << c.value("command").toString();
    return names;
  }

  // A photo file of `size`; the gallery hands it out next.
  QString photo(const QString& name, QSize size = QSize(400, 300),
                const std::function<void(QPainter&)>& draw = {}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x6E, 0xA5));
    QPainter p(&image);
    p.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), QColor(0xE8, 0xC1, 0x7A));
    if (draw) draw(p);
    p.end();
    const QString path = dir.filePath(name);
    image.save(path);
    gallery->answer = path;
    return path;
  }
  void offerFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    gallery->answer = path;
  }

  // The user chose `id` for the task (its preference key) in their own models.
  void chooseModel(const QString& taskKey, const QString& id, const QString& name) {
    Preferences::instance().setString("local_ai_active_model_" + taskKey, id);
    QJsonArray models = QJsonDocument::fromJson(Preferences::instance().getString("local_ai_user_models_v1").value_or("[]").toUtf8()).array();
    models.append(QJsonObject{{"id", id},
                              {"name", name},
                              {"url", "https://example.org/models/" + id + ".onnx"},
                              {"modalities", QJsonArray{"image"}},
                              {"tasks", QJsonArray{taskKey}}});
    Preferences::instance().setString("local_ai_user_models_v1", QString::fromUtf8(QJsonDocument(models).toJson()));
  }

  static QByteArray png(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
  }
  static QJsonObject box(double x1, double y1, double x2, double y2) {
    return QJsonObject{{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}};
  }

  TestGallery* gallery = nullptr;

private:
  QString scenarioPath() const { return dir.filePath("scenario.json"); }
  QString logPath() const { return dir.filePath("commands.log"); }
  static QString pyText(const QString& s) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }
};
