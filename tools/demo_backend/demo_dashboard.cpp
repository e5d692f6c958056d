// The demo account's device families besides its power strips: temperature
// sensors, detectors, a few sensors, covers, a voice hub, infrared remotes
// and cameras, so the home screen shows every kind of tile and figure.

#include "core/shared/models/device_kinds/sensor_kind.h"
#include "support/fake_backend.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString justNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

}  // namespace

// The demo user's profile picture: a figure on a warm backdrop, drawn here
// so the demo needs no image file.
QUrl addDemoProfilePicture(FakeBackend& backend) {
  QImage image(192, 192, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient back(QPointF(60, 40), 220);
  back.setColorAt(0, QColor(0xFF, 0xC8, 0x7A));
  back.setColorAt(1, QColor(0xE0, 0x6A, 0x4E));
  p.fillRect(image.rect(), back);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xF3, 0xE6));
  p.drawEllipse(QPointF(96, 78), 36, 36);
  QPainterPath shoulders;
  shoulders.addEllipse(QPointF(96, 196), 70, 62);
  p.drawPath(shoulders);
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  backend.on("GET", "/demo-pictures/demo.png", FakeReply::raw(200, png, "image/png"));
  return backend.url("/demo-pictures/demo.png");
}

void addDashboardDemo(FakeBackend& backend) {
  // Every sensor kind the home screen asks for is answered, empty in its
  // shape; the kinds the account has are filled in below and by the areas
  // that keep them (the hub and the wall switch).
  for (SensorKind kind : SensorKindX::all())
    backend.on("GET", u'/' + SensorKindX::controller(kind) + QStringLiteral("/getByUserId"),
               demoOk(QJsonObject{{SensorKindX::listKey(kind), QJsonArray{}}}));
  backend.on("GET", "/Temperature/getByUserId", [](const RecordedRequest&) {
    return demoOk(QJsonObject{{"temperatures", QJsonArray{
        QJsonObject{{"id", "demo-temp-1"}, {"temperatureName", "Living room"}, {"lastTemperatureC", 21.4},
                    {"lastHumidityPercent", 44.0}, {"isAlive", true}, {"lastUpdateUtc", justNow()}},
        QJsonObject{{"id", "demo-temp-2"}, {"temperatureName", "Bedroom"}, {"lastTemperatureC", 19.8},
                    {"lastHumidityPercent", 51.0}, {"isAlive", true}, {"lastUpdateUtc", justNow()}}}}});
  });
  backend.on("GET", "/SmokeDetector/getByUserId",
             demoOk(QJsonObject{{"smokeDetectors", QJsonArray{QJsonObject{
                 {"id", "demo-smoke-1"}, {"smokeDetectorName", "Hallway smoke"}, {"isAlive", true},
                 {"lastSmokeLevel", 0}}}}}));
  backend.on("GET", "/GasDetector/getByUserId",
             demoOk(QJsonObject{{"gasDetectors", QJsonArray{QJsonObject{
                 {"id", "demo-gas-1"}, {"gasDetectorName", "Kitchen gas"}, {"isAlive", true}, {"lastGasLevel", 3}}}}}));
  backend.on("GET", "/AirQuality/getByUserId",
             demoOk(QJsonObject{{"airQualitys", QJsonArray{QJsonObject{
                 {"id", "demo-air-1"}, {"airQualityName", "Office air"}, {"isAlive", true}, {"lastCo2", 620}}}}}));
  backend.on("GET", "/SoilProbe/getByUserId",
             demoOk(QJsonObject{{"soilProbes", QJsonArray{QJsonObject{
                 {"id", "demo-soil-1"}, {"soilProbeName", "Tomato bed"}, {"isAlive", false}, {"lastMoisture", 31}}}}}));
  // The covers are demo_covers_infrared.cpp's, which keeps them and reports them live.
  backend.on("GET", "/VoiceHub/getByUserId", [](const RecordedRequest&) {
    return demoOk(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{
        {"id", "demo-voice-1"}, {"voiceHubName", "Kitchen hub"}, {"isAlive", true}, {"state", "listening"},
        {"lastUpdateUtc", justNow()}}}}});
  });
  backend.on("GET", "/cameras",
             demoOk(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"cameraId", "demo-cam-1"}, {"name", "Front door"},
                                                                  {"isAlive", true}}}}}));
}
