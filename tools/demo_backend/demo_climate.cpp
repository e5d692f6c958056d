/*
 * Answers the climate sensor request with a fixed list wrapped in a success reply, building it
 * anew for each request so that its timestamps are current.
 */
#include "demo_climate.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

void addDemoClimate(FakeBackend& backend) {
  backend.on("GET", "/Temperature/getByUserId", [](const RecordedRequest&) {
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // Sensors differ in the fields they carry: the smoke sensor has a smoke value in place of
    // humidity, and the offline one has no readings at all, so a reader must cope with missing
    // keys. All of them share one update time, including the offline one.
    const QJsonArray sensors{
        QJsonObject{{"id", "demo-temp-1"}, {"temperatureName", "Living room"}, {"type", "temperature"},
                    {"lastTemperatureC", 21.4}, {"lastHumidityPercent", 44.0}, {"isAlive", true}, {"lastUpdateUtc", now}},
        QJsonObject{{"id", "demo-temp-2"}, {"temperatureName", "Bedroom"}, {"type", "temperature"},
                    {"lastTemperatureC", 19.8}, {"lastHumidityPercent", 51.0}, {"isAlive", true}, {"lastUpdateUtc", now}},
        QJsonObject{{"id", "demo-temp-3"}, {"temperatureName", "Kitchen smoke"}, {"type", "smoke"},
                    {"lastTemperatureC", 24.6}, {"lastSmokePpm", 38}, {"isAlive", true}, {"lastUpdateUtc", now}},
        QJsonObject{{"id", "demo-temp-4"}, {"temperatureName", "Garage"}, {"type", "temperature"},
                    {"isAlive", false}, {"lastUpdateUtc", now}}};
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"temperatures", sensors}}}});
  });
}
