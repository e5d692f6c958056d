// The demo's camera registry: the list, its edits and deletes, and the
// network camera's stream, a looping HLS playlist that GStreamer's command
// line tool writes in the background at start (until it is there, and when
// the tool is missing, that camera shows its frames placeholder).

#include "demo_cameras.h"

#include "core/runtime/async.h"
#include "core/runtime/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

FakeReply camerasOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Writes the playlist and its segments into `folder` in the background, so
// the demo answers at once; true when they are there.
QCoro::Task<bool> writeDemoHls(QString folder) {
  if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) co_return false;
  const QStringList argv = {
      QStringLiteral("gst-launch-1.0"), QStringLiteral("-q"), QStringLiteral("videotestsrc"),
      QStringLiteral("num-buffers=150"), QStringLiteral("pattern=ball"), QStringLiteral("!"),
      // 8-bit 4:2:0, as cameras send it: left to itself the encoder takes
      // the test source's 4:4:4 and makes a profile few decoders play.
      QStringLiteral("video/x-raw,format=I420,width=640,height=360,framerate=25/1"), QStringLiteral("!"),
      // The fastest encoder settings: the stream is ready a moment after start.
      QStringLiteral("x264enc"), QStringLiteral("speed-preset=ultrafast"), QStringLiteral("key-int-max=25"),
      QStringLiteral("!"), QStringLiteral("h264parse"), QStringLiteral("!"), QStringLiteral("hlssink2"),
      QStringLiteral("target-duration=2"), QStringLiteral("playlist-length=0"), QStringLiteral("max-files=0"),
      QStringLiteral("playlist-location=") + QDir(folder).filePath(QStringLiteral("garden.m3u8")),
      QStringLiteral("location=") + QDir(folder).filePath(QStringLiteral("garden%05d.ts"))};
  auto writer = std::make_unique<ChildProcess>();
  const bool started = co_await writer->startAsync(argv);
  if (!started) co_return false;
  const bool finished = co_await writer->waitForFinishedAsync(std::chrono::seconds(120));
  co_return finished && writer->process().exitCode() == 0 &&
      QFile::exists(QDir(folder).filePath(QStringLiteral("garden.m3u8")));
}

QJsonObject demoCamera(const char* id, const char* name, const char* type) {
  return QJsonObject{{"cameraId", id}, {"name", name}, {"cameraType", type}, {"isActive", true}, {"isAlive", true},
                     {"createdDate", "2026-01-01T09:00:00Z"}};
}

}  // namespace

void addDemoCameras(FakeBackend& backend) {
  auto cameras = std::make_shared<QJsonArray>();
  QJsonObject garden = demoCamera("demo-ipcam-1", "Garden", "ip");
  garden.insert("ip", "192.168.1.40");
  garden.insert("username", "viewer");
  garden.insert("streamType", "HLS");
  QJsonObject door = demoCamera("demo-cam-1", "Front door", "iot");
  door.insert("wifiSSID", "Home-5G");
  door.insert("localIP", "192.168.1.41");
  door.insert("frameworkVersion", "2.4.1");
  QJsonObject desk = demoCamera("demo-webcam-1", "Desk webcam", "local");
  desk.insert("localLabel", "Test camera (red)");
  QJsonObject side = demoCamera("demo-webcam-2", "Side webcam", "local");
  side.insert("localLabel", "Test camera (green)");
  QJsonObject studio = demoCamera("demo-remote-1", "Studio webcam", "local");
  studio.insert("localDeviceId", "studio-video0");
  studio.insert("hostDeviceId", "demo-studio-pc");
  studio.insert("hostDeviceName", "Studio PC");
  *cameras = {garden, door, desk, side, studio};

  backend.on("GET", "/cameras", [cameras](const RecordedRequest&) {
    return camerasOk(QJsonObject{{"cameras", *cameras}});
  });
  // An IP camera added by hand joins the list.
  auto added = std::make_shared<int>(0);
  backend.on("POST", "/cameras", [cameras, added](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    QJsonObject c = demoCamera("", "", "ip");
    c.insert("cameraId", QStringLiteral("demo-ipcam-added-%1").arg(++*added));
    for (const char* key : {"name", "ip", "username", "streamType"})
      if (body.contains(QLatin1String(key))) c.insert(QLatin1String(key), body.value(QLatin1String(key)));
    cameras->append(c);
    return camerasOk(c);
  });
  backend.on("PUT", "/cameras/update", [cameras](const RecordedRequest& r) {
    const QString id = r.query.queryItemValue("cameraId");
    const QJsonObject body = r.json();
    for (qsizetype i = 0; i < cameras->size(); ++i) {
      QJsonObject c = cameras->at(i).toObject();
      if (c.value("cameraId").toString() != id) continue;
      for (const char* key : {"name", "ip", "username", "streamType"})
        if (body.contains(QLatin1String(key))) c.insert(QLatin1String(key), body.value(QLatin1String(key)));
      cameras->replace(i, c);
      return camerasOk(c);
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such camera"}}, 404);
  });
  backend.on("DELETE", "/cameras/delete", [cameras](const RecordedRequest& r) {
    const QString id = r.query.queryItemValue("cameraId");
    for (qsizetype i = 0; i < cameras->size(); ++i)
      if (cameras->at(i).toObject().value("cameraId").toString() == id) {
        cameras->removeAt(i);
        break;
      }
    return camerasOk();
  });

  // The door camera sends its pictures through the hub: no stream to play.
  backend.on("GET", "/cameras/demo-cam-1/stream-url", camerasOk(QJsonObject{{"url", ""}}));

  static QTemporaryDir folder;
  if (!folder.isValid()) return;
  const QString hls = folder.path();
  QPointer<FakeBackend> target(&backend);
  fireAndForget(
      [](QPointer<FakeBackend> b, QString dir) -> QCoro::Task<> {
        const bool written = co_await writeDemoHls(dir);
        if (!written || !b) co_return;
        const QString playlist = b->url(QStringLiteral("/demo-hls/garden.m3u8")).toString();
        b->on("GET", "/cameras/demo-ipcam-1/stream-url", camerasOk(QJsonObject{{"url", playlist}}));
        b->on("GET", "/demo-hls/*", [dir](const RecordedRequest& r) {
          const QString name = QFileInfo(r.path).fileName();
          QFile file(QDir(dir).filePath(name));
          if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) return FakeReply::raw(404);
          const bool isPlaylist = name.endsWith(QStringLiteral(".m3u8"));
          return FakeReply::raw(200, file.readAll(),
                                isPlaylist ? QByteArray("application/vnd.apple.mpegurl") : QByteArray("video/mp2t"));
        });
      }(target, hls),
      QStringLiteral("demo.cameras.hls"));
}
