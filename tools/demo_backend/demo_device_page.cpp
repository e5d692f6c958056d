#include "demo_device_page.h"

#include "demo_covers_infrared.h"
#include "demo_hub_pings.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QDateTime>
#include <QTimer>

namespace {

FakeReply demoOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

}  // namespace

std::unique_ptr<QObject> addDevicePageDemo(FakeBackend& backend, DemoSocketSwitched switched) {
  auto owner = std::make_unique<QObject>();
  backend.on("GET", "/Hub/getByUserId",
             demoOk(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"deviceId", "demo-hub"},
                                                                {"deviceName", "Main hub"},
                                                                {"isAlive", true},
                                                                {"frameworkVersion", "3.2.0"},
                                                                {"wifiSSID", "Home-5G"},
                                                                {"localIP", "192.168.1.4"},
                                                                {"macAddress", "A4:CF:12:9B:00:01"}}}}}));
  backend.on("GET", "/device/getByUserId",
             demoOk(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "demo-hub"}, {"type", "mainhub"},
                                                                   {"isOnline", true}}}}}));
  backend.on("GET", "/Device/*", demoOk(QJsonObject{{"isFrozen", false}}));
  backend.on("PUT", "/Hub/update", demoOk());
  backend.on("PUT", "/socket/update", demoOk());
  backend.on("PUT", "/Socket/updateIcon", demoOk());
  backend.on("DELETE", "/socket/delete", demoOk());
  backend.on("GET", "/socket/getByExtensionId", demoOk(QJsonObject{{"sockets", QJsonArray{}}}));
  backend.on("POST", "/token/revokeDevice", demoOk(QJsonObject{{"revoked", true}, {"pushDelivered", true}}));

  // The strips answer over the device hub: a switch is confirmed a moment later.
  auto* hub = new FakeHub(backend, QStringLiteral("/SignalRConnectionHub"), owner.get());
  DemoHubPings::keepAlive(*hub);
  for (const char* method : {"RestartDeviceRequest", "UpdateSocketRequest", "UpdateVersionRequest"})
    hub->onInvoke(QString::fromLatin1(method), HubAnswer::ok());
  // The strip keeps the new state and reports it on its own link too, so the
  // other pages that show it learn of the switch.
  hub->onInvoke(QStringLiteral("ChangeSocketStatus"), [hub, switched](const QJsonArray& arguments) {
    const QJsonObject command = QJsonDocument::fromJson(arguments.at(0).toString().toUtf8()).object();
    QTimer::singleShot(400, hub, [hub, command, switched] {
      hub->sendEvent(QStringLiteral("updateSocketStatusInfo"), QJsonArray{command});
      if (switched)
        switched(command.value("deviceId").toString(), command.value("socketId").toVariant().toString(),
                 command.value("status").toBool());
    });
    return HubAnswer::ok();
  });

  // The infrared hub listens when asked: while it does, it catches a press
  // of a remote pointed at it every two seconds (three different buttons,
  // then the first again), as someone teaching a key would press it.
  auto* listening = new QTimer(hub);
  listening->setInterval(2000);
  QObject::connect(listening, &QTimer::timeout, hub, [hub, press = 0]() mutable {
    struct Caught {
      const char* protocol;
      const char* dataHex;
      int nbits;
    };
    static const Caught caught[] = {{"NEC", "20DF10EF", 32}, {"NEC", "20DF906F", 32}, {"SAMSUNG", "E0E0F00F", 32}};
    const Caught& c = caught[press++ % 3];
    hub->sendEvent(QStringLiteral("irLearned"),
                   QJsonArray{QJsonObject{{"deviceId", kDemoIrController},
                                          {"protocol", c.protocol},
                                          {"dataHex", c.dataHex},
                                          {"nbits", c.nbits},
                                          {"ts", QDateTime::currentMSecsSinceEpoch()}}});
  });
  const auto controllerOf = [](const QJsonArray& arguments) {
    return QJsonDocument::fromJson(arguments.at(0).toString().toUtf8()).object().value("deviceId").toString();
  };
  hub->onInvoke(QStringLiteral("IRListenStart"), [listening, controllerOf](const QJsonArray& arguments) {
    if (controllerOf(arguments) != QLatin1String(kDemoIrController)) return HubAnswer::fail(QStringLiteral("No such infrared hub"));
    listening->start();
    return HubAnswer::ok();
  });
  hub->onInvoke(QStringLiteral("IRListenStop"), [listening](const QJsonArray&) {
    listening->stop();
    return HubAnswer::ok();
  });

  // The front-door camera sends a still frame every second and drops off
  // for a while every two minutes, as the product's cameras do.
  auto* frames = new QTimer(hub);
  QObject::connect(frames, &QTimer::timeout, hub, [hub, tick = 0]() mutable {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((tick * 12) % 360, 120, 200));
    // A bar that moves a step a second (no text: the demo has no fonts).
    QPainter painter(&image);
    painter.fillRect((tick++ * 16) % 320, 150, 32, 12, Qt::white);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    const QString data = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(buffer.data().toBase64());
    hub->sendEvent(QStringLiteral("updateCameraFrame"),
                   QJsonArray{QJsonObject{{"cameraId", "demo-cam-1"}, {"frameData", data}, {"format", "jpeg"}}});
  });
  frames->start(1000);
  auto* presence = new QTimer(hub);
  QObject::connect(presence, &QTimer::timeout, hub, [hub, online = true]() mutable {
    online = !online;
    hub->sendEvent(QStringLiteral("updateCameraAliveStatusInfo"),
                   QJsonArray{QJsonObject{{"cameraId", "demo-cam-1"}, {"status", online}}});
  });
  presence->start(120000);

  // This computer's webcams are hosted over the camera stream hub and
  // published to the registry.
  auto* cameraHub = new FakeHub(backend, QStringLiteral("/CameraStreamHub"), owner.get());
  DemoHubPings::keepAlive(*cameraHub);
  for (const char* method : {"RespondToCameraStreamRequest", "SendCameraAnswerToCamera", "SendCameraIceCandidate",
                             "RequestCameraStream", "SendCameraOffer", "SendCameraStreamEnd"})
    cameraHub->onInvoke(QString::fromLatin1(method), HubAnswer::ok());
  backend.on("POST", "/cameras/local/upsert", demoOk());
  return owner;
}
