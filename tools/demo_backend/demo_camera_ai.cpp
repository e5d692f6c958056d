// The camera AI of the demo account: each camera's AI settings, which the
// camera AI runner and the cameras screen read and write, its detector
// assignments (listed, with details, created and updated), the detector
// offered for the demo product, with one Linux runner that prints a few
// lines per camera and exits 0, a video detector beside it and a plate
// reader the AI runners tab leaves out, and the face alerts, which are printed.

#include "demo_camera_ai.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUrl>
#include <QJsonObject>

#include <cstdio>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// Kept in one static array, so the bytes served, their size and their hash agree. The script
// ignores options it does not know, and "--camera" may be repeated: two cameras print six lines,
// none prints nothing, and the exit code is 0 either way.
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

// A 24-byte text and 4096 filler bytes, 4120 in all, rather than a network to run. That is enough
// here, because the script prints the model's path and does not open the file.
const QByteArray& detectorModel() {
  static const QByteArray model = QByteArray("ONNX demo gate detector ") + QByteArray(4096, '\x2a');
  return model;
}

// Lower-case hex, 64 characters.
QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Flushed at once, so a script watching the output sees the alert as it happens.
void demoAlertSay(const QString& line) {
  std::printf("camera alert %s\n", qPrintable(line));
  std::fflush(stdout);
}

}  // namespace

