// The demo account's device families besides its power strips: temperature
// sensors, detectors, a few sensors, covers, a voice hub, infrared remotes
// and cameras, so the home screen shows every kind of tile and figure.

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString justNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

}  // namespace

void addDashboardDemo(FakeBackend& backend) {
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
  backend.on("GET", "/Curtain/getByUserId", [](const RecordedRequest&) {
    return demoOk(QJsonObject{{"curtains", QJsonArray{QJsonObject{
        {"id", "demo-curtain-1"}, {"curtainName", "Lounge curtain"}, {"isAlive", true}, {"lastPosition", 100},
        {"lastUpdateUtc", justNow()}}}}});
  });
  backend.on("GET", "/GarageDoor/getByUserId", [](const RecordedRequest&) {
    return demoOk(QJsonObject{{"garageDoors", QJsonArray{QJsonObject{
        {"id", "demo-garage-1"}, {"garageDoorName", "Garage"}, {"isAlive", true}, {"lastPosition", 35},
        {"lastObstruction", true}, {"lastUpdateUtc", justNow()}}}}});
  });
  backend.on("GET", "/VoiceHub/getByUserId", [](const RecordedRequest&) {
    return demoOk(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{
        {"id", "demo-voice-1"}, {"voiceHubName", "Kitchen hub"}, {"isAlive", true}, {"state", "listening"},
        {"lastUpdateUtc", justNow()}}}}});
  });
  backend.on("GET", "/IR/devices",
             demoOk(QJsonArray{QJsonObject{{"id", "demo-ir-1"}, {"label", "Living room TV"}, {"brand", "Sony"},
                                           {"deviceType", "tv"}},
                               QJsonObject{{"id", "demo-ir-2"}, {"label", "Air conditioner"}, {"brand", "Daikin"}}}));
  backend.on("GET", "/cameras",
             demoOk(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"cameraId", "demo-cam-1"}, {"name", "Front door"},
                                                                  {"isAlive", true}}}}}));
}
