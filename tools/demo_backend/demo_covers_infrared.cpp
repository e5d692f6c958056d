#include "demo_covers_infrared.h"

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

void addDemoCoversAndRemotes(FakeBackend& backend, const QString& userId) {
  backend.on("GET", "/Curtain/getByUserId",
             demoOk(QJsonObject{{"curtains", QJsonArray{QJsonObject{{"id", "demo-curtain"},
                                                                    {"curtainName", "Living room curtain"},
                                                                    {"userId", userId},
                                                                    {"lastState", "stopped"},
                                                                    {"lastPosition", 40},
                                                                    {"lastTarget", 40},
                                                                    {"isAlive", true}}}}}));
  backend.on("GET", "/GarageDoor/getByUserId",
             demoOk(QJsonObject{{"garageDoors", QJsonArray{QJsonObject{{"id", "demo-garage"},
                                                                       {"garageDoorName", "Garage"},
                                                                       {"userId", userId},
                                                                       {"lastPosition", 55},
                                                                       {"lastTarget", 100},
                                                                       {"lastObstruction", true},
                                                                       {"isAlive", true}}}}}));
  for (const char* kind : {"Window", "DoorRail", "Blind"}) {
    const QString list = QString::fromLatin1(kind).at(0).toLower() + QString::fromLatin1(kind).mid(1) + u's';
    backend.on("GET", QStringLiteral("/%1/getByUserId").arg(QLatin1String(kind)), demoOk(QJsonObject{{list, QJsonArray{}}}));
  }
  for (const char* kind : {"Curtain", "GarageDoor"})
    for (const char* command : {"open", "close", "stop", "setPosition"})
      backend.on("POST", QStringLiteral("/%1/%2").arg(QLatin1String(kind), QLatin1String(command)), demoOk(QJsonValue()));

  // The one list of remotes: the dashboard, the sharing page and the hub
  // log's sends (demo_device_logs.cpp) name these.
  backend.on("GET", "/IR/devices",
             demoOk(QJsonArray{QJsonObject{{"id", "demo-tv"}, {"label", "Living room TV"}, {"brand", "Samsung"},
                                           {"deviceType", "TV"}, {"controllerId", "demo-hub"}},
                               QJsonObject{{"id", "demo-ac"}, {"label", "Air conditioner"}, {"brand", "Daikin"},
                                           {"deviceType", "AC"}, {"controllerId", "demo-hub"}}}));
  backend.on("GET", "/IR/device",
             demoOk(QJsonObject{{"controllerId", "demo-ir-hub"},
                                {"label", "Living room TV"},
                                {"keys", QJsonArray{"POWER", "VOL_UP", "VOL_DOWN", "Mute", "ch_up", "ch_down", "up",
                                                    "ok", "down", "menu", "home", "input"}},
                                {"learnedKeys", QJsonArray{"POWER", "VOL_UP", "VOL_DOWN", "Mute", "ch_up", "ch_down"}}}));
  backend.on("POST", "/IR/sendByDeviceId", demoOk(QJsonValue()));
  backend.on("PUT", "/IR/devices/*", demoOk(QJsonValue()));
}