// Registers the routes with replies that do not change afterwards: what is saved or assigned is
// printed, and later reads return the same values as before. `detectionOn` sets only the "enabled"
// member of the AI settings. The download addresses are built during this call, so the backend
// must already know its own address.
void addDemoCameraAi(FakeBackend& backend, bool detectionOn) {
  backend.on("GET", "/demo-detector/gate_watch.onnx", FakeReply::raw(200, detectorModel(), "application/octet-stream"));
  backend.on("GET", "/demo-detector/detect.py", FakeReply::raw(200, detectorScript(), "text/x-python"));

  // Sizes and hashes are computed from the same bytes the two routes above serve, so a change to
  // the script or the model needs no edit here. This one object is also reused in the list by
  // product, the assignments and their details, which keeps them consistent.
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

  // The AI runners tab lists the video detector (by its type); the plate
  // reader mentions neither faces nor video and is left out.
  QJsonObject videoDetector = detector;
  // Starts as a copy, so it keeps the first detector's model file, hash, product and Linux runner;
  // only the five members set here differ.
  videoDetector.insert("id", "demo-video-detector");
  videoDetector.insert("modelName", "Porch video watch");
  videoDetector.insert("version", "2.1");
  videoDetector.insert("modelType", "video");
  videoDetector.insert("note", "Watches the porch for visitors");
  // Has no files, runners or product ids, only what names it and its type.
  const QJsonObject plateReader{{"id", "demo-plate-reader"}, {"modelName", "Plate reader"}, {"version", "0.9"},
                                {"modelType", "ocr"}};
  backend.on("GET", "/ai-models/by-product", demoOk(QJsonArray{detector, videoDetector, plateReader}));
  // Shared by the video assignment and its details, so both name the same label. The "labelId" is
  // the type and the label joined by "::".
  const QJsonArray videoLabels{QJsonObject{{"label", "Eileen"}, {"type", "face"}, {"labelId", "face::Eileen"}}};
  // The porch camera carries the video detector; the garden camera's four
  // other detectors run on the main hub.
  const auto videoAssignment = [videoDetector, videoLabels]() {
    // The camera id is fixed, unlike in `assignment` below, so this belongs only in the list of
    // "demo-cam-1".
    return QJsonObject{{"id", "demo-video-assignment"},
                       {"cameraId", "demo-cam-1"},
                       {"modelId", videoDetector.value("id")},
                       {"modelName", videoDetector.value("modelName")},
                       {"modelVersion", videoDetector.value("version")},
                       {"executionMode", "local"},
                       {"labels", videoLabels},
                       {"notificationChannels", QJsonObject{{"push", true}, {"email", false}, {"sms", false}}},
                       {"notificationRecipients", QJsonArray{}},
                       {"notificationCooldownSeconds", 120}};
  };
  const auto hubAssignments = []() {
    // The ids run from "demo-hub-assignment-1" to "demo-hub-assignment-4", each with a model of
    // the same number. These entries carry no camera id, labels or notification settings.
    QJsonArray list;
    for (int i = 1; i <= 4; ++i)
      list.append(QJsonObject{{"id", QStringLiteral("demo-hub-assignment-%1").arg(i)},
                              {"modelId", QStringLiteral("demo-hub-model-%1").arg(i)},
                              {"executionMode", "hub:demo-hub"}});
    return list;
  };

  const QJsonArray assignmentLabels{QJsonObject{{"label", "person"}, {"type", "object"}, {"labelId", "demo-label-person"}},
                                    QJsonObject{{"label", "package"}, {"type", "object"}, {"labelId", "demo-label-package"}}};
  const QJsonObject alertChannels{{"push", true}, {"email", true}, {"sms", false}};
  // Builds the assignment for whichever camera is asked about. The camera id is taken over, but
  // the assignment's own id is "demo-assignment-1" for all of them, so it does not tell cameras
  // apart.
  const auto assignment = [detector, assignmentLabels, alertChannels](const QString& cameraId) {
    return QJsonObject{{"id", "demo-assignment-1"},
                       {"cameraId", cameraId},
                       {"modelId", detector.value("id")},
                       {"modelName", detector.value("modelName")},
                       {"modelVersion", detector.value("version")},
                       {"executionMode", "local"},
                       {"labels", assignmentLabels},
                       {"notificationChannels", alertChannels},
                       {"notificationRecipients", QJsonArray{"demo-user"}},
                       {"notificationCooldownSeconds", 300},
                       {"details", QJsonObject{{"model", detector}}}};
  };
  const auto cameraOf = [](const RecordedRequest& request) {
    // The path begins with a slash, so section 0 is empty: in "/api/cameras/demo-cam-1/ai-config",
    // 1 is "api", 2 is "cameras" and 3 is "demo-cam-1". The id is decoded so that it compares
    // equal to the plain ids below.
    return QUrl::fromPercentEncoding(request.path.section(u'/', 3, 3).toUtf8());
  };

  // Every camera: its AI settings and the detector assigned to it. The
  // runner's own members ("detectFaces", "detectObjects", "models") sit
  // beside the configuration's.
  backend.on("GET", "/api/cameras/*", [detector, assignment, cameraOf, videoDetector, videoLabels, videoAssignment,
                                       hubAssignments, detectionOn](const RecordedRequest& request) {
    // One wildcard route serves three kinds of request, told apart by how the path ends. The
    // camera id is not checked, so an unknown camera gets the common reply too.
    const QString camera = cameraOf(request);
    // Sam, a connection of the account, is also alerted by the front door.
    if (request.path.endsWith(QLatin1String("/ai-config")))
      return demoOk(QJsonObject{{"enabled", detectionOn},
                                {"confidenceThreshold", 60},
                                {"notificationRecipients", camera == u"demo-cam-1" ? QJsonArray{"demo-user", "demo-friend"}
                                                                                    : QJsonArray{"demo-user"}},
                                {"notificationCooldownSeconds", 300},
                                {"notificationChannels", QJsonObject{{"push", true}, {"email", true}, {"sms", false}}},
                                {"modifiedDate", "2026-01-10T08:30:00Z"},
                                {"detectFaces", true},
                                {"detectObjects", true},
                                {"models", QJsonArray{detector.value("id")}}});
    if (request.path.endsWith(QLatin1String("/ai-models"))) {
      // "demo-cam-1" gets two entries, "demo-ipcam-1" five (this one and the four on the hub), any
      // other camera one.
      QJsonArray list{assignment(camera)};
      if (camera == u"demo-cam-1") list.append(videoAssignment());
      if (camera == u"demo-ipcam-1")
        for (const QJsonValue& a : hubAssignments()) list.append(a);
      return demoOk(list);
    }
    // Not caught by the "/ai-models" test above, since that looks at the end of the path; the two
    // could stand in either order.
    if (request.path.endsWith(QLatin1String("/ai-models/details"))) {
      // Here the camera and the model are nested objects, where the plain list has ids and names.
      // Labels and channels are taken from `assignment`, so the two replies cannot drift apart.
      // The hub's assignments are not part of this reply.
      QJsonArray list{QJsonObject{
          {"id", "demo-assignment-1"},
          {"camera", QJsonObject{{"id", camera}, {"name", "Front door"}, {"streamUrl", ""}, {"userId", "demo-user"}}},
          {"model", detector},
          {"labels", assignment(camera).value("labels")},
          {"executionMode", "local"},
          {"notificationChannels", assignment(camera).value("notificationChannels")},
          {"notificationRecipients", QJsonArray{"demo-user"}},
          {"notificationCooldownSeconds", 300}}};
      // The same video detector that the plain list adds for this camera, under the same
      // assignment id, so the two replies can be matched.
      if (camera == u"demo-cam-1")
        list.append(QJsonObject{{"id", "demo-video-assignment"},
                                {"camera", QJsonObject{{"id", camera},
                                                       {"name", "Front door"},
                                                       {"streamUrl", "rtsp://192.168.1.41/live"},
                                                       {"userId", "demo-user"}}},
                                {"model", videoDetector},
                                {"labels", videoLabels}});
      return demoOk(list);
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
  });
  // Accepts a save to any path below the prefix and prints the body as it came, without parsing
  // it.
  backend.on("PUT", "/api/cameras/*", [cameraOf](const RecordedRequest& request) {
    // Both texts go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the camera id would be taken for a place to fill.
    demoAlertSay(QStringLiteral("settings of %1 saved: %2").arg(cameraOf(request), QString::fromUtf8(request.body)));
    return demoOk(QJsonValue());
  });
  // Only a path ending in "/ai-models" creates an assignment. The reply has the same id each time,
  // and the new assignment does not appear in the lists above.
  backend.on("POST", "/api/cameras/*", [cameraOf](const RecordedRequest& request) {
    if (!request.path.endsWith(QLatin1String("/ai-models")))
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
    demoAlertSay(QStringLiteral("detector assigned to %1: %2").arg(cameraOf(request), QString::fromUtf8(request.body)));
    return demoOk(QJsonObject{{"id", "demo-assignment-2"}});
  });

  // The face alerts of background detection and of the cameras screen.
  for (const char* channel : {"push", "email"}) {
    // The pointer is captured by value and points to a string literal, so it stays valid after the
    // loop, when the handler runs. Each channel gets its own route, "/notification/push" and
    // "/notification/email"; "sms" has none here, in line with the settings above, which turn it
    // off.
    backend.on("POST", QStringLiteral("/notification/") + QLatin1String(channel), [channel](const RecordedRequest& request) {
      const QJsonObject body = request.json();
      // A push to "demo-user" prints as "camera alert push to demo-user: " and the message. A
      // member missing from the body prints as empty text, and the request still succeeds.
      demoAlertSay(QStringLiteral("%1 to %2: %3")
                       .arg(QLatin1String(channel), body.value("userId").toString(), body.value("message").toString()));
      return demoOk(QJsonValue());
    });
  }
}
