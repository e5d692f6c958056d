// The camera AI of the demo account: each camera's AI settings, which the
// camera AI runner reads, and the detector offered for the demo product,
// with one Linux runner that prints a few lines per camera and exits 0.

#include "demo_camera_ai.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

const QByteArray& detectorScript() {
  static const QByteArray script =
      "import argparse\n"
      "import sys\n"
      "parser = argparse.ArgumentParser(description='Demo gate detector')\n"
      "parser.add_argument('--model')\n"
      "parser.add_argument('--pictures-dir')\n"
      "parser.add_argument('--camera', action='append', default=[])\n"
      "args, _ = parser.parse_known_args()\n"
      "for camera in args.camera:\n"
      "    print('camera %s: model %s loaded' % (camera, args.model), flush=True)\n"
      "    print('camera %s: 1 person, 0 cars, 1 package' % camera, flush=True)\n"
      "    print('camera %s: done' % camera, flush=True)\n"
      "sys.exit(0)\n";
  return script;
}

const QByteArray& detectorModel() {
  static const QByteArray model = QByteArray("ONNX demo gate detector ") + QByteArray(4096, '\x2a');
  return model;
}

QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

void addDemoCameraAi(FakeBackend& backend) {
  backend.on("GET", "/demo-detector/gate_watch.onnx", FakeReply::raw(200, detectorModel(), "application/octet-stream"));
  backend.on("GET", "/demo-detector/detect.py", FakeReply::raw(200, detectorScript(), "text/x-python"));

  const QJsonObject detector{
      {"id", "demo-detector-1"},
      {"modelName", "Gate watch"},
      {"version", "1.0"},
      {"modelType", "object_detection"},
      {"modelUrl", backend.url("/demo-detector/gate_watch.onnx").toString()},
      {"fileSizeBytes", detectorModel().size()},
      {"sha256", sha256(detectorModel())},
      {"productIds", QJsonArray{"prod-cameras"}},
      {"detectorRunners",
       QJsonArray{QJsonObject{{"os", "linux"},
                              {"runners", QJsonArray{QJsonObject{
                                              {"order", 1},
                                              {"runnerName", "Gate watch"},
                                              {"runnerParametersSample", "--model \"{MODEL_PATH}\""},
                                              {"runnerFileUrl", backend.url("/demo-detector/detect.py").toString()},
                                              {"fileName", "detect.py"},
                                              {"fileSizeBytes", detectorScript().size()},
                                              {"sha256", sha256(detectorScript())}}}}}}},
      {"note", "Trained on the front door's pictures"}};

  // Every camera: its AI settings and the detector assigned to it.
  backend.on("GET", "/api/cameras/*", [detector](const RecordedRequest& request) {
    if (request.path.endsWith(QLatin1String("/ai-config")))
      return demoOk(QJsonObject{{"enabled", true},
                                {"detectFaces", true},
                                {"detectObjects", true},
                                {"models", QJsonArray{detector.value("id")}}});
    if (request.path.endsWith(QLatin1String("/ai-models")))
      return demoOk(QJsonArray{QJsonObject{{"id", "demo-assignment-1"},
                                           {"modelId", detector.value("id")},
                                           {"details", QJsonObject{{"model", detector}}}}});
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
  });
}
