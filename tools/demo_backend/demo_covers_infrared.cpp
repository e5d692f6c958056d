#include "demo_covers_infrared.h"

#include "support/fake_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

FakeReply demoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

struct DemoRemote {
  QString label;
  QStringList keys;
  QStringList learned;
  QJsonObject plan;
};

// The one set of remotes: the dashboard's list, each remote's page and its
// schedule read and change these.
QHash<QString, DemoRemote>& demoRemotes() {
  static QHash<QString, DemoRemote> remotes{
      {QStringLiteral("demo-tv"),
       {QStringLiteral("Living room TV"),
        {QStringLiteral("POWER"), QStringLiteral("VOL_UP"), QStringLiteral("VOL_DOWN"), QStringLiteral("Mute"),
         QStringLiteral("ch_up"), QStringLiteral("ch_down"), QStringLiteral("up"), QStringLiteral("ok"),
         QStringLiteral("down"), QStringLiteral("menu"), QStringLiteral("home"), QStringLiteral("input")},
        {QStringLiteral("POWER"), QStringLiteral("VOL_UP"), QStringLiteral("VOL_DOWN"), QStringLiteral("Mute"),
         QStringLiteral("ch_up"), QStringLiteral("ch_down")},
        {}}},
      {QStringLiteral("demo-ac"),
       {QStringLiteral("Air conditioner"),
        // Warmer and cooler on the arrows; the remote's own buttons by their names.
        {QStringLiteral("POWER"), QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("MODE"),
         QStringLiteral("FAN"), QStringLiteral("SWING"), QStringLiteral("sleep")},
        {QStringLiteral("POWER"), QStringLiteral("up"), QStringLiteral("down")},
        {}}}};
  return remotes;
}

FakeReply noSuchRemote() {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", "No such remote"}}, 404);
}

}  // namespace

bool setDemoRemotePlan(const QString& irId, const QJsonObject& plan) {
  const auto it = demoRemotes().find(irId);
  if (it == demoRemotes().end()) return false;
  it->plan = plan;
  return true;
}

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
                                           {"deviceType", "TV"}, {"controllerId", kDemoIrController}},
                               QJsonObject{{"id", "demo-ac"}, {"label", "Air conditioner"}, {"brand", "Daikin"},
                                           {"deviceType", "AC"}, {"controllerId", kDemoIrController}}}));
  backend.on("GET", "/IR/device", [](const RecordedRequest& r) {
    const auto it = demoRemotes().constFind(r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
    if (it == demoRemotes().constEnd()) return noSuchRemote();
    QJsonObject record{{"controllerId", kDemoIrController},
                       {"label", it->label},
                       {"keys", QJsonArray::fromStringList(it->keys)},
                       {"learnedKeys", QJsonArray::fromStringList(it->learned)}};
    for (auto field = it->plan.begin(); field != it->plan.end(); ++field) record.insert(field.key(), field.value());
    return demoOk(record);
  });
  backend.on("POST", "/IR/sendByDeviceId", demoOk(QJsonValue()));
  // PUT /IR/devices/<id>/learned {"key", "protocol", "dataHex", "nbits", "repeat"}: the key stays taught.
  backend.on("PUT", "/IR/devices/*", [](const RecordedRequest& r) {
    const auto it = demoRemotes().find(QUrl::fromPercentEncoding(r.path.section(u'/', 3, 3).toUtf8()));
    if (it == demoRemotes().end()) return noSuchRemote();
    const QString key = r.json().value(QStringLiteral("key")).toString();
    if (r.path.section(u'/', 4, 4) == QLatin1String("learned") && it->keys.contains(key) && !it->learned.contains(key))
      it->learned.append(key);
    return demoOk(QJsonValue());
  });
}
